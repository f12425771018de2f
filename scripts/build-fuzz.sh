#!/usr/bin/env bash
# Builds the DXF reader's libFuzzer target with clang, address and undefined-behaviour
# sanitizers, in build-fuzz/, and runs it for a while on the shared corpus.
#   scripts/build-fuzz.sh [SECONDS]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed; the GCC build runs the mutation loop (fuzz_dxf_reader_loop) instead" >&2
  exit 1
fi
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELKORA_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$SAN -fsanitize=fuzzer-no-link" -DCMAKE_C_FLAGS="$SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN" >/dev/null
cmake --build build-fuzz -j 4 --target fuzz_dxf_reader
CORPUS=build-fuzz/fuzz-corpus
mkdir -p "$CORPUS"
cp -n ../shared/corpus/dxf/*.dxf "$CORPUS"/ 2>/dev/null || true
./build-fuzz/bin/fuzz_dxf_reader "$CORPUS" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10
