#!/usr/bin/env bash
# Renders the R13 report (line 1, all dates) with two r13 binaries on the same plant database and
# compares pages of the two PDFs pixel for pixel as poppler draws them (pdftoppm, 150 dpi): a
# change in how pages are written (operators merged, streams packed) must draw the same picture.
# The run's emission date and time differ between two runs, so the box of those two words on
# each page (found by pdftotext -bbox) is left out; every other pixel must be equal. Prints the
# differing pixels per page and exits 1 when any page differs.
#   usage: bench/pagepixels.sh OLD_R13 NEW_R13 DB [CONFIG] [PAGES]
#          PAGES: the pages to compare, as "1 2 3 300" (default: the first three and the last)
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
OLD=$1 NEW=$2 DB=$3
[ $# -ge 4 ] && [ -n "$4" ] && export R13_CONFIG=$4
export QT_QPA_PLATFORM=offscreen
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for which in old new; do
  r13=$OLD
  [ "$which" = new ] && r13=$NEW
  "$r13" render --db "$DB" --user DEMO --password demo --line 1 --pdf "$WORK/$which.pdf" >&2
done
count=$(pdfinfo "$WORK/new.pdf" | sed -n 's/^Pages: *//p')
read -r -a PAGES <<<"${5:-1 2 3 $count}"
echo "old: $(stat -c %s "$WORK/old.pdf") bytes, new: $(stat -c %s "$WORK/new.pdf") bytes, $count pages"
status=0
for p in "${PAGES[@]}"; do
  for which in old new; do
    pdftoppm -r 150 -f "$p" -l "$p" -singlefile "$WORK/$which.pdf" "$WORK/$which-$p"
    pdftotext -bbox -f "$p" -l "$p" "$WORK/$which.pdf" "$WORK/$which-$p.html"
  done
  /usr/bin/python3 - "$WORK/old-$p.ppm" "$WORK/new-$p.ppm" "$WORK/old-$p.html" "$WORK/new-$p.html" "$p" <<'PY' || status=1
import re, sys
old, new, boxes, page = sys.argv[1], sys.argv[2], sys.argv[3:5], sys.argv[5]

def ppm(path):
    data = open(path, "rb").read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    w, h = map(int, size.split())
    return w, h, pixels

# The emission date and time: the two words after "Emissão:", in pixels at 150 dpi, a pixel of
# margin around them.
masks = []
for path in boxes:
    words = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>',
                       open(path, encoding="utf-8").read())
    for i, w in enumerate(words):
        if w[4] == "Emissão:":
            for x0, y0, x1, y1, _ in words[i + 1:i + 3]:
                k = 150 / 72
                masks.append((float(x0) * k - 1, float(y0) * k - 1, float(x1) * k + 1, float(y1) * k + 1))
(w, h, a), (w2, h2, b) = ppm(old), ppm(new)
if (w, h) != (w2, h2):
    print(f"page {page}: sizes differ"); sys.exit(1)
differ = 0
stride = 3 * w
for y in range(h):
    ra, rb = a[y * stride:(y + 1) * stride], b[y * stride:(y + 1) * stride]
    if ra == rb:
        continue
    for x in range(w):
        if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3] and not any(
                m[0] <= x <= m[2] and m[1] <= y <= m[3] for m in masks):
            differ += 1
print(f"page {page}: {differ} pixels differ" + ("" if masks else " (no emission time found to leave out)"))
sys.exit(1 if differ else 0)
PY
done
exit $status
