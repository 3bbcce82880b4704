#!/usr/bin/env bash
# Installs what is missing, makes an optimised build and runs the examples.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DNIMBO_BUILD_TESTS=OFF -DNIMBO_BUILD_EXAMPLES=ON -DNIMBO_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
# The public face-detection model in the outside data, when it is there.
model=../shared/data/ultraface
if [ -f "$model/RFB-320.param" ] && [ -f "$model/RFB-320.bin" ]; then
    "$build/examples/nimbo_info" "$model/RFB-320.param" "$model/RFB-320.bin"
    if [ -f "$model/test.jpg" ] && [ -x "$build/examples/face_detect" ]; then
        "$build/examples/face_detect" "$model/RFB-320.param" "$model/RFB-320.bin" \
            "$model/test.jpg" "$build/test_faces.jpg"
    fi
else
    "$build/examples/nimbo_info"
    echo "face_detect skipped: put the ultraface model (RFB-320.param, RFB-320.bin, test.jpg) in $model"
fi
