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
# The workbook's cells, numbers to 9 decimals (a sum of the embedded file's doubles may differ from
# the server's exact decimal sum in its last binary digits: 308.7089999999999 and 308.709), the
# filter sheet's emission stamp left out.
workbook_text() {
  /usr/bin/python3 "$R13_XLSXREAD" "$1" | /usr/bin/python3 -c '
import json, sys
def rounded(v):
    if isinstance(v, float): return round(v, 9)
    if isinstance(v, list): return [rounded(x) for x in v]
    if isinstance(v, dict): return {k: rounded(x) for k, x in v.items()}
    return v
book = rounded(json.load(sys.stdin))
for sheet in book["sheets"]:
    for row in sheet["rows"]:
        if row and row[0]["value"] == "Emissão":
            for cell in row[1:]:
                cell["value"] = "(time)"
print(json.dumps(book, indent=1, ensure_ascii=False))'
}

# same NAME FILE_A FILE_B: the two files hold the same text.
same() {
  if ! diff -u "$2" "$3" > "$work/diff" 2>&1; then
    head -40 "$work/diff"
    fail "$1: the server's output differs from the embedded file's"
  fi
}
