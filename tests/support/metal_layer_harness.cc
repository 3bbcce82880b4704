/*
 * Runs a layer on Metal buffers whose contents the host can reach, so tests fill inputs and read
 * outputs as NCHW floats. AddInput and SetInputDims size a buffer from the blob's descriptor, bind
 * it and pack the values. Forward then runs the layer between the context's hooks, and
 * MetalBlobValues unpacks the result. The blob helpers find the bytes through one lookup of the
 * handle, which gives null when no buffer is bound. Buffers come from NewBuffer and stay in a list
 * until the harness is destroyed, even after a blob has moved on to another one.
 */
#include "metal_layer_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "arm_layer_harness.h"
#include "krn/core/abstract_device.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/device/metal/metal_context.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/half.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"

namespace nimbo_test {

namespace {

// The bytes the Metal device gives the blob (its whole NC4HW4 quads).
size_t MetalBlobBytes(krni::Blob* blob) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_METAL);
    if (!device) {
        return 0;
    }
    krni::BlobMemorySizeInfo info = device->Calculate(blob->GetBlobDesc());
    const int64_t bytes = krni::GetBlobMemoryBytesSize(info);
    // A zero or negative size becomes 0, because casting a negative count to size_t would wrap to
    // a huge allocation.
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

// Where the blob's data starts in its buffer's contents; null without one.
char* MetalBlobData(krni::Blob* blob) {
    // The pointer owns nothing: the local shared_ptr is gone at return, so the buffer must be kept
    // alive elsewhere while the pointer is used.
    const krni::BlobHandle handle = blob->GetHandle();
    std::shared_ptr<MTLBuffer> buffer = mtl_standin::Bridge<MTLBuffer>(handle.base);
    if (!buffer || !buffer->contents() || handle.bytes_offset > buffer->length()) {
        return nullptr;
    }
    return static_cast<char*>(buffer->contents()) + handle.bytes_offset;
}

// The first layout the Metal device registers for the type, as a network's
// layout pass would give the blobs; NC4HW4 when it registers none.
krni::DataFormat MetalDefaultFormat(krni::LayerType type) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_METAL);
    std::shared_ptr<krni::ImplementedLayout> layout = device ? device->GetImplementedLayout(type) : nullptr;
    return layout && !layout->layouts.empty() ? layout->layouts[0] : krni::DATA_FORMAT_NC4HW4;
}

// Calls visit with each half lane past the channel count of the NC4HW4 blob.
template <typename Visit>
void ForEachPaddingLane(krni::Blob* blob, Visit&& visit) {
    // The blob must be half and NC4HW4, since lanes are addressed as 2-byte values, four to a
    // quad.
    const krni::BlobDesc& desc = blob->GetBlobDesc();
    char* data = MetalBlobData(blob);
    const int64_t batch = krni::DimsFunctionUtils::GetDim(desc.dims, 0);
    const int64_t channels = krni::DimsFunctionUtils::GetDim(desc.dims, 1);
    const int64_t plane = krni::DimsFunctionUtils::GetDimProduct(desc.dims, 2);
    // Channels round up to whole quads: 6 channels take 2 slices, and lanes 2 and 3 of the second
    // are padding.
    const int64_t slices = (channels + 3) / 4;
    // Each position of a slice takes 8 bytes (4 lanes of 2), so dims 2x6x1x3 need 2 * 2 * 3 * 8 =
    // 96. A smaller buffer is left alone, as the loops would run past its end.
    if (!data || channels % 4 == 0 || MetalBlobBytes(blob) < static_cast<size_t>(batch * slices * plane * 8)) {
        return;
    }
    for (int64_t n = 0; n < batch; ++n) {
        for (int64_t i = 0; i < plane; ++i) {
            for (int64_t lane = channels % 4; lane < 4; ++lane) {
                // Only the last slice of a batch item has padding, hence slices - 1. For 2x6x1x3
                // with n = 1, i = 2 and lane = 2, the quad is (1 * 2 + 1) * 3 + 2 = 11, the lane
                // index 11 * 4 + 2 = 46 and the byte offset 92 of 96.
                visit(reinterpret_cast<uint16_t*>(data + (((n * slices + slices - 1) * plane + i) * 4 + lane) * 2));
            }
        }
    }
}

}  // namespace

