#!/usr/bin/env bash
# The report from the plant's own kind of server beside the embedded file, in the same run: a
# private MariaDB in Oracle mode (scripts/plant-server) loaded with the demo's rows, and its
# embedded twin, the plant file those rows came from. Line 1, no date filters; medians of RUNS:
#   first_page_s   the first page laid out, from the click
#   whole_run_s    query, legend, layout and PDF written
#   cpu_s          CPU seconds of the r13 process (user and system, every thread); the server's
#                  own work is not in it
#   rows_in_s      from the click until the report query's rows and the legend are in
#   rows_per_s     rows / rows_in_s: the report's rows run and fetched per second (over ODBC for
#                  the server, in blocks of rows)
# The server is made in BENCH_WORK (default /tmp/r13-bench-server), kept for the next run and
# stopped at the end; the machine is shared, so the figures are of one moment of it.
# Usage: bench/server.sh [WEIGHINGS]   (default 100000; RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
R13=$(realpath "${R13:-build/tools/r13/r13}")
WORK=${BENCH_WORK:-${TMPDIR:-/tmp}/r13-bench-server}
RUNS=${RUNS:-5}
n=${1:-100000}
export QT_QPA_PLATFORM=offscreen R13_PASSWORD=demo

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

dir=$WORK/server-$n
mkdir -p "$WORK"
# A server of this size made by an earlier run is started again (FRESH=1 makes a new one).
[ ! -f "$dir/my.cnf" ] || scripts/plant-server stop "$dir" >/dev/null 2>&1 || true
[ "${FRESH:-0}" = 0 ] || rm -rf "$dir"
fresh=$([ -f "$dir/loaded" ] && echo 0 || echo 1)
started=$(date +%s)
server=$(scripts/plant-server start "$dir" --weighings "$n" --r13 "$R13" 2>/dev/null | tail -1)
[ $fresh = 0 ] || echo "server of $n weighings made and loaded in $(( $(date +%s) - started )) s"
trap 'scripts/plant-server stop "$dir" >/dev/null' EXIT
export R13_CONFIG=$dir/r13.conf

printf '%-10s %-9s %8s %6s %13s %10s %12s %7s %11s\n' weighings database rows pages first_page_s rows_in_s whole_run_s cpu_s rows_per_s
for side in embedded server; do
  db=$dir/plant.db
  [ $side = embedded ] || db=$server
  out=$WORK/render-$side.txt
  : > "$out"
  for _ in $(seq "$RUNS"); do
    "$R13" bench-render --db "$db" --user DEMO --line 1 --slaughter-filter 0 2>/dev/null | grep ' rows=' >> "$out"
  done
  row=()
  for f in rows pages first_page_s rows_in_s whole_run_s cpu_s; do
    row+=("$(field "$f" < "$out" | median)")
  done
  printf '%-10s %-9s %8s %6s %13s %10s %12s %7s %11s\n' "$n" "$side" "${row[@]}" \
    "$(awk -v r="${row[0]}" -v s="${row[3]}" 'BEGIN { printf "%.0f", (s > 0 ? r / s : 0) }')"
done
