/*
 * Measures converting one tensor between layouts and between float and int8 on the ARM device.
 * Each reformat benchmark only picks a source and destination pair; RunReformat builds the two
 * blobs through ArmBlob, initialises a single acceleration and times its Forward calls alone. The
 * copy benchmark and the reformats report the same byte count per iteration, so their rates can be
 * compared directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/context.h"
#include "krn/core/blob_int8.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/blob_data_utils.h"

namespace {

// ARM reformats of a 1x64x56x56 tensor through the acceleration, beside a
// memcpy of the float tensor's bytes.

const krni::DimsVector kDims = {1, 64, 56, 56};

// Int8 blobs need the BlobInt8 type to carry scales, and their memory is obtained by hand: the
// device computes the size for this description, allocates it, and the handle is then attached.
// Float blobs get their memory from the constructor and ignore scales.
std::unique_ptr<krni::Blob> ArmBlob(krni::DataType type, krni::DataFormat format, krni::IntScaleResource* scales) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_type = type;
    desc.data_format = format;
    desc.dims = kDims;
    if (type == krni::DATA_TYPE_INT8) {
        auto blob = std::make_unique<krni::BlobInt8>(desc);
        krni::BlobHandle handle;
        krni::BlobMemorySizeInfo info = krni::GetDevice(krni::DEVICE_ARM)->Calculate(desc);
        krni::GetDevice(krni::DEVICE_ARM)->Allocate(&handle, info);
        blob->SetHandle(handle);
        blob->SetIntResource(scales);
        return blob;
    }
    return std::make_unique<krni::Blob>(desc, true);
}

void RunReformat(benchmark::State& state, krni::DataType src_type, krni::DataFormat src_fmt, krni::DataType dst_type,
                 krni::DataFormat dst_fmt) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
    krni::IntScaleResource scales;
    const float scale = 0.05f;
    // Four bytes hold one float, so a single scale goes with the whole tensor, not one for each of
    // the 64 channels.
    scales.scale_handle = krni::RawBuffer(4, reinterpret_cast<char*>(const_cast<float*>(&scale)));
    auto in = ArmBlob(src_type, src_fmt, &scales);
    auto out = ArmBlob(dst_type, dst_fmt, &scales);
    krni::ReformatLayerParam param;
    param.src_type = src_type;
    param.dst_type = dst_type;
    param.src_fmt = src_fmt;
    param.dst_fmt = dst_fmt;
    std::unique_ptr<krni::AbstractLayerAcc> acc(device->CreateLayerAcc(krni::LAYER_REFORMAT));
    std::unique_ptr<krni::Context> context(device->CreateContext(0));
    std::vector<krni::Blob*> inputs = {in.get()}, outputs = {out.get()};
    // Init runs once, before timing, so an unsupported type or format pair ends as a skipped
    // benchmark instead of a meaningless time.
    if (!acc || acc->Init(context.get(), &param, nullptr, inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("reformat acceleration refused the blobs");
        return;
    }
    for (auto _ : state) {
        acc->Forward(inputs, outputs);
        benchmark::ClobberMemory();
    }
    // Counts 64 * 56 * 56 * 4 = 802,816 bytes per iteration even when one side is int8. 64 is a
    // multiple of four, so packing the channels in fours adds no padding to this figure.
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * 56 * 56 * sizeof(float));
}

void BM_ArmReformatUnpackFloat(benchmark::State& state) {
    RunReformat(state, krni::DATA_TYPE_FLOAT, krni::DATA_FORMAT_NC4HW4, krni::DATA_TYPE_FLOAT, krni::DATA_FORMAT_NCHW);
}
BENCHMARK(BM_ArmReformatUnpackFloat);

void BM_ArmReformatPackFloat(benchmark::State& state) {
    RunReformat(state, krni::DATA_TYPE_FLOAT, krni::DATA_FORMAT_NCHW, krni::DATA_TYPE_FLOAT, krni::DATA_FORMAT_NC4HW4);
}
BENCHMARK(BM_ArmReformatPackFloat);

void BM_ArmReformatQuantize(benchmark::State& state) {
    RunReformat(state, krni::DATA_TYPE_FLOAT, krni::DATA_FORMAT_NC4HW4, krni::DATA_TYPE_INT8, krni::DATA_FORMAT_NHWC4);
}
BENCHMARK(BM_ArmReformatQuantize);

void BM_ArmReformatDequantize(benchmark::State& state) {
    RunReformat(state, krni::DATA_TYPE_INT8, krni::DATA_FORMAT_NHWC4, krni::DATA_TYPE_FLOAT, krni::DATA_FORMAT_NC4HW4);
}
BENCHMARK(BM_ArmReformatDequantize);

void BM_ArmReformatMemcpyYardstick(benchmark::State& state) {
    std::vector<float> src(64 * 56 * 56, 1.0f), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * src.size() * sizeof(float));
}
BENCHMARK(BM_ArmReformatMemcpyYardstick);

}  // namespace
