#!/usr/bin/env bash
# The engine's work counted in instructions, which other work on the machine does not change
# (the wall clock and CPU seconds do): the synthetic run (r13 bench-render --synthetic ROWS) under
# callgrind, one row of figures per r13 binary given, in millions of instructions:
#   total      the whole process (start-up, fonts and the rows made in memory included)
#   layout     laying out the pages (LayoutEngine::nextPage, on the caller's thread)
#   pdf        the PDF writer's worker: content streams, compression, file writes
#   deflate    of which compressing the streams (libdeflate)
#   rows       making the synthetic rows (the benchmark's own data, not the engine)
# Usage: bench/instructions.sh [R13...]   (default: build/tools/r13/r13; ROWS=20000)
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS=${ROWS:-20000}
binaries=("$@")
[ ${#binaries[@]} -gt 0 ] || binaries=(build/tools/r13/r13)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen

# Inclusive instructions of the first function whose name holds the pattern, in millions.
inclusive() {
  awk -v pat="$2" 'index($0, pat) && $1 ~ /^[0-9,]+$/ { gsub(",", "", $1); printf "%.0f", $1 / 1e6; found = 1; exit }
                   END { if (!found) printf "-" }' "$1"
}

printf '%-40s %8s %8s %8s %8s %8s\n' binary total layout pdf deflate rows
for r13 in "${binaries[@]}"; do
  out="$WORK/callgrind.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$r13" bench-render --synthetic "$ROWS" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out" >"$WORK/annotated.txt" 2>/dev/null
  printf '%-40s %8s %8s %8s %8s %8s\n' "$r13" \
    "$(inclusive "$WORK/annotated.txt" 'PROGRAM TOTALS')" \
    "$(inclusive "$WORK/annotated.txt" 'LayoutEngine::nextPage()')" \
    "$(inclusive "$WORK/annotated.txt" 'PdfWriter::work()')" \
    "$(inclusive "$WORK/annotated.txt" 'libdeflate_zlib_compress')" \
    "$(inclusive "$WORK/annotated.txt" 'SyntheticRows::make()')"
done
