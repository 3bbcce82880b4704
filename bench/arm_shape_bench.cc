/*
 * Times reshape, permute, channel slice and channel split on the ARM device, with a plain copy for
 * each and OpenCV's transpose for the permute. The benchmarks fill in a layer param and the
 * shapes; RunShapeAcc makes the blobs, proves that the acceleration works and then times Forward.
 * PackedBytes supplies the byte counts on both sides, so a copy benchmark moves as many bytes as
 * its partner writes.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/context.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/utils/blob_data_utils.h"

namespace {

// ARM shape accelerations on packed float tensors the size of a face
// detector's head (1x6x30x40), each beside a memcpy of its output's bytes.

std::unique_ptr<krni::Blob> ShapeBenchBlob(const krni::DimsVector& dims) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_type = krni::DATA_TYPE_FLOAT;
    desc.data_format = krni::DATA_FORMAT_NC4HW4;
    desc.dims = dims;
    auto blob = std::make_unique<krni::Blob>(desc, true);
    float* data = krni::BlobData<float>(blob.get());
    // Channels are rounded up to whole blocks of four, so the padding lanes are filled too. For
    // 1x6x30x40 that is 8 * 1200 = 9600 floats, although the tensor has only 7200 values.
    const size_t count = static_cast<size_t>((dims[1] + 3) / 4 * 4) * krni::DimsVectorUtils::Count(dims, 2) * dims[0];
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<float>(i % 97);
    return blob;
}

// Size of a tensor with its channels padded to a multiple of four: 1x30x40x6 pads 30 channels to
// 32 and gives 32 * 240 * 4 = 30,720 bytes. It must follow the same rounding as ShapeBenchBlob.
size_t PackedBytes(const krni::DimsVector& dims) {
    return static_cast<size_t>(dims[0]) * ((dims[1] + 3) / 4 * 4) * krni::DimsVectorUtils::Count(dims, 2) *
           sizeof(float);
}

void RunShapeAcc(benchmark::State& state, krni::LayerType type, krni::LayerParam* param, const krni::DimsVector& in,
                 const std::vector<krni::DimsVector>& outs) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
    auto input = ShapeBenchBlob(in);
    // Owns the output blobs while outputs holds plain pointers to them. Growth of this vector
    // moves the unique_ptrs, not the blobs, so those pointers stay valid.
    std::vector<std::unique_ptr<krni::Blob>> owned;
    std::vector<krni::Blob*> outputs;
    size_t bytes = 0;
    for (const krni::DimsVector& dims : outs) {
        owned.push_back(ShapeBenchBlob(dims));
        outputs.push_back(owned.back().get());
        bytes += PackedBytes(dims);
    }
    std::vector<krni::Blob*> inputs = {input.get()};
    std::unique_ptr<krni::AbstractLayerAcc> acc(device->CreateLayerAcc(type));
    std::unique_ptr<krni::Context> context(device->CreateContext(0));
    // One Forward is tried along with Init, so a failure that shows only at run time is also
    // caught before the timed loop.
    if (!acc || acc->Init(context.get(), param, nullptr, inputs, outputs) != krni::KRN_OK ||
        acc->Forward(inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("shape acceleration refused the blobs");
        return;
    }
    for (auto _ : state) {
        acc->Forward(inputs, outputs);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void RunShapeMemcpy(benchmark::State& state, size_t bytes) {
    std::vector<char> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

const krni::DimsVector kHead = {1, 6, 30, 40};
const krni::DimsVector kPermuted = {1, 30, 40, 6};

void BM_ArmReshapePacked(benchmark::State& state) {
    krni::ReshapeLayerParam param;
    // The param keeps its defaults, so the target shape arrives only through the output blob's
    // dims. Both shapes hold 7200 values: 30 * 40 * 6 and 3600 * 2.
    RunShapeAcc(state, krni::LAYER_RESHAPE, &param, kPermuted, {{1, 3600, 2, 1}});
}
BENCHMARK(BM_ArmReshapePacked);

void BM_ArmReshapePackedMemcpy(benchmark::State& state) {
    RunShapeMemcpy(state, PackedBytes({1, 3600, 2, 1}));
}
BENCHMARK(BM_ArmReshapePackedMemcpy);

void BM_ArmPermuteNHWC(benchmark::State& state) {
    krni::PermuteLayerParam param;
    // Output axis i takes input axis orders[i], which turns 1x6x30x40 into 1x30x40x6.
    param.orders = {0, 2, 3, 1};
    RunShapeAcc(state, krni::LAYER_PERMUTE, &param, kHead, {kPermuted});
}
BENCHMARK(BM_ArmPermuteNHWC);

void BM_ArmPermuteNHWCMemcpy(benchmark::State& state) {
    RunShapeMemcpy(state, PackedBytes(kPermuted));
}
BENCHMARK(BM_ArmPermuteNHWCMemcpy);

void BM_ArmPermuteNHWCOpenCv(benchmark::State& state) {
    cv::Mat src(4, kHead.data(), CV_32F, cv::Scalar(1.0f)), dst;
    for (auto _ : state) {
        cv::transposeND(src, {0, 2, 3, 1}, dst);
        benchmark::ClobberMemory();
    }
    // The OpenCV matrix has no channel padding, so this counts 7200 * 4 = 28,800 bytes, against
    // 30,720 for the packed permute. Compare times rather than byte rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * src.total() * sizeof(float));
}
BENCHMARK(BM_ArmPermuteNHWCOpenCv);

void BM_ArmChannelSlice(benchmark::State& state) {
    krni::StrideSliceV2LayerParam param;
    param.axes = {1};
    // Channels 8 to 23 start and end on block boundaries, so the slice covers exactly four whole
    // blocks of four channels.
    param.begins = {8};
    param.ends = {24};
    param.strides = {1};
    RunShapeAcc(state, krni::LAYER_STRIDED_SLICE_V2, &param, {1, 32, 30, 40}, {{1, 16, 30, 40}});
}
BENCHMARK(BM_ArmChannelSlice);

void BM_ArmChannelSliceMemcpy(benchmark::State& state) {
    RunShapeMemcpy(state, PackedBytes({1, 16, 30, 40}));
}
BENCHMARK(BM_ArmChannelSliceMemcpy);

void BM_ArmSplit3And7(benchmark::State& state) {
    krni::SplitVLayerParam param;
    param.axis = 1;
    // The second output starts at channel 3, inside the first block of four, so its lanes come
    // from two neighbouring input blocks and cannot be copied block by block.
    param.slices = {3, 7};
    RunShapeAcc(state, krni::LAYER_SPLITV, &param, {1, 10, 30, 40}, {{1, 3, 30, 40}, {1, 7, 30, 40}});
}
BENCHMARK(BM_ArmSplit3And7);

void BM_ArmSplit3And7Memcpy(benchmark::State& state) {
    // Each output is padded on its own, 3 channels to 4 and 7 to 8, so the copy moves 12 * 1200 *
    // 4 = 57,600 bytes.
    RunShapeMemcpy(state, PackedBytes({1, 3, 30, 40}) + PackedBytes({1, 7, 30, 40}));
}
BENCHMARK(BM_ArmSplit3And7Memcpy);

}  // namespace
