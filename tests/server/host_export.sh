#!/usr/bin/env bash
# The host's headless export with the server as SERVER NAME (an odbc: connection string): the
# same PDF text and workbook as with the embedded file (in the deboning-time order: see
# same_output.sh for the ties of the slaughter-sequence order).
source "$(dirname "$0")/common.sh"
printf 'LINHA=1\r\nFILTRAR_DATA_ABATE=0\r\nORDENACAO=1\r\n' > "$work/filters.txt"
for side in twin server; do
  name=$twin
  [ $side = twin ] || name=$server
  printf 'SERVER NAME=%s\r\nUSER NAME=DEMO\r\nPASSWORD=demo\r\nDEFAULT COMPANY=1\r\n' "$name" > "$work/$side.params"
  chmod 600 "$work/$side.params"
  for ext in pdf xlsx; do
    "$R13_HOST" --module "$R13_MODULE" --params "$work/$side.params" --quiet --export "$work/$side.$ext" \
      --filters "$work/filters.txt" $( [ $ext = pdf ] && echo --no-sign ) > "$work/$side.$ext.log" 2>&1 ||
      fail "r13-host --export $ext on the $side: $(cat "$work/$side.$ext.log")"
  done
  pdf_text "$work/$side.pdf" > "$work/$side.pdf.txt"
  workbook_text "$work/$side.xlsx" > "$work/$side.xlsx.txt"
done
same "r13-host --export PDF" "$work/twin.pdf.txt" "$work/server.pdf.txt"
same "r13-host --export XLSX" "$work/twin.xlsx.txt" "$work/server.xlsx.txt"
echo "ok: r13-host --export with an odbc: SERVER NAME gives the embedded file's PDF text and workbook"
