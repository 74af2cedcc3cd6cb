#!/usr/bin/env bash
# The legend (Q_Legenda, line 1, no date filter) read by two r13 binaries on the same plant
# database, compared row for row: the same rows in the same order, texts and counts equal,
# weights equal to nine significant digits (binary sums added in another order differ in their
# last bits, never in a shown digit). Also the CPU seconds of each binary's `r13 legend` run,
# start-up included (median of RUNS, default 3).
#   usage: bench/legend.sh OLD_R13 NEW_R13 DB [CONFIG]     (RUNS=N)
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,7p' "$0" >&2; exit 2; }
OLD=$1 NEW=$2 DB=$3
[ $# -ge 4 ] && export R13_CONFIG=$4
RUNS=${RUNS:-3}
export QT_QPA_PLATFORM=offscreen
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
for which in old new; do
  r13=$OLD
  [ "$which" = new ] && r13=$NEW
  : >"$WORK/$which.cpu"
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f '%U %S' -o "$WORK/time" "$r13" legend --db "$DB" --user DEMO --password demo --line 1 \
      --format csv >"$WORK/$which.csv"
    awk '{ printf "%.2f\n", $1 + $2 }' "$WORK/time" >>"$WORK/$which.cpu"
  done
  echo "$which: $(($(wc -l <"$WORK/$which.csv") - 1)) legend rows, CPU $(median <"$WORK/$which.cpu") s (median of $RUNS)"
done
/usr/bin/python3 - "$WORK/old.csv" "$WORK/new.csv" <<'PY'
import csv, math, sys
old, new = (list(csv.reader(open(p, encoding="utf-8"))) for p in sys.argv[1:3])
if len(old) != len(new) or old[0] != new[0]:
    print(f"different shape: {len(old)} and {len(new)} lines"); sys.exit(1)
bad = 0
for r, (a, b) in enumerate(zip(old[1:], new[1:]), 1):
    for name, x, y in zip(old[0], a, b):
        try:
            same = math.isclose(float(x), float(y), rel_tol=1e-9) if x != y else True
        except ValueError:
            same = x == y
        if not same:
            bad += 1
            print(f"row {r} {name}: {x} / {y}")
print("same legend, row for row" if not bad else f"{bad} values differ")
sys.exit(1 if bad else 0)
PY
