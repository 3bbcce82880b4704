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
    echo "== nimbo_info: what the library offers, then the face detector read and made an instance of on the"
    echo "   portable CPU device (its Input line leaves the dims open: 1x3x240x320 is passed)"
    "$build/examples/nimbo_info" "$model/RFB-320.param" "$model/RFB-320.bin" 1x3x240x320
    if [ -f "$model/test.jpg" ] && [ -x "$build/examples/face_detect" ]; then
        echo "== face_detect: the faces on $model/test.jpg, found on the packed ARM-style device"
        "$build/examples/face_detect" "$model/RFB-320.param" "$model/RFB-320.bin" \
            "$model/test.jpg" "$build/test_faces.jpg"
    fi
else
    echo "== nimbo_info: what the library offers"
    "$build/examples/nimbo_info"
    echo "face_detect skipped: put the ultraface model (RFB-320.param, RFB-320.bin, test.jpg) in $model"
fi
