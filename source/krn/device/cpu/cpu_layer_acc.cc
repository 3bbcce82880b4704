#include "krn/device/cpu/cpu_layer_acc.h"

#include "krn/core/macro.h"

namespace krni {

CpuLayerAcc::~CpuLayerAcc() = default;

Status CpuLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                         const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    param_ = param;
    resource_ = resource;
    RETURN_ON_NEQ(AbstractLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(ReloadConstantBlobs(inputs, false), KRN_OK);
    return Reshape(inputs, outputs);
}

Status CpuLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool only_reload_shape_differ_blob) {
    return Status();
}

std::vector<DataFormat> CpuLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    if (dims_size < 0) {
        return {};
    }
    return {dims_size == 5 ? DATA_FORMAT_NCDHW : DATA_FORMAT_NCHW};
}

}  // namespace krni
