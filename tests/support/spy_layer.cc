/*
 * Provides a layer and a CPU accelerator that write their calls, in order, to one process-wide
 * log. The layer logs shape inference and the accelerator logs the later stages, so a test can
 * compare the whole sequence as a list of strings. Entries are added before the base class is
 * called, so a call whose base fails is still logged. RegisterSpyLayer must run before a network
 * can create either by type.
 */
#include "spy_layer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "blob_factory.h"
#include "krn/device/cpu/cpu_device.h"
#include "krn/layer/layer_creator.h"

namespace nimbo_test {

// One vector for the whole process, built on first use. It is returned by reference, so callers
// clear or append to it directly, and it has no lock of its own.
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
    // Succeeds without calling the base: Forward reads the blob sizes on each run, so there is
    // nothing to prepare here.
    return krni::Status();
}

krni::Status SpyLayerAcc::Forward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) {
    SpyCalls().push_back("Forward");
    // Missing blobs or null data skip the copy but still give success, so the log entry alone does
    // not prove that data moved.
    if (!inputs.empty() && !outputs.empty() && BlobFactory::Data(inputs[0]) && BlobFactory::Data(outputs[0])) {
        // Raw bytes are copied with no type conversion, bounded by the smaller blob: a 16-byte
        // input and an 8-byte output copy 8 bytes, and a larger output keeps its old tail.
        std::memcpy(BlobFactory::Data(outputs[0]), BlobFactory::Data(inputs[0]),
                    std::min(BlobFactory::ByteSize(inputs[0]), BlobFactory::ByteSize(outputs[0])));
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
    // The flag becomes part of the logged text, so a test can tell the two kinds of reload apart.
    SpyCalls().push_back(flag ? "ReloadConstantBlobs(true)" : "ReloadConstantBlobs(false)");
    return krni::CpuLayerAcc::ReloadConstantBlobs(inputs, flag);
}

SpyLayer::SpyLayer() : krni::BaseLayer(kSpyLayerType) {}

krni::Status SpyLayer::InferOutputShape(bool ignore_error) {
    SpyCalls().push_back(ignore_error ? "InferOutputShape(true)" : "InferOutputShape(false)");
    // The base runs first so that the dims written below are the ones that stay. Its status is
    // kept and returned, though the dims are copied whatever it says.
    krni::Status status = krni::BaseLayer::InferOutputShape(ignore_error);
    if (!input_blobs_.empty() && !output_blobs_.empty()) {
        output_blobs_[0]->GetBlobDesc().dims = input_blobs_[0]->GetBlobDesc().dims;
    }
    return status;
}

void RegisterSpyLayer() {
    static std::once_flag once;
    // Later calls return without registering again, and a thread that arrives during the first
    // call waits until it is finished.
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
