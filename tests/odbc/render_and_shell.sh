#!/usr/bin/env bash
# r13 render through "odbc:" against the embedded driver on one demo plant database: the same PDF
# text. Then the sqlite3 shell with the plant extension: logon, role and routines, SQL refused
# before the role, load_extension() refused from SQL, and a clean close.
# Usage: render_and_shell.sh R13 EXTENSION SQLITE_ODBC_DRIVER
set -euo pipefail
r13=$1 extension=$2 driver=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen R13_SERVER_NOW="2025-03-10 15:30:00"
export R13_CONFIG=$work/r13.conf ODBCSYSINI=$work ODBCINI=$work/odbc.ini

"$r13" demo-db --out "$work/plant.db" --weighings 600 --write-config "$R13_CONFIG" >/dev/null
printf '[R13 SQLite3]\nDriver=%s\n' "$driver" > "$work/odbcinst.ini"
printf '[plant]\nDriver=R13 SQLite3\nDatabase=%s\nNoCreat=1\nLoadExt=%s\n' "$work/plant.db" "$extension" > "$work/odbc.ini"

for db in "$work/plant.db" "odbc:DSN=plant"; do
  out=$work/$( [ "$db" = "odbc:DSN=plant" ] && echo odbc || echo embedded ).pdf
  "$r13" render --db "$db" --user DEMO --password demo --line 1 --slaughter-filter 0 --pdf "$out" >/dev/null
  # The emission stamp is the workstation's clock at print time: the one line allowed to differ.
  pdftotext -layout "$out" - | sed -E 's#Emissão: [0-9/]+ [0-9:]+#Emissão: (time)#' > "${out%.pdf}.txt"
done
pages=$(grep -c $'\f' "$work/odbc.txt" || true)
[ "$pages" -ge 2 ] || { echo "FAIL: the report through odbc: has $pages pages"; exit 1; }
if ! diff -u "$work/embedded.txt" "$work/odbc.txt"; then
  echo "FAIL: the report's text through odbc: differs from the embedded driver's"
  exit 1
fi
echo "ok: render through odbc: gives the embedded driver's PDF text ($pages pages)"

role=$(sed -n 's/^role_password=//p' "$R13_CONFIG")
shell() { sqlite3 -bail -cmd ".load ${extension%.so}" "$work/plant.db" "$@" 2>&1; }
expect() { # expect NAME PATTERN OUTPUT
  grep -q -- "$2" <<<"$3" || { echo "FAIL: $1: got '$3'"; exit 1; }
}
expect "plant tables refused before the role" "not authorized" \
  "$(shell "SELECT COUNT(*) FROM TALVA_PCP.FAMILIA;" || true)"
expect "role refused before the logon" "Not logged on" \
  "$(shell "SELECT r13_set_role('TALVA_USER', '$role');" || true)"
expect "SQL cannot load extensions" "not authorized" \
  "$(shell "SELECT load_extension('$extension');" || true)"
got=$(shell "SELECT r13_logon('demo', 'demo');" "SELECT r13_set_role('TALVA_USER', '$role');" \
  "SELECT TALVA__PKG_TALVA__SET_EMPRESA(1);" \
  "SELECT r13_user(), TALVA__PKG_TALVA__GET_EMPRESA(), TALVA__PERMISSAO_EMPRESA(1), TALVA__PERMISSAO_EMPRESA(3), COUNT(*) > 0 FROM TALVA_PCP.FAMILIA;")
expect "routines after logon and role" "^DEMO|1|1|0|1$" "$got"
if grep -q "unable to close" <<<"$got"; then echo "FAIL: the shell could not close the database: $got"; exit 1; fi
echo "ok: the sqlite3 shell runs the plant's routines with the extension"
