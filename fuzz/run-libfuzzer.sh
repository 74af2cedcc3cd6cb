#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and AddressSanitizer in build-fuzz/ and runs
# param_fuzz for a while. Needs Debian's clang package (not part of scripts/setup).
#   fuzz/run-libfuzzer.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "run-libfuzzer: clang++ is not installed (apt-get install clang)"; exit 2; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DR13_LIBFUZZER=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build build-fuzz --target param_fuzz -j"$(nproc)"
mkdir -p build-fuzz/corpus/param_fuzz
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
build-fuzz/fuzz/param_fuzz -max_total_time="$seconds" -max_len=65536 build-fuzz/corpus/param_fuzz
