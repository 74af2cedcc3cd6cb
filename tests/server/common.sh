# Shared by the server tests: the fixture's server and its embedded twin, a private work folder,
# and the outputs of both in a form that compares (the emission stamp is the workstation's clock
# at print time: the one text allowed to differ).
set -euo pipefail
dir=$R13_TEST_SERVER_DIR
server=$(cat "$dir/connection")
twin=$dir/plant.db
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export R13_CONFIG=$dir/r13.conf R13_PASSWORD=demo

fail() { echo "FAIL: $*"; exit 1; }
admin_sql() { mariadb --defaults-file="$dir/admin.cnf" --batch --skip-column-names "$@"; }
role_password() { sed -n 's/^role_password=//p' "$dir/r13.conf"; }

pdf_text() { pdftotext -layout "$1" - | sed -E 's#Emissão: [0-9/]+ [0-9:]+#Emissão: (time)#'; }
workbook_text() { python3 "$R13_XLSXREAD" "$1" | sed -E 's#Emissão: [0-9/]+ [0-9:]+#Emissão: (time)#g'; }

# same NAME FILE_A FILE_B: the two files hold the same text.
same() {
  if ! diff -u "$2" "$3" > "$work/diff" 2>&1; then
    head -40 "$work/diff"
    fail "$1: the server's output differs from the embedded file's"
  fi
}
