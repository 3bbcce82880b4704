#include "krn/layer/spatial_layer_utils.h"

#include <cmath>
#include <limits>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

namespace {

bool HasAtLeast(const std::vector<int>& list, size_t count, int min_value) {
    if (list.size() < count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (list[i] < min_value) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char kSizeOutOfRange[] = "a size outside the int range";

int64_t RoundQuotient(int64_t numerator, int64_t denominator, bool round_up) {
    // Operands of 64-bit shape arithmetic stay far below 2^63 as floats.
    const float quotient = static_cast<float>(numerator) / static_cast<float>(denominator);
    return static_cast<int64_t>(round_up ? std::ceil(quotient) : std::floor(quotient));
}

bool FitsInt(std::initializer_list<int64_t> values) {
    for (int64_t value : values) {
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            return false;
        }
    }
    return true;
}

Status RefuseShape(const char* message, bool quiet) {
    if (!quiet) {
        LOGE("%s\n", message);
    }
    return Status(KRNERR_PARAM_ERR, message);
}

const char kParamNil[] = "Error: param is nil";

Status RefuseSpatialInput(const char* layer_class, const std::string& layer_name, const char* reason, bool quiet) {
    if (!quiet) {
        LOGE("Error: %s %s: %s\n", layer_class, layer_name.c_str(), reason);
    }
    // The status travels to callers that never see the log: it names the layer too.
    return Status(KRNERR_PARAM_ERR, std::string(layer_class) + " " + layer_name + ": " + reason);
}

Status CheckSpatialInput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, size_t min_rank,
                         const char* layer_class, const std::string& layer_name, bool quiet) {
    RETURN_ON_NEQ(CheckShapeBlobs(inputs, outputs), KRN_OK);
    if (inputs[0]->GetBlobDesc().dims.size() < min_rank) {
        return RefuseSpatialInput(layer_class, layer_name, "input has too few dims", quiet);
    }
    return Status();
}

Status CheckConvInput(const ConvLayerParam& param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                      size_t axes, const char* layer_class, const std::string& layer_name, bool quiet) {
    RETURN_ON_NEQ(CheckSpatialInput(inputs, outputs, 2 + axes, layer_class, layer_name, quiet), KRN_OK);
    const char* fault = nullptr;
    if (param.kernels.size() < axes) {
        fault = "too few kernels";
    } else if (!HasAtLeast(param.strides, axes, 1)) {
        fault = "too few strides or a stride below 1";
    } else if (!HasAtLeast(param.dilations, axes, 1)) {
        fault = "too few dilations or a dilation below 1";
    } else if (param.pads.size() < 2 * axes) {
        fault = "too few pads";
    }
    return fault ? RefuseSpatialInput(layer_class, layer_name, fault, quiet) : Status();
}

Status CheckPoolingInput(const PoolingLayerParam& param, const std::vector<Blob*>& inputs,
                         const std::vector<Blob*>& outputs, size_t axes, const char* layer_class,
                         const std::string& layer_name, bool quiet) {
    RETURN_ON_NEQ(CheckSpatialInput(inputs, outputs, 2 + axes, layer_class, layer_name, quiet), KRN_OK);
    const int rank = static_cast<int>(inputs[0]->GetBlobDesc().dims.size());
    const char* fault = nullptr;
    if (param.kernels_declared.size() < axes) {
        fault = "too few kernels";
    } else if (!HasAtLeast(param.strides, axes, 1)) {
        fault = "too few strides or a stride below 1";
    } else if (param.kernel_dim_indices.size() < axes) {
        fault = "too few kernel dim indices";
    } else if (param.pads.size() < 2 * axes) {
        fault = "too few pads";
    }
    for (size_t i = 0; !fault && i < axes; ++i) {
        const int index = param.kernel_dim_indices[i];
        if (index < -1 || index >= rank) {
            fault = "kernel dim index outside the input";
        }
    }
    return fault ? RefuseSpatialInput(layer_class, layer_name, fault, quiet) : Status();
}

void FillPoolingKernels(PoolingLayerParam& param, const DimsVector& input_dims, size_t axes) {
    if (param.kernels.size() < axes) {
        param.kernels.resize(axes, 0);
    }
    for (size_t i = 0; i < axes; ++i) {
        int kernel = param.kernels_declared[i];
        if (kernel == 0) {
            kernel = input_dims[1 + axes - i];
        }
        if (param.kernel_dim_indices[i] != -1) {
            kernel = input_dims[param.kernel_dim_indices[i]];
        }
        param.kernels[i] = kernel;
    }
}

void SetEveryOutputDims(const std::vector<Blob*>& outputs, const DimsVector& dims) {
    for (Blob* blob : outputs) {
        if (blob) {
            blob->GetBlobDesc().dims = dims;
        }
    }
}

}  // namespace krni
