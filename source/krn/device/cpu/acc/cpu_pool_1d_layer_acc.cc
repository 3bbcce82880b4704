#include "krn/device/cpu/acc/cpu_pool_1d_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_pool_layer_acc.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"

namespace krni {

Status CpuPool1DLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The folding run may hold dims that only its forward learns.
    if (runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    PoolingLayerParam* param = nullptr;
    return CheckPoolRecord(param_, inputs, outputs, 1, "CpuPool1DLayerAcc", &param);
}

Status CpuPool1DLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    PoolingLayerParam* param = nullptr;
    RETURN_ON_NEQ(CheckPoolRecord(param_, inputs, outputs, 1, "CpuPool1DLayerAcc", &param), KRN_OK);
    // The length runs along the height of a plane one element wide.
    DimsVector in_dims  = inputs[0]->GetBlobDesc().dims;
    DimsVector out_dims = outputs[0]->GetBlobDesc().dims;
    in_dims.push_back(1);
    out_dims.push_back(1);
    return RunPooling(*param, inputs[0], outputs[0], in_dims, out_dims, param->strides[0], 1, param->kernels[0], 1,
                      param->pads[0], 0);
}

REGISTER_CPU_ACC(CpuPool1DLayerAcc, LAYER_POOLING_1D);

}  // namespace krni
