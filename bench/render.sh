#!/usr/bin/env bash
# Report rendering benchmark: demo plant databases of 10,000, 100,000 and 1,000,000 weighings,
# the R13 report of production line 1 from query to finished PDF, through the engine's own PDF
# writer and, on the same pages, through Qt's QPdfWriter. Prints one row per size and writer with
# the medians of RUNS runs (1 run for the largest size unless RUNS_LARGE says otherwise), timed
# from the click:
#   first_page_s     the first page laid out
#   rows_in_s        the report query's rows and the legend read (at the next page laid out)
#   whole_run_s      the whole run: query, layout, PDF written
#   pages_per_s      pages / whole_run_s
#   peak_mb          peak resident memory of the process
#   cpu_s            CPU seconds of the run, user and system, every thread
# A last row, weighings "synthetic", runs the engine alone on SYNTHETIC rows made in memory
# (default 100000; SYNTHETIC=0 leaves it out).
# Usage: bench/render.sh [SIZES...]   (default: 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
R13=${R13:-build/tools/r13/r13}
WORK=${BENCH_WORK:-${TMPDIR:-/tmp}/r13-bench-render}
RUNS=${RUNS:-3}
RUNS_LARGE=${RUNS_LARGE:-1}
SYNTHETIC=${SYNTHETIC:-100000}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

printf '%-9s %-6s %8s %6s %13s %10s %12s %12s %8s %8s\n' weighings writer rows pages first_page_s rows_in_s \
  whole_run_s pages_per_s peak_mb cpu_s
for n in "${sizes[@]}"; do
  db="$WORK/demo-$n.db"
  conf="$WORK/demo-$n.conf"
  # Some generated role passwords are refused by the session set-up (reported to the lead); a new
  # database gets a new one, so make it again until a trial connection works.
  for attempt in 1 2 3 4 5; do
    if [ ! -f "$db" ] || [ ! -f "$conf" ]; then
      rm -f "$db" "$conf"
      "$R13" demo-db --out "$db" --weighings "$n" --write-config "$conf" >/dev/null 2>&1
    fi
    if R13_CONFIG="$conf" "$R13" query --db "$db" --user DEMO --password demo --line 1 --slaughter-from 01/01/2000 >/dev/null 2>&1; then
      break
    fi
    rm -f "$db" "$conf"
  done
  runs=$RUNS
  [ "$n" -lt 1000000 ] || runs=$RUNS_LARGE
  for writer in r13 qt; do
    out="$WORK/runs-$n-$writer.txt"
    : >"$out"
    for _ in $(seq "$runs"); do
      R13_CONFIG="$conf" "$R13" bench-render --writer "$writer" --db "$db" --user DEMO --password demo --line 1 \
        2>/dev/null | grep ' rows=' >>"$out"
    done
    row=()
    for f in rows pages first_page_s rows_in_s whole_run_s pages_per_s peak_mb cpu_s; do
      row+=("$(field "$f" <"$out" | median)")
    done
    printf '%-9s %-6s %8s %6s %13s %10s %12s %12s %8s %8s\n' "$n" "$writer" "${row[@]}"
  done
done
if [ "$SYNTHETIC" -gt 0 ]; then
  out="$WORK/runs-synthetic.txt"
  : >"$out"
  for _ in $(seq "$RUNS"); do
    "$R13" bench-render --synthetic "$SYNTHETIC" 2>/dev/null | grep ' rows=' >>"$out"
  done
  row=()
  # The rows are made in memory (make_rows_s in the rows_in_s column) while the engine lays out
  # the first ones: both timed from the start of the run.
  for f in rows pages first_page_s make_rows_s whole_run_s pages_per_s peak_mb cpu_s; do
    row+=("$(field "$f" <"$out" | median)")
  done
  printf '%-9s %-6s %8s %6s %13s %10s %12s %12s %8s %8s\n' synthetic r13 "${row[@]}"
fi
