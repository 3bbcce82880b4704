#!/usr/bin/env bash
# Builds a test executable with ThreadSanitizer in its own build folder and
# runs the selected tests once. Not part of CI: the threaded parts of the SDK
# are checked with it when they change.
#   scripts/tsan.sh [test target] [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

target=${1:-test_sdk}
filter=${2:-TaskQueueTest.*:KeyPointLogTest.*:TelemetryTest.*}
build=build/tsan
jobs=${NIMBO_JOBS:-4}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNIMBO_SANITIZE=OFF \
      -DNIMBO_BUILD_TESTS=ON -DNIMBO_BUILD_EXAMPLES=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS_DEBUG="-O1 -g -fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$build" -j "$jobs" --target "$target"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$build/tests/$target" --gtest_filter="$filter"
