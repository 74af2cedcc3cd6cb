#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and AddressSanitizer in build-fuzz/ and runs one
# of them for a while. Installs Debian's clang and compiler runtime when they are missing (they
# are not part of scripts/setup: only fuzzing needs them).
#   fuzz/run-libfuzzer.sh [SECONDS] [TARGET]   (default 60 seconds, param_fuzz; or translator_fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
target=${2:-param_fuzz}
case "$target" in
  param_fuzz) seeds=() ;;
  translator_fuzz) seeds=(src/reports/sql fuzz/seeds/translator) ;;
  *) echo "run-libfuzzer: unknown target '$target' (param_fuzz or translator_fuzz)" >&2; exit 2 ;;
esac
if ! command -v clang++ >/dev/null || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  echo "run-libfuzzer: installing clang and libclang-rt-dev"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev >/dev/null
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DR13_LIBFUZZER=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build build-fuzz --target "$target" -j"$(nproc)"
mkdir -p "build-fuzz/corpus/$target"
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
build-fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 "build-fuzz/corpus/$target" "${seeds[@]}"
