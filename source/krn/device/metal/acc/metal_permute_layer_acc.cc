/*
 * Reorders the axes of a blob with one general Metal kernel that is driven by strides.
 * AllocateBufferParam checks the rank and the orders, computes the input's strides and stores them
 * in output order in the parameter buffer. The kernel name is the same whatever the order, so the
 * record alone tells the kernel which permutation to do. The table of specialised names is
 * consulted by hasKernelFor and has no influence on the name returned.
 */
#include "krn/device/metal/acc/metal_permute_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

// Sizes the local stride array, so the rank is compared with it before anything is indexed.
constexpr int kPermuteRecordDims = 8;

// Filled at load, before the registrars at the foot of this file run.
const std::map<unsigned, std::string> g_permute_kernel_table = {
    {0x123, "permute_copy"},      {0x231, "permute_to_nhwc"}, {0x213, "permute_to_nhcw"},
    {0x312, "permute_to_nwch"},   {0x321, "permute_to_nwhc"}, {0x1230, "permute_to_chwn"},
    {0x3012, "permute_to_wnch"},
};

// Each of 0 .. rank - 1 exactly once.
bool IsPermuteOrder(const std::vector<int>& orders, int rank) {
    if (static_cast<int>(orders.size()) != rank) {
        return false;
    }
    // With the length equal to the rank, no value out of range and none repeated, every axis must
    // occur. For rank 4, {0, 2, 2, 1} fails at the second 2.
    std::vector<bool> seen(static_cast<size_t>(rank), false);
    for (int axis : orders) {
        if (axis < 0 || axis >= rank || seen[static_cast<size_t>(axis)]) {
            return false;
        }
        seen[static_cast<size_t>(axis)] = true;
    }
    return true;
}

}  // namespace

const std::map<unsigned, std::string>& GetPermuteKernelTable() {
    return g_permute_kernel_table;
}

int GetPermuteKernelKey(DataFormat data_format, const std::vector<int>& orders) {
    if (data_format != DATA_FORMAT_NC4HW4 || orders.size() != 4) {
        return 0;
    }
    // Unsigned, so that orders outside 0..15 give some key rather than an overflow.
    const unsigned key = static_cast<unsigned>(orders[0]) * 4096u + static_cast<unsigned>(orders[1]) * 256u +
                         static_cast<unsigned>(orders[2]) * 16u + static_cast<unsigned>(orders[3]);
    return static_cast<int>(key);
}

bool hasKernelFor(Blob* blob, const std::vector<int>& orders) {
    if (!blob) {
        return false;
    }
    // A refused format or order count gives 0, which the table does not list, so the answer is
    // then false.
    const int key = GetPermuteKernelKey(blob->GetBlobDesc().data_format, orders);
    return g_permute_kernel_table.count(static_cast<unsigned>(key)) > 0;
}

std::string GetPermuteKernel(Blob* blob, const std::vector<int>& orders) {
    return "permute_common";
}

MetalPermuteLayerAcc::~MetalPermuteLayerAcc() = default;

Status MetalPermuteLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PermuteLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    const int rank = static_cast<int>(input_dims.size());
    if (rank > kPermuteRecordDims) {
        LOGE("too many dimensions in inputs to permute layer!\n");
        return Status(KRNERR_PARAM_ERR, "too many dimensions in inputs to permute layer!");
    }
    // The record is indexed by the orders.
    const std::vector<int>& orders = param->orders;
    if (!IsPermuteOrder(orders, rank)) {
        LOGE("permute orders not supported!\n");
        return Status(KRNERR_PARAM_ERR, "permute orders not supported!");
    }
    const MetalShape in = GetMetalShape(input_dims);
    const MetalShape out = GetMetalShape(output_dims);
    MetalPermuteParams record = {};
    record.input_slice = in.slice;
    record.input_batch = in.batch;
    record.output_slice = out.slice;
    record.output_batch = out.batch;
    record.dim_count = rank;
    // Input strides in four-lane groups, the channel dim counted in quads.
    int64_t stride[kPermuteRecordDims] = {};
    int64_t step = 1, input_size = 1, output_size = 1;
    // Runs from the innermost axis outwards. Input {1, 6, 4, 5} gives strides 1 for axis 3, 5 for
    // axis 2 and 20 for axis 1; its six channels fill two quads, so axis 0 gets 40.
    for (int i = rank - 1; i >= 0; --i) {
        stride[i] = step;
        record.input_dims[i] = input_dims[i];
        record.output_dims[i] = DimsFunctionUtils::GetDim(output_dims, i);
        // Batch and channels have fields of their own, so the plane sizes multiply only the dims
        // from 2 on.
        if (i >= 2) {
            input_size *= input_dims[i];
            output_size *= record.output_dims[i];
        }
        step *= i == 1 ? MetalSlices(input_dims[1]) : input_dims[i];
    }
    record.input_size = static_cast<int32_t>(input_size);
    record.output_size = static_cast<int32_t>(output_size);
    for (int i = 0; i < rank; ++i) {
        // Moving one step along output axis i moves this far in the input. Orders {0, 2, 3, 1}
        // turn the strides {40, 20, 5, 1} into {40, 5, 1, 20}.
        record.strides[i] = static_cast<int32_t>(stride[orders[i]]);
        // The output axis that walks the input's channels is recorded because its stride counts
        // whole quads, not single channels. For {0, 2, 3, 1} it is 3.
        if (orders[i] == 1) {
            record.channel_axis = i;
        }
        if (i == 1) {
            // This is the output's channel count expressed through the input: 4 for input {1, 6,
            // 4, 5} with orders {0, 2, 3, 1}.
            record.channel_extent = input_dims[orders[1]];
        }
    }
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalPermuteLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PermuteLayerParam*>(layer_param_);
    // A missing param is tolerated here, since the order list does not affect the name.
    return GetPermuteKernel(inputs[0], param ? param->orders : std::vector<int>());
}

REGISTER_METAL_ACC(MetalPermuteLayerAcc, LAYER_PERMUTE);
REGISTER_METAL_LAYOUT(LAYER_PERMUTE, DATA_FORMAT_NC4HW4);

}  // namespace krni
