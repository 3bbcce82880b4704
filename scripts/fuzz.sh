#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for a
# bounded time (seconds, default 60), starting from the seed corpus that
# nimbo_fuzz_seeds writes (the test kit's tiny network, and the public face
# detector when the outside data is present). One allocation of 2049 MiB or
# more counts as a finding: the engine bounds an instance's planned blob
# memory by INT_MAX bytes, so a model it accepts may ask up to that in one
# block (and a device a few bytes more for it), never more. Inputs are cut at
# 64 KiB (larger seeds keep their head), which keeps each run fast. Every
# target runs; a summary line per target ends the output and the exit status
# is non-zero after any finding. Not part of CI.
#   ./scripts/fuzz.sh [seconds] [target ...]
# NIMBO_FUZZ_BUILD_TYPE sets the build type of a fresh build/fuzz (Debug).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${NIMBO_FUZZ_BUILD_TYPE:-Debug}" \
      -DNIMBO_SANITIZE=ON -DNIMBO_BUILD_FUZZ=ON -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUILD_EXAMPLES=OFF
cmake --build "$build" -j 3

seeds="$build/seeds"
"$build/fuzz/nimbo_fuzz_seeds" "$seeds" || echo "some seeds are missing; fuzzing on"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$t")"); done
fi
# Every target runs even after another one's finding; the summary lists each.
summary=()
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus" "$seeds/$t"
    echo "== $t for ${seconds} s"
    # A target's dictionary, when it has one: fuzz/<target without fuzz_>.dict.
    dict=(); [ -f "fuzz/${t#fuzz_}.dict" ] && dict=(-dict="fuzz/${t#fuzz_}.dict")
    if "$build/fuzz/$t" -max_total_time="$seconds" -malloc_limit_mb=2049 -rss_limit_mb=4096 -timeout=10 \
        -max_len=65536 "${dict[@]}" -artifact_prefix="$build/$t-" "$corpus" "$seeds/$t"; then
        summary+=("$t: no finding in ${seconds} s")
    else
        summary+=("$t: FINDING (artifact $build/$t-*)")
    fi
done
printf '%s\n' "${summary[@]}"
! printf '%s\n' "${summary[@]}" | grep -q FINDING
