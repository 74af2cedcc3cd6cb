#!/usr/bin/env bash
# The report's speed in one run, side by side with its targets: the R13 report of production
# line 1 (all dates) from the click to the finished PDF on demo plant databases of 100,000 and
# 1,000,000 weighings; the engine alone on 100,000 rows made in memory; and the same rows laid out
# on a comparable page by a Python PDF toolkit (python3-reportlab, installed here if missing), so
# the ratio is measured in the same run; and the C text floor (bench/textfloor.c): the same rows
# read from a CSV file and their printed texts written, one line per row, no layout and no PDF.
# Figures are medians of RUNS runs (default 3):
#   first_page_s  from the click to the first page laid out (in memory: from the start of layout)
#   whole_run_s   from the click to the PDF written (in memory: making the rows included)
#   pages_per_s   pages / whole_run_s
#   peak_mb       peak resident memory of the process
#   cpu_s         CPU seconds of the run, user and system, every thread (what a shared machine's
#                 load does not inflate much, unlike the wall clock)
# Demo databases are made once, at low priority, under BENCH_DATA (default ~/.cache/r13-bench)
# and kept for the next run.
#   usage: bench/report.sh        (RUNS=N, SIZES="100000 1000000", ROWS=100000, BENCH_DATA=DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS=${ROWS:-100000}
read -r -a SIZES <<<"${SIZES:-100000 1000000}"
. bench/common.sh

if ! /usr/bin/python3 -c 'import reportlab' 2>/dev/null; then
  echo "installing python3-reportlab" >&2
  apt-get install -y python3-reportlab >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y python3-reportlab >/dev/null; }
fi

row() {
  local what=$1 out=$2
  local figures=()
  for f in rows pages first_page_s whole_run_s pages_per_s peak_mb cpu_s; do
    local values
    values=$(field "$f" <"$out")
    if [ -n "$values" ]; then figures+=("$(median <<<"$values")"); else figures+=(-); fi
  done
  printf '%-34s %8s %6s %13s %12s %12s %8s %8s\n' "$what" "${figures[@]}"
}

cc -O2 -o "$WORK/textfloor" bench/textfloor.c
"$R13" bench-render --synthetic "$ROWS" --rows-csv "$WORK/rows.csv" >/dev/null

for n in "${SIZES[@]}"; do
  demo_db "$n"
  R13_CONFIG="$DATA/demo-$n.conf" runs "$WORK/db-$n" "$R13" bench-render --db "$DATA/demo-$n.db" --user DEMO \
    --password demo --line 1
done
runs "$WORK/mem-r13" "$R13" bench-render --synthetic "$ROWS"
runs "$WORK/mem-py" /usr/bin/python3 bench/reportlab_rows.py "$ROWS" "$WORK/reportlab.pdf"
runs "$WORK/mem-c" "$WORK/textfloor" "$WORK/rows.csv" "$WORK/floor.txt"

echo "== the R13 report, line 1, all dates: medians of $RUNS runs"
printf '%-34s %8s %6s %13s %12s %12s %8s %8s\n' what rows pages first_page_s whole_run_s pages_per_s peak_mb cpu_s
for n in "${SIZES[@]}"; do
  row "$n demo weighings" "$WORK/db-$n"
done
row "$ROWS rows in memory, r13" "$WORK/mem-r13"
row "$ROWS rows in memory, reportlab" "$WORK/mem-py"
row "$ROWS rows from CSV, C text floor" "$WORK/mem-c"

targets_header
large=${SIZES[${#SIZES[@]}-1]}
first=$(field first_page_s <"$WORK/db-$large" | median)
whole=$(field whole_run_s <"$WORK/db-$large" | median)
peak=$(field peak_mb <"$WORK/db-$large" | median)
cpu=$(field cpu_s <"$WORK/db-$large" | median)
r13mem=$(field whole_run_s <"$WORK/mem-r13" | median)
pymem=$(field whole_run_s <"$WORK/mem-py" | median)
floor=$(field whole_run_s <"$WORK/mem-c" | median)
ratio=$(awk -v a="$pymem" -v b="$r13mem" 'BEGIN {printf "%.1f", a / b}')
floor_ratio=$(awk -v a="$r13mem" -v b="$floor" 'BEGIN {printf "%.1f", a / b}')
check "whole run to PDF, $large weighings (s)" "$whole" "<= 3.5" "v <= 3.5"
check "page 1 after the click, $large weighings (s)" "$first" "< 0.15" "v < 0.15"
check "CPU of the run, $large weighings (s)" "$cpu" "<= 6" "v <= 6"
check "peak memory, $large weighings (MB)" "$peak" "<= 130" "v <= 130"
check "$ROWS rows in memory, r13 / C text floor (x)" "$floor_ratio" "<= 2.5" "v <= 2.5"
check "$ROWS rows in memory, reportlab / r13 (x)" "$ratio" ">= 10" "v >= 10"
echo "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
