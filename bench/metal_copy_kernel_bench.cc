#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "krn/device/metal/krn_metal_device_impl.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "platform/metal/kernels/metal_kernel_records.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_device.h"

namespace {

// The software Metal running the project's "copy_buffer_2_buffer" over a
// 1x64x112x112 half blob (NC4HW4: 16 channel quads of 112x112 positions),
// the way an acceleration does it: an encoder, the kernel loaded by name,
// three bindings, the derived threadgroups (392 x 16 groups of 32 threads),
// then the forward-end commit and Synchronize. The stand-in is no GPU: this
// measures its cost per dispatch and per thread. Beside it, std::memcpy of
// the same bytes.

constexpr int kChannels = 64;
constexpr int kSide = 112;
constexpr int kSlices = (kChannels + 3) / 4;
constexpr size_t kHalves = size_t(kSlices) * kSide * kSide * 4;

void BM_MetalCopyKernel1x64x112x112Half(benchmark::State& state) {
    krni::MetalContext context;
    if (context.LoadLibrary({NIMBO_METAL_LIBRARY}) != krni::KRN_OK) {
        state.SkipWithError("the project's shader library did not load");
        return;
    }
    std::shared_ptr<KRNMMetalContextImpl> object = context.getMetalContextImpl();
    std::shared_ptr<MTLDevice> device = KRNMetalDeviceImpl::sharedDevice();
    std::vector<uint16_t> halves(kHalves);
    for (size_t i = 0; i < halves.size(); ++i) {
        halves[i] = static_cast<uint16_t>(0x3C00 + i % 1024);
    }
    std::shared_ptr<MTLBuffer> input = device->newBufferWithBytes(halves.data(), kHalves * 2, 32);
    std::shared_ptr<MTLBuffer> output = device->newBufferWithLength(kHalves * 2, 32);
    const MetalDefaultParams record{kSide, kSide, kSide * kSide, kSlices, kSide, kSide, kSide * kSide, kSlices, 0, 1};
    std::shared_ptr<MTLBuffer> params = device->newBufferWithBytes(&record, sizeof(record), 1);
    const MTLSize grid = MTLSizeMake(kSide * kSide, kSlices, 1);

    for (auto _ : state) {
        context.OnInstanceForwardBegin();
        std::shared_ptr<MTLComputeCommandEncoder> encoder = object->encoder();
        MetalBandwidth bandwidth;
        krni::Status status = object->load("copy_buffer_2_buffer", encoder, &bandwidth);
        encoder->setBuffer(input, 0, 0);
        encoder->setBuffer(output, 0, 1);
        encoder->setBuffer(params, 0, 2);
        if (status == krni::KRN_OK) {
            status = object->dispatchEncoder(encoder, grid, bandwidth);
        }
        encoder->endEncoding();
        context.OnInstanceForwardEnd();
        if (status != krni::KRN_OK || context.Synchronize() != krni::KRN_OK) {
            state.SkipWithError("the copy kernel failed");
            return;
        }
    }
    if (std::memcmp(output->contents(), halves.data(), kHalves * 2) != 0) {
        state.SkipWithError("the copy differs from its source");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHalves * 2);
}
BENCHMARK(BM_MetalCopyKernel1x64x112x112Half)->Unit(benchmark::kMillisecond);

void BM_MemcpyHalves1x64x112x112(benchmark::State& state) {
    std::vector<uint16_t> input(kHalves, 0x3C00);
    std::vector<uint16_t> output(kHalves);
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), kHalves * 2);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHalves * 2);
}
BENCHMARK(BM_MemcpyHalves1x64x112x112)->Unit(benchmark::kMillisecond);

}  // namespace
