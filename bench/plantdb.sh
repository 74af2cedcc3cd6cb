#!/usr/bin/env bash
# Benchmark of the plant database: demo generation, and fetching every deboning weighing (alone
# and joined with its order, line, family and carcass) into the client-side dataset, at 100,000
# and 1,000,000 weighings. Medians of 3 runs, one row per measurement.
#   usage: bench/plantdb.sh [BUILD_DIR]     (default build; builds the r13 target first)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
BUILD_DIR="$BUILD_DIR" scripts/build --target r13 >/dev/null
R13="$PWD/$BUILD_DIR/tools/r13/r13"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export R13_CONFIG="$WORK/r13.conf"
export QT_QPA_PLATFORM=offscreen
RUNS=3

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-10s %-10s %10s %12s %14s %16s %18s\n' what weighings rows seconds rows/s bytes/row peak-rss-bytes/row
for n in 100000 1000000; do
  db="$WORK/demo-$n.db"
  secs=(); rss=()
  for run in $(seq $RUNS); do
    /usr/bin/time -f '%e %M' -o "$WORK/time" "$R13" demo-db --out "$db" --weighings "$n" --write-config "$R13_CONFIG" --force >/dev/null
    read -r s m < "$WORK/time"
    secs+=("$s"); rss+=("$m")
  done
  rows=$(sqlite3 "$db" 'SELECT COUNT(*) FROM PESAGEM_DESOSSA')
  s=$(printf '%s\n' "${secs[@]}" | median)
  m=$(printf '%s\n' "${rss[@]}" | median)
  printf '%-10s %-10s %10s %12s %14.0f %16s %18.1f\n' generate "$n" "$rows" "$s" "$(awk "BEGIN {print $rows / $s}")" - "$(awk "BEGIN {print $m * 1024 / $rows}")"
  for kind in plain joined; do
    flag=""; [ "$kind" = joined ] && flag="--joined"
    out=(); for run in $(seq $RUNS); do out+=("$("$R13" bench-plantdb --db "$db" $flag)"); done
    # Fields: kind rows seconds rows/s dataset-bytes/row peak-rss-bytes/row distinct-texts
    s=$(printf '%s\n' "${out[@]}" | awk '{print $3}' | median)
    r=$(printf '%s\n' "${out[@]}" | awk '{print $4}' | median)
    b=$(printf '%s\n' "${out[@]}" | awk '{print $5}' | median)
    p=$(printf '%s\n' "${out[@]}" | awk '{print $6}' | median)
    rows=$(printf '%s\n' "${out[0]}" | awk '{print $2}')
    printf '%-10s %-10s %10s %12s %14s %16s %18.1f\n' "fetch-$kind" "$n" "$rows" "$s" "$r" "$b" "$p"
  done
done
