#!/usr/bin/env bash
# Installs what is missing, makes an optimised build and runs the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUILD_EXAMPLES=ON
cmake --build "$build" -j "$(nproc)"
# The public face-detection model in the outside data, when it is there.
model=../shared/data/ultraface
if [ -f "$model/RFB-320.param" ] && [ -f "$model/RFB-320.bin" ]; then
    "$build/examples/nimbo_info" "$model/RFB-320.param" "$model/RFB-320.bin"
else
    "$build/examples/nimbo_info"
fi
