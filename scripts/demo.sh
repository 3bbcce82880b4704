#!/usr/bin/env bash
# Installs what is missing, makes an optimised build and runs the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUILD_EXAMPLES=ON
cmake --build "$build" -j "$(nproc)"
"$build/examples/nimbo_info"
