# shellcheck shell=bash
# The set-up the report benchmarks share (sourced from the repository's root): the r13 tool
# built at low priority, the demo plant databases made once under BENCH_DATA (default
# ~/.cache/r13-bench) and kept, a scratch directory, and the helpers that make rows of figures.
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR="$BUILD_DIR" nice scripts/build --target r13 >/dev/null
R13="$PWD/$BUILD_DIR/tools/r13/r13"
DATA=${BENCH_DATA:-$HOME/.cache/r13-bench}
RUNS=${RUNS:-3}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$DATA"
export QT_QPA_PLATFORM=offscreen

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

# A demo database per size, made once and kept: $DATA/demo-N.db and its configuration.
demo_db() {
  local n=$1 db="$DATA/demo-$1.db" conf="$DATA/demo-$1.conf"
  if [ -f "$db" ] && [ -f "$conf" ]; then return; fi
  rm -f "$db" "$conf"
  echo "making the demo database of $n weighings in $DATA" >&2
  nice "$R13" demo-db --out "$db" --weighings "$n" --write-config "$conf" >/dev/null
}

# Runs a command RUNS times, keeping its figures line.
runs() {
  local out=$1
  shift
  : >"$out"
  for _ in $(seq "$RUNS"); do
    "$@" 2>/dev/null | grep ' rows=' >>"$out"
  done
}

# The table of figures against their targets: targets_header once, then one check per target.
targets_header() {
  echo "== against the targets"
  printf '%-44s %10s %10s %5s\n' target measured goal met
}
check() {  # name value goal-text awk-condition-on-v
  local met
  met=$(awk -v v="$2" "BEGIN {print ($4) ? \"yes\" : \"no\"}")
  printf '%-44s %10s %10s %5s\n' "$1" "$2" "$3" "$met"
}
