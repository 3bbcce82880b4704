/*
 * Brings a CPU acceleration to a usable state and binds its constant inputs. Init runs the base
 * initialisation, then loads constants, then calls Reshape, so an override can already rely on the
 * constant blobs; the first failing step ends the sequence.
 */
#include "krn/device/cpu/cpu_layer_acc.h"

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/utils/blob_transfer_utils.h"

namespace krni {

CpuLayerAcc::~CpuLayerAcc() = default;

Status CpuLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                         const std::vector<Blob*>& outputs) {
    // Stored first, so an override reached from the base Init already sees them.
    param_ = param;
    resource_ = resource;
    RETURN_ON_NEQ(AbstractLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(ReloadConstantBlobs(inputs, false), KRN_OK);
    return Reshape(inputs, outputs);
}

Status CpuLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool only_reload_shape_differ_blob) {
    if (!constant_resource_) {
        return Status();
    }
    // Built on a copy: a failure leaves the acc's constant blobs as they were.
    auto const_blobs = constant_blob_map_;
    for (Blob* blob : inputs) {
        const std::string& name = blob->GetBlobDesc().name;
        auto constant = constant_resource_->find(name);
        if (constant == constant_resource_->end()) {
            continue;
        }
        if (only_reload_shape_differ_blob && constant_resource_flag_ &&
            constant_resource_flag_->find(name) == constant_resource_flag_->end()) {
            continue;
        }
        // A first load gets a null pointer here; a reload passes the earlier blob to
        // RawBuffer2Blob.
        std::shared_ptr<Blob> const_blob = const_blobs[name];
        RETURN_ON_NEQ(RawBuffer2Blob(constant->second.get(), const_blob), KRN_OK);
        const_blob->SetFlag(DATA_FLAG_CHANGE_NEVER);
        const_blobs[name] = const_blob;
        blob->SetHandle(const_blob->GetHandle());
    }
    // The member map keeps the blobs alive after the local copy is gone.
    constant_blob_map_ = const_blobs;
    return Status();
}

std::vector<DataFormat> CpuLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    // A negative rank gets an empty list, meaning no format.
    if (dims_size < 0) {
        return {};
    }
    return {dims_size == 5 ? DATA_FORMAT_NCDHW : DATA_FORMAT_NCHW};
}

}  // namespace krni
