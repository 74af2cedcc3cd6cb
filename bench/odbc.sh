#!/usr/bin/env bash
# The report query and the legend through ODBC beside the embedded driver, on the same demo plant
# database: Debian's SQLite ODBC driver with the plant extension, registered through private
# odbcinst.ini/odbc.ini files (nothing system-wide). Medians of r13 bench-query, printed as rows,
# with the ODBC/embedded time ratio.
#   bench/odbc.sh [R13_BINARY [EXTENSION]]   (defaults build/tools/r13/r13, build/src/plantdb/extension/libr13plant.so)
#   SIZES="20000 100000" RUNS=5 bench/odbc.sh
set -euo pipefail
cd "$(dirname "$0")/.."
R13=${1:-build/tools/r13/r13}
EXT=$(realpath "${2:-build/src/plantdb/extension/libr13plant.so}")
SIZES=${SIZES:-100000}
RUNS=${RUNS:-5}
DRIVER=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -1)
[ -n "$DRIVER" ] || { echo "bench/odbc.sh: libsqliteodbc is not installed (scripts/setup)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export R13_CONFIG="$WORK/r13.conf" ODBCSYSINI="$WORK" ODBCINI="$WORK/odbc.ini" QT_QPA_PLATFORM=offscreen
printf '[R13 SQLite3]\nDriver=%s\n' "$DRIVER" > "$WORK/odbcinst.ini"

row() { printf '%-52s %12s %s\n' "$1" "$2" "$3"; }
for n in $SIZES; do
  db="$WORK/demo-$n.db"
  "$R13" demo-db --out "$db" --weighings "$n" --write-config "$R13_CONFIG" >/dev/null
  printf '[plant]\nDriver=R13 SQLite3\nDatabase=%s\nNoCreat=1\nLoadExt=%s\n' "$db" "$EXT" > "$WORK/odbc.ini"
  echo "== $n weighings, line 1, no date filters, $RUNS runs"
  "$R13" bench-query --db "$db" --user DEMO --password demo --line 1 --slaughter-filter 0 --runs "$RUNS" > "$WORK/embedded.txt"
  "$R13" bench-query --db "odbc:DSN=plant" --user DEMO --password demo --line 1 --slaughter-filter 0 --runs "$RUNS" > "$WORK/odbc.txt"
  for q in Q_Relatorio Q_Legenda; do
    # The value of the row named exactly "$q $2".
    pick() { awk -v k="$q $2" 'index($0, k) == 1 && substr($0, length(k) + 1) ~ /^ +[0-9.]+ / { print $(NF-1) }' "$WORK/$1.txt"; }
    rows=$(pick odbc rows)
    e=$(pick embedded "open and fetch (median of $RUNS)")
    o=$(pick odbc "open and fetch (median of $RUNS)")
    row "$q rows" "${rows%.0}" "rows"
    row "$q open and fetch, embedded driver (median)" "$e" "s"
    row "$q open and fetch, ODBC (median)" "$o" "s"
    row "$q rows per second, ODBC" "$(pick odbc "rows per second")" "rows/s"
    row "$q ODBC / embedded time" "$(awk -v a="$o" -v b="$e" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "x"
  done
  rm -f "$db"
done
