#include "spy_layer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "krn/device/cpu/cpu_device.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace nimbo_test {

namespace {

size_t ByteSize(krni::Blob* blob) {
    const int count = krni::DimsVectorUtils::Count(blob->GetBlobDesc().dims);
    return count > 0 ? static_cast<size_t>(count) * krni::DataTypeUtils::GetBytesSize(blob->GetBlobDesc().data_type)
                     : 0;
}

char* DataOf(krni::Blob* blob) {
    krni::BlobHandle handle = blob->GetHandle();
    return handle.base ? static_cast<char*>(handle.base) + handle.bytes_offset : nullptr;
}

}  // namespace

std::vector<std::string>& SpyCalls() {
    static std::vector<std::string> calls;
    return calls;
}

krni::Status SpyLayerAcc::Init(krni::Context* context, krni::LayerParam* param, krni::LayerResource* resource,
                               const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("Init");
    return krni::CpuLayerAcc::Init(context, param, resource, inputs, outputs);
}

krni::Status SpyLayerAcc::Reshape(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("Reshape");
    return krni::Status();
}

krni::Status SpyLayerAcc::Forward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("Forward");
    if (!inputs.empty() && !outputs.empty() && DataOf(inputs[0]) && DataOf(outputs[0])) {
        std::memcpy(DataOf(outputs[0]), DataOf(inputs[0]), std::min(ByteSize(inputs[0]), ByteSize(outputs[0])));
    }
    return krni::Status();
}

krni::Status SpyLayerAcc::BeforeForward(const std::vector<krni::Blob*>& inputs,
                                        const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("BeforeForward");
    return krni::CpuLayerAcc::BeforeForward(inputs, outputs);
}

krni::Status SpyLayerAcc::AllocateRuntimeOutputBlob(const std::vector<krni::Blob*>& inputs,
                                                    const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("AllocateRuntimeOutputBlob");
    return krni::CpuLayerAcc::AllocateRuntimeOutputBlob(inputs, outputs);
}

krni::Status SpyLayerAcc::AfterForward(const std::vector<krni::Blob*>& inputs,
                                       const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("AfterForward");
    return krni::CpuLayerAcc::AfterForward(inputs, outputs);
}

krni::Status SpyLayerAcc::ReloadConstantBlobs(const std::vector<krni::Blob*>& inputs, bool flag) {
    SpyCalls().push_back(flag ? "ReloadConstantBlobs(true)" : "ReloadConstantBlobs(false)");
    return krni::CpuLayerAcc::ReloadConstantBlobs(inputs, flag);
}

SpyLayer::SpyLayer() : krni::BaseLayer(kSpyLayerType) {}

krni::Status SpyLayer::InferOutputShape(bool ignore_error) {
    SpyCalls().push_back(ignore_error ? "InferOutputShape(true)" : "InferOutputShape(false)");
    krni::Status status = krni::BaseLayer::InferOutputShape(ignore_error);
    if (!input_blobs_.empty() && !output_blobs_.empty()) {
        output_blobs_[0]->GetBlobDesc().dims = input_blobs_[0]->GetBlobDesc().dims;
    }
    return status;
}

void RegisterSpyLayer() {
    static std::once_flag once;
    std::call_once(once, [] {
        krni::TypeLayerRegister<krni::TypeLayerCreator<SpyLayer>> layer_register(kSpyLayerType);
        krni::CpuTypeLayerAccRegister<krni::TypeLayerAccCreator<SpyLayerAcc>> acc_register(kSpyLayerType);
    });
}

krni::AbstractDevice* FakeHostDevice() {
    krni::TypeDeviceRegister<krni::CpuDevice> device_register(kFakeHostDeviceType);
    return krni::GetDevice(kFakeHostDeviceType);
}

}  // namespace nimbo_test