// Goes to half bits and back, so the result is a float that a half holds exactly. Halves between
// 2048 and 4096 are 2 apart, so 2049 is a tie and becomes 2048, while 2051 becomes 2052.
float HalfRounded(float value) {
    return half_float::half::HalfBitsToFloat(half_float::half::FloatToHalfBitsNearestEven(value));
}

std::vector<float> MetalBlobValues(krni::Blob* blob) {
    return ReadLayoutValues(MetalBlobData(blob), blob->GetBlobDesc());
}

void FillMetalBlob(krni::Blob* blob, const std::vector<float>& values) {
    // Rounding works on a copy and comes before packing, so the values handed to WriteLayoutValues
    // already fit a half and the rounding mode is settled here.
    std::vector<float> stored = values;
    if (blob->GetBlobDesc().data_type == krni::DATA_TYPE_HALF) {
        for (float& value : stored) {
            value = HalfRounded(value);
        }
    }
    WriteLayoutValues(MetalBlobData(blob), blob->GetBlobDesc(), stored);
}

std::vector<float> MetalPaddingLanes(krni::Blob* blob) {
    std::vector<float> lanes;
    ForEachPaddingLane(blob, [&](uint16_t* bits) { lanes.push_back(half_float::half::HalfBitsToFloat(*bits)); });
    return lanes;
}

void SetMetalPaddingLanes(krni::Blob* blob, float value) {
    const uint16_t stored = half_float::half::FloatToHalfBitsNearestEven(value);
    ForEachPaddingLane(blob, [&](uint16_t* bits) { *bits = stored; });
}

float MetalWordFloat(int32_t word) {
    float value = 0.0f;
    // Copies the bit pattern and converts nothing: the word 0x3f800000 gives 1.0, not its integer
    // value.
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

std::vector<float> MetalBindingHalves(const mtl_standin::Binding& binding) {
    const std::vector<unsigned char> data = binding.Data();
    // Integer division drops an odd last byte: 7 bytes give 3 values.
    std::vector<float> values(data.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        uint16_t bits;
        std::memcpy(&bits, data.data() + 2 * i, sizeof(bits));
        values[i] = half_float::half::HalfBitsToFloat(bits);
    }
    return values;
}

MTLSize DispatchGrid(const mtl_standin::Dispatch& dispatch) {
    // Counts whole groups: 3 groups of 4 threads give a width of 12, even when fewer threads had
    // work.
    return MTLSizeMake(dispatch.groups.width * dispatch.group_size.width,
                       dispatch.groups.height * dispatch.group_size.height,
                       dispatch.groups.depth * dispatch.group_size.depth);
}

MetalLayerHarness::MetalLayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param,
                                     std::shared_ptr<krni::LayerResource> resource)
    : LayerHarness(type, std::move(param), std::move(resource)), default_format_(MetalDefaultFormat(type)) {
    device = krni::GetDevice(krni::DEVICE_METAL);
    library_path = {NIMBO_METAL_LIBRARY};
}

MetalLayerHarness::~MetalLayerHarness() {
    for (void* handle : handles_) {
        mtl_standin::BridgingRelease(handle);
    }
}

void* MetalLayerHarness::NewBuffer(size_t bytes) {
    void* handle = nullptr;
    krni::BlobMemorySizeInfo info;
    info.data_type = krni::DATA_TYPE_INT8;
    // The buffer is described as a one-dimensional int8 blob, so its element count is its byte
    // count. The count must fit an int.
    info.dims = {static_cast<int>(bytes)};
    if (device && device->Allocate(&handle, info) == krni::KRN_OK && handle) {
        handles_.push_back(handle);
    }
    return handle;
}

krni::Blob* MetalLayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                        const std::vector<float>& values, const std::string& name) {
    return AddInput(dims, data_type, values, name, default_format_);
}

