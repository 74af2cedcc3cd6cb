#!/usr/bin/env bash
# A report is evidence of one committed state of the server. While a writer commits, one at a
# time, copies of one weighing of line 1's report, the report of line 1 (rows and legend, PDF)
# shows k copies for one k: its "Total Geral" grew by k pieces and k times the weight, and its
# legend by k times what one copy adds to it.
source "$(dirname "$0")/common.sh"
filters=(--line 1 --slaughter-filter 0)
report() { "$R13" render --db "$server" --user DEMO "${filters[@]}" --no-sign --pdf "$1" > /dev/null && pdf_text "$1" > "$1.txt"; }
# "pieces weight legend-pieces legend-weight" of a report's text, weights in grams.
totals() {
  /usr/bin/python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read().split('\n')
def grams(s): return round(float(s.replace('.', '').replace(',', '.')) * 1000)
total = next(l for l in text if 'Total Geral' in l and 'Peças' in l)
m = re.search(r'Total Geral\s+(\d+) Peças\s+([\d.]+,\d+) kg', total)
legend = text.index(next(l for l in text if l.strip() == 'Legenda'))
last = [l for l in text[legend:] if re.fullmatch(r'[\s\d.,]+', l) and l.strip()][-1].split()
print(m.group(1), grams(m.group(2)), last[-2], grams(last[-1]))
PY
}

# The weighing to copy: the one behind the report's first row (its time and weight are unique).
"$R13" query --db "$server" --user DEMO "${filters[@]}" --format csv > "$work/rows.csv"
read -r when weight < <(/usr/bin/python3 -c 'import csv,sys; r=next(csv.DictReader(open(sys.argv[1]))); print(r["DATA_MOVIMENTO"], r["PESO"])' "$work/rows.csv" | sed 's/ /T/')
when=${when/T/ }
id=$(admin_sql -e "SELECT ID_PESAGEM_DESOSSA FROM r13_plant.pesagem_desossa WHERE DATA_MOVIMENTO = TIMESTAMP '$when' AND PESO = $weight")
[[ "$id" =~ ^[0-9]+$ ]] || fail "no single weighing behind the first row ($when, $weight): '$id'"
base=$(admin_sql -e "SELECT MAX(ID_PESAGEM_DESOSSA) FROM r13_plant.pesagem_desossa")
cleanup() { admin_sql -e "DELETE FROM r13_plant.pesagem_desossa WHERE ID_PESAGEM_DESOSSA > $base" || true; rm -rf "$work"; }
trap cleanup EXIT

report "$work/before.pdf"
read -r p0 g0 lp0 lg0 < <(totals "$work/before.pdf.txt")

# The writer: one copy per commit, as fast as the server takes them.
cols=$(admin_sql -e "SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) FROM information_schema.columns
                     WHERE table_schema = 'r13_plant' AND table_name = 'pesagem_desossa' AND column_name <> 'ID_PESAGEM_DESOSSA'")
for n in $(seq 1 20000); do
  echo "START TRANSACTION; INSERT INTO r13_plant.pesagem_desossa (ID_PESAGEM_DESOSSA, $cols) SELECT $((base + n)), $cols FROM r13_plant.pesagem_desossa WHERE ID_PESAGEM_DESOSSA = $id; COMMIT;"
done > "$work/writer.sql"
# The client itself in the background (not a shell function's subshell), so that its pid stops it.
mariadb --defaults-file="$dir/admin.cnf" < "$work/writer.sql" &
writer=$!
sleep 0.5
states=()
for run in 1 2 3; do
  report "$work/during$run.pdf"
  states+=("$(totals "$work/during$run.pdf.txt")")
done
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
report "$work/after.pdf"
read -r p1 g1 lp1 lg1 < <(totals "$work/after.pdf.txt")
commits=$((p1 - p0))
[ "$commits" -gt 0 ] || fail "the writer committed nothing while the reports ran"
per=$(( (g1 - g0) / commits ))
[ $((per * commits)) = $((g1 - g0)) ] || fail "after the writer: $commits pieces more but $((g1 - g0)) g more"
legend_per=$(( (lg1 - lg0) / commits ))

for s in "${states[@]}"; do
  read -r p g lp lg <<< "$s"
  k=$((p - p0))
  [ "$k" -ge 0 ] && [ "$k" -le "$commits" ] || fail "a report shows $k copies; the writer made $commits"
  [ "$g" = $((g0 + k * per)) ] || fail "a report's Total Geral is $g g for $k copies: not one state ($g0 + $k × $per)"
  [ "$lp" = $((lp0 + k * (lp1 - lp0) / commits)) ] && [ "$lg" = $((lg0 + k * legend_per)) ] ||
    fail "the legend ($lp pieces, $lg g) is not the state of the rows ($k copies)"
  echo "ok: a report during the writer shows one state: $k of $commits copies, totals exact"
done
