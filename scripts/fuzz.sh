#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for a
# bounded time (seconds, default 60). An allocation above 1 GiB counts as a
# finding. Not part of CI.
#   ./scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNIMBO_SANITIZE=ON -DNIMBO_BUILD_FUZZ=ON -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUILD_EXAMPLES=OFF
cmake --build "$build" -j 4

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$t")"); done
fi
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    echo "== $t for ${seconds} s"
    "$build/fuzz/$t" -max_total_time="$seconds" -malloc_limit_mb=1024 -rss_limit_mb=4096 -timeout=10 \
        -artifact_prefix="$build/$t-" "$corpus"
done
