#ifndef NIMBO_BENCH_ARM_BENCH_BLOB_H_
#define NIMBO_BENCH_ARM_BENCH_BLOB_H_

#include <cmath>
#include <memory>
#include <vector>

#include "krn/core/blob.h"

namespace nimbo_bench {

// Deterministic values in [-scale, scale] for weights and biases.
inline std::vector<float> ArmBenchWave(size_t n, float scale) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.37f * static_cast<float>(i) + 0.1f);
    return v;
}

// A float NC4HW4 blob of one batch item over owned memory filled with 0.5.
struct ArmBenchBlob {
    ArmBenchBlob(int c, int h, int w) : memory((c + 3) / 4 * 4 * static_cast<size_t>(h) * w + 16, 0.5f) {
        krni::BlobDesc desc;
        desc.device_type = krni::DEVICE_ARM;
        desc.data_type = krni::DATA_TYPE_FLOAT;
        desc.data_format = krni::DATA_FORMAT_NC4HW4;
        desc.dims = {1, c, h, w};
        krni::BlobHandle handle;
        handle.base = memory.data();
        blob = std::make_unique<krni::Blob>(desc, handle);
    }
    std::vector<float> memory;
    std::unique_ptr<krni::Blob> blob;
};

}  // namespace nimbo_bench

#endif  // NIMBO_BENCH_ARM_BENCH_BLOB_H_
