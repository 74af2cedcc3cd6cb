#!/usr/bin/env bash
# A long observation with no blank to break at, through the host's export (the way a filter
# file brings it): one row per size with the whole run's time (median of RUNS) and peak memory,
# then one run of the largest size under an address-space limit (LIMIT_MB), which must fail
# with a clear message instead of working on: its time to failing, exit code and message.
#   bench/memo.sh [SIZES_MB...]   (default: 1 5)    RUNS=3 LIMIT_MB=300 bench/memo.sh 1 5
set -euo pipefail
cd "$(dirname "$0")/.."
R13=${R13:-build/tools/r13/r13}
HOST=${HOST:-build/tools/r13-host/r13-host}
RUNS=${RUNS:-3}
LIMIT_MB=${LIMIT_MB:-300}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 5)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export R13_CONFIG="$WORK/r13.conf" QT_QPA_PLATFORM=offscreen
"$R13" demo-db --out "$WORK/demo.db" --weighings 2000 --write-config "$R13_CONFIG" >/dev/null

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
filters() {  # a filter file with one observation line of $1 MB of letters
  { printf 'LINHA=1\nFILTRAR_DATA_ABATE=0\nOBSERVACAO='; head -c $(($1 * 1048576)) /dev/zero | tr '\0' 'x'; printf '\n'; } >"$WORK/f-$1.txt"
}
export_pdf() {
  "$HOST" --server "$WORK/demo.db" --user DEMO --password demo --quiet --export "$WORK/out.pdf" --filters "$WORK/f-$1.txt"
}

printf '%-8s %10s %8s %8s\n' size_mb seconds pages peak_mb
for mb in "${sizes[@]}"; do
  filters "$mb"
  for r in $(seq "$RUNS"); do
    /usr/bin/time -f '%e %M' -o "$WORK/time" bash -c "$(declare -f export_pdf); WORK='$WORK' HOST='$HOST' export_pdf $mb"
    cat "$WORK/time"
  done >"$WORK/runs"
  pages=$(pdfinfo "$WORK/out.pdf" | awk '/^Pages:/ {print $2}')
  printf '%-8s %10s %8s %8s\n' "$mb" "$(cut -d' ' -f1 "$WORK/runs" | median)" "$pages" \
    "$(( $(cut -d' ' -f2 "$WORK/runs" | sort -g | tail -1) / 1024 ))"
done

mb=${sizes[-1]}
start=$(date +%s.%N)
set +e
msg=$( (ulimit -v $((LIMIT_MB * 1024)); export_pdf "$mb") 2>&1 >/dev/null)
code=$?
set -e
printf 'under ulimit -v %s MB, %s MB: %.1f s, exit %s: %s\n' "$LIMIT_MB" "$mb" \
  "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')" "$code" "$(echo "$msg" | tail -1)"