krni::Blob* MetalLayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                        const std::vector<float>& values, const std::string& name,
                                        krni::DataFormat format) {
    // The qualified call makes a plain blob with its name and place in the input list. It gets no
    // values, since they are packed into the Metal buffer below.
    krni::Blob* blob = LayerHarness::AddInput(dims, data_type, {}, name);
    krni::BlobDesc& desc = blob->GetBlobDesc();
    desc.device_type = krni::DEVICE_METAL;
    // Type and layout must be final before MetalBlobBytes runs, because the size is computed from
    // them.
    desc.data_type = data_type == krni::DATA_TYPE_FLOAT ? krni::DATA_TYPE_HALF : data_type;
    desc.data_format = format;
    krni::BlobHandle handle;
    handle.base = NewBuffer(MetalBlobBytes(blob));
    blob->SetHandle(handle);
    FillMetalBlob(blob, values);
    return blob;
}

void MetalLayerHarness::SetInputDims(size_t i, const krni::DimsVector& dims, const std::vector<float>& values) {
    krni::Blob* blob = input(i);
    blob->GetBlobDesc().dims = dims;
    krni::BlobHandle handle;
    // The blob keeps its type and layout, and only the dims decide the new size. The former buffer
    // stays in handles_ until the destructor releases it.
    handle.base = NewBuffer(MetalBlobBytes(blob));
    blob->SetHandle(handle);
    FillMetalBlob(blob, values);
}

size_t MetalLayerHarness::OutputBytes(krni::Blob* blob) {
    return MetalBlobBytes(blob);
}

void MetalLayerHarness::AllocateOutput(krni::Blob* blob) {
    // The output's type and layout must already be set, as the size follows from them; only the
    // device type is set here.
    blob->GetBlobDesc().device_type = krni::DEVICE_METAL;
    krni::BlobHandle handle;
    handle.base = NewBuffer(MetalBlobBytes(blob));
    blob->SetHandle(handle);
}

krni::Status MetalLayerHarness::Forward() {
    krni::Context* metal = context();
    if (!metal) {
        return LayerHarness::Forward();
    }
    krni::Status first = metal->OnInstanceForwardBegin();
    // A braced list is evaluated left to right and in full before the loop body starts, so a
    // failing Forward is still followed by the end hook and Synchronize. The loop then only picks
    // a status: if Forward and the end hook both fail, Forward's is returned.
    for (krni::Status status : {LayerHarness::Forward(), metal->OnInstanceForwardEnd(), metal->Synchronize()}) {
        if (first == krni::KRN_OK) {
            first = status;
        }
    }
    return first;
}

std::vector<mtl_standin::Dispatch> MetalLayerHarness::RecordForward(krni::Status* status) {
    // The recorder has to exist before Forward encodes anything, and its dispatches are taken
    // before it goes out of scope.
    mtl_standin::ScopedRecorder recorder;
    *status = Forward();
    return recorder.dispatches();
}

std::shared_ptr<KRNMMetalContextImpl> MetalLayerHarness::context_object() {
    // The cast gives null both for a null context and for one that is not a MetalContext.
    auto* metal = dynamic_cast<krni::MetalContext*>(context());
    return metal ? metal->getMetalContextImpl() : nullptr;
}

MetalDispatchProbe::MetalDispatchProbe(krni::LayerType type, std::shared_ptr<krni::LayerParam> param,
                                       std::shared_ptr<krni::LayerResource> resource)
    : harness(type, std::move(param), std::move(resource)) {
    // The settings member is declared before the harness, so it is built first and outlives it.
    // The width is in place before a caller can run Init or Reshape, where an acceleration may
    // derive its group sizes.
    settings.SetThreadExecutionWidth(1);
}

std::vector<mtl_standin::Dispatch> MetalDispatchProbe::Run() {
    krni::Status status;
    std::vector<mtl_standin::Dispatch> dispatches = harness.RecordForward(&status);
    // A failed expectation does not stop the test, so the dispatches recorded up to then are still
    // returned.
    EXPECT_EQ(status, krni::KRN_OK) << status.message();
    return dispatches;
}

}  // namespace nimbo_test
