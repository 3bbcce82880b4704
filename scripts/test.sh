#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every test.
# Compiler warnings are errors here (and so in CI): the build stays warning-free.
# -O0 -g1: the sanitised build compiles about twice as fast as at -O1 -g, the
# tests still run in seconds and reports keep file and line.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

build=build/test
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNIMBO_SANITIZE=ON \
      -DNIMBO_BUILD_TESTS=ON -DNIMBO_BUILD_EXAMPLES=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
      -DNIMBO_WARNINGS_AS_ERRORS=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
