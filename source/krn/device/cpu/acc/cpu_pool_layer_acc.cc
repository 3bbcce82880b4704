/*
 * Validates pooling records and runs the 2-D reference kernels, for this layer and for the 1-D and
 * 3-D ones that share the checks. CheckPoolRecord casts the record and passes it to
 * CheckPoolShapes, which vets shapes, window lists and types in that order. RunPooling does no
 * checking of its own and relies on a record accepted beforehand. Reshape uses the checks to
 * refuse early, and Forward repeats them before it touches data.
 */
#include "krn/device/cpu/acc/cpu_pool_layer_acc.h"

#include <climits>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// Tests only the first `count` entries, so longer lists pass. A minimum of INT_MIN leaves just the
// length test.
bool AtLeast(const std::vector<int>& values, int count, int minimum) {
    if (static_cast<int>(values.size()) < count) return false;
    for (int i = 0; i < count; ++i) {
        if (values[i] < minimum) return false;
    }
    return true;
}

}  // namespace

Status CheckPoolShapes(const PoolingLayerParam& param, const std::vector<Blob*>& inputs,
                       const std::vector<Blob*>& outputs, int axes, const char* name) {
    // Each later step is guarded by this flag, so blobs are not read when a list is empty and dims
    // are not indexed before their rank is known.
    bool valid = !inputs.empty() && !outputs.empty();
    if (valid) {
        const DimsVector& in  = inputs[0]->GetBlobDesc().dims;
        const DimsVector& out = outputs[0]->GetBlobDesc().dims;
        const size_t rank     = 2 + axes;
        valid = in.size() == rank && out.size() == rank && in[0] == out[0] && in[1] == out[1];
        // Zero extents are accepted; only negative ones are refused.
        for (size_t i = 0; valid && i < rank; ++i) valid = in[i] >= 0 && out[i] >= 0;
        // Adaptive float pooling derives its windows from the extents alone,
        // but every form reads the lists.
        const bool adaptive = param.is_adaptive != 0 && outputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT;
        // The float condition matches RunPooling: an int8 or bfloat16 record marked adaptive still
        // pools with its kernel and stride, so those must be at least 1.
        const int minimum   = adaptive ? INT_MIN : 1;
        valid = valid && AtLeast(param.kernels, axes, minimum) && AtLeast(param.strides, axes, minimum) &&
                static_cast<int>(param.pads.size()) >= 2 * axes;
    }
    if (!valid) {
        LOGE("Error: PoolingLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: PoolingLayerParam is invalid");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    // Keep this list in step with RunPooling, whose last branch treats whatever is neither float
    // nor bfloat16 as int8.
    if (inputs[0]->GetBlobDesc().data_type != data_type ||
        (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16 && data_type != DATA_TYPE_INT8)) {
        return UnsupportedDataType(name, outputs);
    }
    // Adaptive windows exist for float only; other types pool with the kernel.
    if (data_type == DATA_TYPE_FLOAT && param.is_adaptive != 0 && param.pool_type != 1) {
        LOGE("Error: adaptive pooling supports average only\n");
        return Status(KRNERR_LAYER_ERR, "adaptive pooling supports average only");
    }
    return Status();
}

Status CheckPoolRecord(LayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, int axes,
                       const char* name, PoolingLayerParam** record) {
    *record = nullptr;
    // The pointer handed back is the caller's own param under its derived type, so there is
    // nothing to free.
    auto* pooling = dynamic_cast<PoolingLayerParam*>(param);
    if (!pooling) {
        return Status(KRNERR_MODEL_ERR, "Error: PoolingLayerParam is nil");
    }
    RETURN_ON_NEQ(CheckPoolShapes(*pooling, inputs, outputs, axes, name), KRN_OK);
    *record = pooling;
    return Status();
}

// The dims are separate arguments because they may differ from the blobs' own: the 1-D layer
// passes (N, C, L, 1) for a blob of (N, C, L), with stride 1, kernel 1 and pad 0 across the width.
Status RunPooling(const PoolingLayerParam& param, Blob* input, Blob* output, const DimsVector& in_dims,
                  const DimsVector& out_dims, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y,
                  int pad_x) {
    const DataType data_type = output->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT && param.is_adaptive != 0) {
        NaiveAdaptivePooling<float, float>(BlobData<float>(input), BlobData<float>(output), in_dims, out_dims,
                                           param.pool_type);
    } else if (data_type == DATA_TYPE_FLOAT) {
        NaivePooling<float, float>(BlobData<float>(input), BlobData<float>(output), in_dims, out_dims, stride_y,
                                   stride_x, kernel_y, kernel_x, pad_y, pad_x, param.pool_type);
    } else if (data_type == DATA_TYPE_BFP16) {
        // Elements are bfloat16, but the accumulating type is float.
        NaivePooling<bfp16_struct, float>(BlobData<bfp16_struct>(input), BlobData<bfp16_struct>(output), in_dims,
                                          out_dims, stride_y, stride_x, kernel_y, kernel_x, pad_y, pad_x,
                                          param.pool_type);
    } else {
        NaivePooling<int8_t, int>(BlobData<int8_t>(input), BlobData<int8_t>(output), in_dims, out_dims, stride_y,
                                  stride_x, kernel_y, kernel_x, pad_y, pad_x, param.pool_type);
    }
    return Status();
}

Status CpuPoolLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The folding run may hold dims that only its forward learns.
    if (runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    PoolingLayerParam* param = nullptr;
    return CheckPoolRecord(param_, inputs, outputs, 2, "CpuPoolLayerAcc", &param);
}

Status CpuPoolLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    PoolingLayerParam* param = nullptr;
    RETURN_ON_NEQ(CheckPoolRecord(param_, inputs, outputs, 2, "CpuPoolLayerAcc", &param), KRN_OK);
    const PoolingLayerParam& p = *param;
    // The lists hold x before y: kernels {3, 2} mean 3 wide and 2 high. Pads are pairs per axis,
    // so pads[0] is the begin pad of x and pads[2] that of y; the end pads are not passed on.
    return RunPooling(p, inputs[0], outputs[0], inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims,
                      p.strides[1], p.strides[0], p.kernels[1], p.kernels[0], p.pads[2], p.pads[0]);
}

REGISTER_CPU_ACC(CpuPoolLayerAcc, LAYER_POOLING);

}  // namespace krni
