#!/usr/bin/env bash
# The report from the server is the embedded file's, for the same demo, under three filter sets:
# all dates; a slaughter-date range; production orders and a qualification. Compared: the rows
# of `r13 query` (CSV), the legend (CSV), the PDF's text and the workbook's cells, in the
# deboning-time order, which leaves no two rows of the demo tied. In the slaughter-sequence order
# rows without a sequence (piece lots) tie on every sort key, and no server defines their order
# among themselves (the plant's Oracle neither): there the rows compare as the same rows in the
# same tie groups, in the same order of groups.
source "$(dirname "$0")/common.sh"

# same_groups NAME A.csv B.csv: the same rows, the same groups of rows tied on the report's sort
# keys, in the same order.
same_groups() {
  /usr/bin/python3 - "$2" "$3" <<'PY' || fail "$1: the server's rows are not the embedded file's up to ties"
import csv, itertools, sys
keys = ["DATA_ENTRADA", "DATA_ABATE", "DESCRICAO", "OP", "CODIGO_SIF", "ORDEM", "BANDA"]
def groups(path):
    with open(path, newline="", encoding="utf-8") as f:
        r = csv.reader(f)
        head = next(r)
        at = [head.index(k) for k in keys]
        return [(k, sorted(rows)) for k, rows in
                ((k, list(g)) for k, g in itertools.groupby(r, key=lambda row: [row[i] for i in at]))]
a, b = groups(sys.argv[1]), groups(sys.argv[2])
for i, (ga, gb) in enumerate(zip(a, b)):
    if ga != gb:
        print("first differing group:", i, ga[0], gb[0])
        sys.exit(1)
sys.exit(0 if len(a) == len(b) else 1)
PY
}

# The filter sets, built from the twin's own rows so that each one shows something.
all=(--line 1 --slaughter-filter 0 --order-by 1)
"$R13" query --db "$twin" --user DEMO "${all[@]}" --format csv > "$work/all.csv"
orders=()
for op in $(/usr/bin/python3 -c 'import csv,sys; print(*sorted({int(r["OP"]) for r in csv.DictReader(open(sys.argv[1]))})[:4])' "$work/all.csv"); do
  orders+=(--production-order "$op")
done
chile=$(sqlite3 -readonly "$twin" "SELECT ID_DESTINO_ABATE FROM DESTINO_ABATE WHERE SIGLA = 'CHILE'")
declare -A sets=(
  [all]="${all[*]}"
  [slaughter]="--line 1 --order-by 1 --slaughter-from $(date -d '-20 days' +%d/%m/%Y) --slaughter-to $(date -d '-10 days' +%d/%m/%Y)"
  [orders]="--line 1 --order-by 1 --slaughter-filter 0 ${orders[*]} --qualification $chile"
)

for name in all slaughter orders; do
  read -r -a filters <<< "${sets[$name]}"
  for side in twin server; do
    db=$twin
    [ $side = twin ] || db=$server
    out=$work/$name.$side
    "$R13" query --db "$db" --user DEMO "${filters[@]}" --format csv > "$out.query.csv" || fail "$name: r13 query on the $side"
    "$R13" legend --db "$db" --user DEMO "${filters[@]}" --format csv > "$out.legend.csv" || fail "$name: r13 legend on the $side"
    "$R13" render --db "$db" --user DEMO "${filters[@]}" --no-sign --pdf "$out.pdf" > /dev/null || fail "$name: r13 render --pdf on the $side"
    "$R13" render --db "$db" --user DEMO "${filters[@]}" --xlsx "$out.xlsx" > /dev/null || fail "$name: r13 render --xlsx on the $side"
    pdf_text "$out.pdf" > "$out.pdf.txt"
    workbook_text "$out.xlsx" > "$out.xlsx.txt"
  done
  rows=$(($(wc -l < "$work/$name.twin.query.csv") - 1))
  [ "$rows" -gt 0 ] || fail "$name: the filter set shows no rows on the embedded file; it tests nothing"
  for part in query.csv legend.csv pdf.txt xlsx.txt; do
    same "$name: $part" "$work/$name.twin.$part" "$work/$name.server.$part"
  done
  echo "ok: $name ($rows rows): query, legend, PDF text and workbook as the embedded file's"
done

# The slaughter-sequence order, tie groups as sets.
for side in twin server; do
  db=$twin
  [ $side = twin ] || db=$server
  "$R13" query --db "$db" --user DEMO --line 1 --slaughter-filter 0 --order-by 0 --format csv > "$work/sequence.$side.csv" ||
    fail "sequence order: r13 query on the $side"
done
same_groups "sequence order" "$work/sequence.twin.csv" "$work/sequence.server.csv"
echo "ok: in the slaughter-sequence order, the same rows in the same tie groups"
