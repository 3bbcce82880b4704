#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"

#include "krn/core/macro.h"

namespace krni {

namespace {

Status NoCpuAcc(LayerType layer_type) {
    LOGE("cpu adapter acc is null for layer type %d\n", static_cast<int>(layer_type));
    return Status(KRNERR_MODEL_ERR, "cpu adapter acc is null");
}

}  // namespace

MetalCpuAdapterAcc::MetalCpuAdapterAcc(LayerType layer_type) : layer_type_(layer_type) {}

MetalCpuAdapterAcc::~MetalCpuAdapterAcc() = default;

Status MetalCpuAdapterAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return NoCpuAcc(layer_type_);
}

Status MetalCpuAdapterAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return NoCpuAcc(layer_type_);
}

Status MetalCpuAdapterAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return NoCpuAcc(layer_type_);
}

std::vector<DataFormat> MetalCpuAdapterAcc::SupportDataFormat(DataType data_type, int dims_size,
                                                             BlobType blob_type) {
    return {DATA_FORMAT_NC4HW4};
}

}  // namespace krni
