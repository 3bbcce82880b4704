/*
 * Checks and arithmetic for the shape steps of layers with spatial axes, convolution and pooling
 * among them. CheckConvInput and CheckPoolingInput go through CheckSpatialInput for the blobs and
 * the rank, then refuse the layer with the first fault found in its parameter lists.
 * CheckConvWeightCounts and FillPoolingKernels index those lists without testing their lengths, so
 * they must run after the matching check.
 */
#include "krn/layer/spatial_layer_utils.h"

#include <cmath>
#include <limits>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Only the first `count` entries are judged; whatever a longer list holds after them is ignored.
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

// 7 over 2 gives 3, or 4 with round_up; rounding down goes towards minus infinity, so -1 over 2
// gives -1. The denominator must not be 0, as an infinite quotient has no int64 value.
int64_t RoundQuotient(int64_t numerator, int64_t denominator, bool round_up) {
    // Operands of 64-bit shape arithmetic stay far below 2^63 as floats.
    const float quotient = static_cast<float>(numerator) / static_cast<float>(denominator);
    return static_cast<int64_t>(round_up ? std::ceil(quotient) : std::floor(quotient));
}

// Meant for values computed in 64 bits, before they are narrowed to int dims. An empty list fits.
bool FitsInt(std::initializer_list<int64_t> values) {
    for (int64_t value : values) {
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            return false;
        }
    }
    return true;
}

// `quiet` drops the log line only; the caller gets the same status either way.
Status RefuseShape(const char* message, bool quiet) {
    if (!quiet) {
        LOGE("%s\n", message);
    }
    return Status(KRNERR_PARAM_ERR, message);
}

const char kParamNil[] = "Error: param is nil";

Status CheckSpatialInput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, size_t min_rank,
                         const char* layer_class, const std::string& layer_name, bool quiet) {
    RETURN_ON_NEQ(CheckShapeBlobs(inputs, outputs), KRN_OK);
    if (inputs[0]->GetBlobDesc().dims.size() < min_rank) {
        return RefuseNamingLayer(layer_class, layer_name, "input has too few dims", quiet);
    }
    return Status();
}

// Two dims come before the spatial axes, so two axes need an input of rank 4 or more, and at least
// 4 pads, two per axis. The tests run in order and the first fault is the one reported.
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
    return fault ? RefuseNamingLayer(layer_class, layer_name, fault, quiet) : Status();
}

Status CheckConvWeightCounts(const ConvLayerParam& param, const LayerResource* resource, int input_channels,
                             size_t axes, bool transposed, const char* layer_class, const std::string& layer_name,
                             bool quiet) {
    const auto* weights = dynamic_cast<const ConvLayerResource*>(resource);
    const int group = param.group;
    // With no filter bytes, or a group that does not divide both channel counts, there is no count
    // to compare and the check passes. The group is tested before the remainders, which would
    // otherwise divide by 0.
    if (!weights || weights->filter_handle.GetBytesSize() == 0 || group < 1 || input_channels % group != 0 ||
        param.output_channel % group != 0) {
        return Status();
    }
    // Past INT_MAX the product stops at kCountOverflow, which no buffer holds.
    int64_t expected = transposed ? DimsVectorUtils::CheckedProduct({input_channels, param.output_channel / group})
                                  : DimsVectorUtils::CheckedProduct({param.output_channel, input_channels / group});
    for (size_t i = 0; i < axes; ++i) {
        expected = DimsVectorUtils::CheckedProduct({expected, param.kernels[i]});
    }
    const int64_t filter = weights->filter_handle.GetDataCount();
    if (filter != expected) {
        if (!quiet) {
            LOGE("Error: %s %s: the filter holds %lld values where its shape needs %lld\n", layer_class,
                 layer_name.c_str(), static_cast<long long>(filter), static_cast<long long>(expected));
        }
        return Status(KRNERR_PARAM_ERR, "convolution filter count does not match its shape");
    }
    const int64_t bias = weights->bias_handle.GetDataCount();
    // A bias buffer without bytes passes even when the record asks for a bias; one with data needs
    // a value per output channel.
    if (param.has_bias != 0 && weights->bias_handle.GetBytesSize() > 0 && bias != param.output_channel) {
        if (!quiet) {
            LOGE("Error: %s %s: the bias holds %lld values for %d outputs\n", layer_class, layer_name.c_str(),
                 static_cast<long long>(bias), param.output_channel);
        }
        return Status(KRNERR_PARAM_ERR, "convolution bias count does not match its outputs");
    }
    return Status();
}

Status CheckPoolingInput(const PoolingLayerParam& param, const std::vector<Blob*>& inputs,
                         const std::vector<Blob*>& outputs, size_t axes, const char* layer_class,
                         const std::string& layer_name, bool quiet) {
    RETURN_ON_NEQ(CheckSpatialInput(inputs, outputs, 2 + axes, layer_class, layer_name, quiet), KRN_OK);
    const int rank = static_cast<int>(inputs[0]->GetBlobDesc().dims.size());
    const char* fault = nullptr;
    // The output holds the batch, the channels and the pooled axes: dims
    // past them would be dropped.
    if (rank != static_cast<int>(2 + axes)) {
        fault = "the input has more dims than the batch, the channels and the axes it pools";
    } else if (param.kernels_declared.size() < axes) {
        fault = "too few kernels";
    } else if (!HasAtLeast(param.strides, axes, 1)) {
        fault = "too few strides or a stride below 1";
    } else if (param.kernel_dim_indices.size() < axes) {
        fault = "too few kernel dim indices";
    } else if (param.pads.size() < 2 * axes) {
        fault = "too few pads";
    }
    // An index of -1 is allowed because FillPoolingKernels takes it as none given; others must
    // name an input dim. The loop is skipped once a fault is set, as the index list may then be
    // too short to read.
    for (size_t i = 0; !fault && i < axes; ++i) {
        const int index = param.kernel_dim_indices[i];
        if (index < -1 || index >= rank) {
            fault = "kernel dim index outside the input";
        }
    }
    return fault ? RefuseNamingLayer(layer_class, layer_name, fault, quiet) : Status();
}

// Kernels are worked out afresh from kernels_declared, which is not modified, so after a reshape a
// kernel that spans an axis follows the new dims instead of keeping the old extent.
void FillPoolingKernels(PoolingLayerParam& param, const DimsVector& input_dims, size_t axes) {
    if (param.kernels.size() < axes) {
        param.kernels.resize(axes, 0);
    }
    for (size_t i = 0; i < axes; ++i) {
        int kernel = param.kernels_declared[i];
        // A declared 0 means the whole axis. Kernels run innermost first while dims run outermost
        // first: with two axes, entry 0 reads dim 3 and entry 1 reads dim 2.
        if (kernel == 0) {
            kernel = input_dims[1 + axes - i];
        }
        // A given dim index wins over the declared kernel, even a nonzero one.
        if (param.kernel_dim_indices[i] != -1) {
            kernel = input_dims[param.kernel_dim_indices[i]];
        }
        param.kernels[i] = kernel;
    }
}

// Null outputs are skipped; the others all receive the same dims.
void SetEveryOutputDims(const std::vector<Blob*>& outputs, const DimsVector& dims) {
    for (Blob* blob : outputs) {
        if (blob) {
            blob->GetBlobDesc().dims = dims;
        }
    }
}

}  // namespace krni
