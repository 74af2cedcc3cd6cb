#!/usr/bin/env bash
# When each thread of a report run is busy: samples the run with perf (software CPU clock, every
# thread) and prints one row per STEP seconds from the start of the process, with the share of
# that interval each thread spent on a CPU (100 = one whole core). The threads are named by what
# they run most: "rows" (the report query's worker: SQLite), "pdf" (the PDF writer: the
# compressor), "layout" (the process's main thread). A core idles where one column stays low
# while another is busy; the rows' worker is the critical path when it never rests.
#   usage: bench/timeline.sh [WEIGHINGS]   (default 1000000; STEP=0.5, BENCH_DATA as report.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v perf >/dev/null || { echo "perf is missing (scripts/setup installs linux-perf)" >&2; exit 1; }
. bench/common.sh
STEP=${STEP:-0.5}
n=${1:-1000000}
HZ=499
demo_db "$n"
db="$DATA/demo-$n.db" conf="$DATA/demo-$n.conf"
R13_CONFIG="$conf" perf record -q -e cpu-clock -F "$HZ" -o "$WORK/perf.data" -- \
  "$R13" bench-render --db "$db" --user DEMO --password demo --line 1 2>/dev/null | grep ' rows='
# Lines of "PID/TID TIME: IP (DSO)".
perf script -i "$WORK/perf.data" -F pid,tid,time,ip,dso 2>/dev/null |
  awk -v step="$STEP" -v hz="$HZ" '
    {
      split($1, id, "/"); t = $2 + 0; if (!t0) t0 = t
      tid = id[2]; b = int((t - t0) / step); n[b, tid]++; if (b > last) last = b
      seen[tid] = 1; if (id[1] == id[2]) main = tid
      if ($NF ~ /libsqlite3/) sql[tid]++
      if ($NF ~ /libdeflate/) zip[tid]++
    }
    END {
      k = 0
      for (tid in seen) {
        name = tid == main ? "layout" : sql[tid] > zip[tid] ? "rows" : "pdf"
        if (name == "pdf" && zip[tid] == 0) name = "other"
        col[++k] = tid; label[tid] = name
      }
      printf "%8s", "from_s"; for (i = 1; i <= k; i++) printf " %9s", label[col[i]] "%"; printf "\n"
      for (b = 0; b <= last; b++) {
        printf "%8.2f", b * step
        for (i = 1; i <= k; i++) printf " %9.0f", 100 * n[b, col[i]] / (hz * step)
        printf "\n"
      }
    }'
echo "(load average: $(cut -d' ' -f1-3 /proc/loadavg))"
