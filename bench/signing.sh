#!/usr/bin/env bash
# What signing costs: the R13 report of production line 1 (all dates) on the demo plant database
# of 1,000,000 weighings, written to PDF by `r13 render`, signed with the demo certificate and
# unsigned (--no-sign), runs alternating so that both meet the same load. Figures are whole runs
# (process start to PDF written): wall clock, and the CPU time the process used (user + system),
# which a shared machine's load disturbs far less; medians of RUNS runs (default 5), with the load
# average before and after. Target: signed at most 5 % slower.
# The database and its signing configuration are made once under BENCH_DATA (default
# ~/.cache/r13-bench) and kept.
#   usage: bench/signing.sh        (RUNS=N, WEIGHINGS=N, BENCH_DATA=DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
. bench/common.sh
N=${WEIGHINGS:-1000000}
DIR="$DATA/signed-$N"
mkdir -p "$DIR"

if [ ! -f "$DIR/plant.db" ] || [ ! -f "$DIR/r13.conf" ]; then
  echo "making the demo database of $N weighings with its demo certificate in $DIR" >&2
  nice "$R13" demo-db --out "$DIR/plant.db" --weighings "$N" --write-config "$DIR/r13.conf" \
    --demo-certificate --force >/dev/null
fi

# One run: appends "wall_s cpu_s" to $WORK/$1.
render() {
  local out=$1
  shift
  R13_CONFIG="$DIR/r13.conf" /usr/bin/time -f '%e %U %S' -o "$WORK/time" "$R13" render --db "$DIR/plant.db" \
    --user DEMO --password demo --line 1 --slaughter-filter 0 --pdf "$WORK/$out.pdf" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$WORK/time" >>"$WORK/$out"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$WORK/signed"
: >"$WORK/unsigned"
for _ in $(seq "$RUNS"); do
  render unsigned --no-sign >>"$WORK/unsigned"
  render signed >>"$WORK/signed"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
pdfsig -nocert "$WORK/signed.pdf" | grep -q 'Signature is Valid.' || { echo "the signed PDF does not verify" >&2; exit 1; }

u=$(cut -d' ' -f1 "$WORK/unsigned" | median)
s=$(cut -d' ' -f1 "$WORK/signed" | median)
uc=$(cut -d' ' -f2 "$WORK/unsigned" | median)
sc=$(cut -d' ' -f2 "$WORK/signed" | median)
size=$(stat -c %s "$WORK/signed.pdf")
usize=$(stat -c %s "$WORK/unsigned.pdf")
echo "== r13 render --pdf, line 1, all dates, $N demo weighings: medians of $RUNS whole runs"
printf '%-10s %12s %10s %10s %10s %8s\n' what whole_run_s vs_unsig cpu_s vs_unsig pdf_mb
awk -v u="$u" -v s="$s" -v uc="$uc" -v sc="$sc" -v us="$usize" -v ss="$size" 'BEGIN {
  printf "%-10s %12.3f %10s %10.3f %10s %8.1f\n", "unsigned", u, "", uc, "", us / 1048576
  printf "%-10s %12.3f %+9.1f%% %10.3f %+9.1f%% %8.1f\n", "signed", s, (s / u - 1) * 100, sc, (sc / uc - 1) * 100, ss / 1048576
}'
echo "load average before: $load_before; after: $load_after (2 cores; target: signed at most +5 %)"
