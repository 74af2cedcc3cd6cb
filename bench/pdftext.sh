#!/usr/bin/env bash
# Renders the R13 report (line 1, all dates) with two r13 binaries on the same plant database and
# compares the PDFs' text page by page, the run's emission date and time masked: the rows, pages
# and totals must be the same. Exit status 0 when they are, 1 with the first differences shown.
#   usage: bench/pdftext.sh OLD_R13 NEW_R13 DB [CONFIG]   (CONFIG: the module configuration of DB)
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,6p' "$0" >&2; exit 2; }
OLD=$1 NEW=$2 DB=$3
[ $# -ge 4 ] && export R13_CONFIG=$4
export QT_QPA_PLATFORM=offscreen
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
text() {
  "$1" render --db "$DB" --user DEMO --password demo --line 1 --pdf "$WORK/$2.pdf" >&2
  pdftotext -layout "$WORK/$2.pdf" - |
    sed -E 's#Emissão: [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#Emissão: <data e hora>#' >"$WORK/$2.txt"
}
text "$OLD" old
text "$NEW" new
if diff -q "$WORK/old.txt" "$WORK/new.txt" >/dev/null; then
  echo "same text: $(grep -c 'Emissão' "$WORK/new.txt") pages, $(wc -l <"$WORK/new.txt") lines"
else
  diff "$WORK/old.txt" "$WORK/new.txt" | head -40 || true
  exit 1
fi
