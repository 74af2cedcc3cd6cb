#!/usr/bin/env bash
# The report query and the legend on demo plant databases of 100,000 and 1,000,000 weighings:
# translation cost per text, run time and rows per second, client dataset bytes per row, the
# translated text run directly on SQLite, and the translated report against the same report
# written by hand for SQLite (bench/sql/q_relatorio_sqlite.sql): timings, ratio, row checksums.
# Figures are medians, printed as rows.
#   bench/query.sh [R13_BINARY]      (default build/tools/r13/r13)
#   SIZES="100000" bench/query.sh    (weighings per demo database; default "100000 1000000")
set -euo pipefail
cd "$(dirname "$0")/.."
R13=${1:-build/tools/r13/r13}
SIZES=${SIZES:-100000 1000000}
HAND=bench/sql/q_relatorio_sqlite.sql
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export R13_CONFIG="$WORK/r13.conf"
export QT_QPA_PLATFORM=offscreen
for n in $SIZES; do
  db="$WORK/demo-$n.db"
  "$R13" demo-db --out "$db" --weighings "$n" --write-config "$R13_CONFIG" --force >/dev/null
  echo "== $n weighings, line 1, no date filters"
  "$R13" bench-query --db "$db" --user DEMO --password demo --line 1 --runs 3 --hand-sql "$HAND"
  echo "== $n weighings, line 1, last 7 days of slaughter"
  "$R13" bench-query --db "$db" --user DEMO --password demo --line 1 --runs 3 --hand-sql "$HAND" \
    --slaughter-from "$(date -d '-7 days' +%d/%m/%Y)" --slaughter-to "$(date +%d/%m/%Y)"
  rm -f "$db"
done
