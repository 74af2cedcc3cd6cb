#!/usr/bin/env bash
# The report as a workbook beside the same report as a PDF: production line 1, all dates, on the
# demo plant databases (bench/common.sh) of 100,000 and 1,000,000 weighings, timed by
# `r13 bench-render` with the workbook writer and with the PDF writer, runs alternating so that
# both meet the same load. Figures are medians of RUNS runs (default 3):
#   rows_in_s    from the click to the last row in (PDF: fetched; workbook: in its sheet)
#   close_s      workbook only: from the last row to the file written (the other sheets, the last
#                rows compressed, the package put together around them)
#   whole_run_s  from the click to the file written
#   cpu_s        the CPU time of the process (user + system), which the load disturbs less
#   peak_mb      peak resident memory of the process
#   file_kb      the size of the file
# Then the largest size's workbook is checked against the PDF of the same run: its rows and the
# sum of its weights (read by /usr/bin/python3 with openpyxl) equal the PDF's "Total Geral". When
# LibreOffice is installed (`soffice`; the project's set-up leaves it out, it is large), the
# workbook is also converted headless to CSV: it must load, and its rows add up to the same total.
#   usage: bench/workbook.sh        (RUNS=N, SIZES="100000 1000000", BENCH_DATA=DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
read -r -a SIZES <<<"${SIZES:-100000 1000000}"
. bench/common.sh

# One run of a writer on a size: appends its figures line, with cpu_s, to $WORK/<writer>-<size>.
bench() {
  local writer=$1 n=$2 keep
  [ "$writer" = xlsx ] && keep=(--xlsx "$WORK/$n.xlsx") || keep=(--pdf "$WORK/$n.pdf")
  R13_CONFIG="$DATA/demo-$n.conf" /usr/bin/time -f '%U %S' -o "$WORK/time" "$R13" bench-render --writer "$writer" \
    --db "$DATA/demo-$n.db" --user DEMO --password demo --line 1 "${keep[@]}" 2>/dev/null | grep ' rows=' | tr -d '\n' \
    >>"$WORK/$writer-$n"
  awk '{ printf " cpu_s=%.2f\n", $1 + $2 }' "$WORK/time" >>"$WORK/$writer-$n"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for n in "${SIZES[@]}"; do
  demo_db "$n"
  for _ in $(seq "$RUNS"); do
    bench xlsx "$n"
    bench r13 "$n"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

line() { printf '%-28s %8s %10s %8s %12s %7s %8s %9s\n' "$@"; }
echo "== the R13 report, line 1, all dates: medians of $RUNS runs (load average $load_before before, $load_after after)"
line what rows rows_in_s close_s whole_run_s cpu_s peak_mb file_kb
for n in "${SIZES[@]}"; do
  for writer in xlsx r13; do
    out="$WORK/$writer-$n"
    figures=()
    for f in rows rows_in_s close_s whole_run_s cpu_s peak_mb; do
      if [ -n "$(field "$f" <"$out")" ]; then figures+=("$(field "$f" <"$out" | median)"); else figures+=(-); fi
    done
    [ "$writer" = xlsx ] && file="$WORK/$n.xlsx" what="$n weighings, XLSX" || file="$WORK/$n.pdf" what="$n weighings, PDF"
    line "$what" "${figures[@]}" "$(( $(stat -c %s "$file") / 1024 ))"
  done
done

targets_header
large=${SIZES[${#SIZES[@]}-1]}
ratio() { awk -v a="$(field "$1" <"$WORK/xlsx-$large" | median)" -v b="$(field "$1" <"$WORK/r13-$large" | median)" \
  'BEGIN {printf "%.2f", a / b}'; }
check "whole run, XLSX / PDF, $large weighings (x)" "$(ratio whole_run_s)" "<= 1.1" "v <= 1.1"
check "peak memory, XLSX / PDF, $large weighings (x)" "$(ratio peak_mb)" "<= 1" "v <= 1"

echo "== the $large-weighing workbook against the PDF's Total Geral"
# "Total Geral    334685 Peças    14.554.433,172 kg" -> "334685 14554433.172"
pdftotext -layout "$WORK/$large.pdf" - | sed -n 's/.*Total Geral *\([0-9.]*\) *Peças *\([0-9.,]*\) *kg.*/\1 \2/p' | tail -1 |
  awk '{gsub(/\./, "", $1); gsub(/\./, "", $2); sub(/,/, ".", $2); printf "%d %.3f\n", $1, $2}' >"$WORK/pdf-total"
echo "PDF:       $(cat "$WORK/pdf-total") (pieces, kg)"
# The data rows (up to the empty row before the totals) and the sum of the weight column, by its
# heading, from the workbook (openpyxl) or from a CSV of its first sheet.
total() {
  /usr/bin/python3 - "$1" <<'PY'
import csv, sys
f = sys.argv[1]
if f.endswith(".xlsx"):
    import openpyxl
    rows = openpyxl.load_workbook(f, read_only=True)["Mapeamento"].iter_rows(values_only=True)
else:
    rows = csv.reader(open(f, encoding="utf-8"))
peso = list(next(rows)).index("Peso (kg)")
n, kg = 0, 0.0
for r in rows:
    if all(v in (None, "") for v in r):
        break
    n += 1
    kg += float(r[peso] or 0)
print(f"{n} {kg:.3f}")
PY
}
total "$WORK/$large.xlsx" >"$WORK/xlsx-total"
echo "openpyxl:  $(cat "$WORK/xlsx-total")"
same=yes
cmp -s "$WORK/pdf-total" "$WORK/xlsx-total" || same=no
if command -v soffice >/dev/null; then
  start=$(date +%s.%N)
  # Every sheet to CSV, values unformatted; a workbook LibreOffice cannot load gives no files.
  timeout 900 soffice --headless -env:UserInstallation="file://$WORK/lo-profile" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir "$WORK/lo" "$WORK/$large.xlsx" >"$WORK/lo.log" 2>&1 || true
  csv="$WORK/lo/$large-Mapeamento.csv"
  if [ -s "$csv" ]; then
    total "$csv" >"$WORK/lo-total"
    echo "LibreOffice: $(cat "$WORK/lo-total") ($(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s to load and convert)"
    cmp -s "$WORK/pdf-total" "$WORK/lo-total" || same=no
  else
    echo "LibreOffice did not convert the workbook:" && cat "$WORK/lo.log"
    same=no
  fi
else
  echo "LibreOffice: not installed (soffice), not checked"
fi
echo "the workbook's total equals the PDF's: $same"
[ "$same" = yes ]
