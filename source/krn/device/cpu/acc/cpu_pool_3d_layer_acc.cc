/*
 * Pools over depth, height and width with the reference 3-D kernel. CheckPool3D adds a layout test
 * in front of the checks shared with the other pooling layers, and both Reshape and Forward go
 * through it. Forward then only picks the kernel instance for the data type and reorders the
 * record's lists into the kernel's argument order.
 */
#include "krn/device/cpu/acc/cpu_pool_3d_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_pool_layer_acc.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// CheckPoolRecord for NCDHW blobs.
Status CheckPool3D(LayerParam* layer_param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                   PoolingLayerParam** param) {
    *param = nullptr;
    // CheckPoolRecord repeats this cast; doing it here first reports a wrong record ahead of a
    // wrong layout.
    if (!dynamic_cast<PoolingLayerParam*>(layer_param)) {
        return Status(KRNERR_MODEL_ERR, "Error: PoolingLayerParam is nil");
    }
    // Missing blobs are reported as a layout failure too, and the test for them must precede the
    // reads of inputs[0] and outputs[0].
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().data_format != DATA_FORMAT_NCDHW ||
        outputs[0]->GetBlobDesc().data_format != DATA_FORMAT_NCDHW) {
        LOGE("Error: Pool3D layer only support NCDHW data format\n");
        return Status(KRNERR_LAYER_ERR, "Error: Pool3D layer only support NCDHW data format");
    }
    return CheckPoolRecord(layer_param, inputs, outputs, 3, "CpuPool3DLayerAcc", param);
}

}  // namespace

Status CpuPool3DLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The folding run may hold dims that only its forward learns.
    if (runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    PoolingLayerParam* param = nullptr;
    return CheckPool3D(param_, inputs, outputs, &param);
}

Status CpuPool3DLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    PoolingLayerParam* param = nullptr;
    // Checked again because Reshape lets other runtime modes pass unchecked.
    RETURN_ON_NEQ(CheckPool3D(param_, inputs, outputs, &param), KRN_OK);
    const DataType data_type   = outputs[0]->GetBlobDesc().data_type;
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const std::vector<int>& s  = param->strides;
    const std::vector<int>& k  = param->kernels;
    const std::vector<int>& p  = param->pads;
    if (data_type == DATA_TYPE_FLOAT) {
        // Entry 0 of each list belongs to the innermost axis, as in the 2-D layer, so the lists
        // are passed back to front. Pads come in pairs per axis: p[4], p[2] and p[0] are the begin
        // pads, while the end pads are not passed and the output extents come from out_dims.
        NaivePooling3D<float, float>(BlobData<float>(inputs[0]), BlobData<float>(outputs[0]), in_dims, out_dims, s[2],
                                     s[1], s[0], k[2], k[1], k[0], p[4], p[2], p[0], param->pool_type);
    } else if (data_type == DATA_TYPE_BFP16) {
        NaivePooling3D<bfp16_struct, float>(BlobData<bfp16_struct>(inputs[0]), BlobData<bfp16_struct>(outputs[0]),
                                            in_dims, out_dims, s[2], s[1], s[0], k[2], k[1], k[0], p[4], p[2], p[0],
                                            param->pool_type);
    } else {
        // Only int8 can arrive here, since CheckPoolShapes refuses types other than float,
        // bfloat16 and int8. Sums are kept in int, which int8_t could not hold.
        NaivePooling3D<int8_t, int>(BlobData<int8_t>(inputs[0]), BlobData<int8_t>(outputs[0]), in_dims, out_dims,
                                    s[2], s[1], s[0], k[2], k[1], k[0], p[4], p[2], p[0], param->pool_type);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuPool3DLayerAcc, LAYER_POOLING_3D);

}  // namespace krni
