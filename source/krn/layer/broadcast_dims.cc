#include "krn/layer/broadcast_dims.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

void EXPAND(std::vector<int>& dims0, std::vector<int>& dims1) {
    if (dims0.size() < dims1.size()) {
        dims0.insert(dims0.begin(), dims1.size() - dims0.size(), 1);
    } else if (dims1.size() < dims0.size()) {
        dims1.insert(dims1.begin(), dims0.size() - dims1.size(), 1);
    }
}

bool SupportBroadcast(std::vector<int> dims0, std::vector<int> dims1) {
    EXPAND(dims0, dims1);
    for (size_t i = 0; i < dims0.size(); ++i) {
        if (dims0[i] != dims1[i] && dims0[i] != 1 && dims1[i] != 1) {
            return false;
        }
    }
    return true;
}

void BroadCastTypeFilter(const std::vector<int>& output_dims, const std::vector<int>& operand_dims, int& type) {
    const bool same_rank = output_dims.size() == operand_dims.size();
    if (DimsVectorUtils::Equal(output_dims, operand_dims)) {
        type = 0;
    } else if (DimsVectorUtils::Equal(output_dims, operand_dims, 1)) {
        type = 3;
    } else if (DimsVectorUtils::Equal(output_dims, operand_dims, 2)) {
        type = 4;
    } else if (DimsVectorUtils::Equal(output_dims, operand_dims, 3)) {
        // Equal from dimension 3 implies both have dimension 1.
        type = operand_dims[1] == 1 ? 5 : 8;
    } else if (DimsVectorUtils::Count(operand_dims) == 1) {
        type = 1;
    } else if (same_rank && output_dims.size() >= 2 && DimsVectorUtils::Count(operand_dims) == output_dims[1] &&
               DimsVectorUtils::Count(operand_dims) == operand_dims[1]) {
        type = 2;
    } else {
        type = 6;
    }
}

int OperandBroadcastType(const DimsVector& output_dims, DimsVector operand_dims) {
    if (operand_dims.size() < output_dims.size()) {
        operand_dims.insert(operand_dims.begin(), output_dims.size() - operand_dims.size(), 1);
    }
    int type = 6;
    BroadCastTypeFilter(output_dims, operand_dims, type);
    return type;
}

bool PackedAsWidened(const DimsVector& dims, size_t rank) {
    if (dims.size() >= rank || DimsVectorUtils::Count(dims) <= 1) {
        return true;
    }
    DimsVector widened(rank - dims.size(), 1);
    widened.insert(widened.end(), dims.begin(), dims.end());
    // Batch, channels and plane of a blob as the blocked layouts read it.
    const auto blocks = [](const DimsVector& d) {
        const int batch = d.empty() ? 1 : d[0];
        const int channels = d.size() > 1 ? d[1] : 1;
        const int plane = d.size() > 2 ? DimsVectorUtils::Count(d, 2) : 1;
        return std::vector<int>{batch, channels, plane};
    };
    const std::vector<int> own = blocks(dims);
    const std::vector<int> wide = blocks(widened);
    return own == wide || (own[1] == 1 && wide[1] == 1);
}

bool BroadcastInto(DimsVector& dims, DimsVector other) {
    if (!SupportBroadcast(dims, other)) {
        return false;
    }
    EXPAND(dims, other);
    for (size_t i = 0; i < dims.size(); ++i) {
        dims[i] = dims[i] == 0 || other[i] == 0 ? 0 : std::max(dims[i], other[i]);
    }
    return true;
}

Status RefuseBroadcast(const std::string& layer_name, bool quiet) {
    if (!quiet) {
        LogLine(stderr, 'E', KRN_LOG_TAG, "InferOutputShape", __FILE__, __LINE__,
                "Error: operands could not be broadcast together with wrong shape (name: %s)\n", layer_name.c_str());
    }
    return Status(KRNERR_LAYER_ERR, "Error: operands could not be broadcast together with wrong shape");
}

Status BroadcastInputsToOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                               const std::string& layer_name, bool quiet) {
    Status status = CheckShapeBlobs(inputs, outputs);
    if (status != KRN_OK) {
        return status;
    }
    DimsVector result = inputs[0]->GetBlobDesc().dims;
    for (Blob* input : inputs) {
        if (!BroadcastInto(result, input->GetBlobDesc().dims)) {
            return RefuseBroadcast(layer_name, quiet);
        }
    }
    outputs[0]->GetBlobDesc().dims = result;
    return Status();
}

}  // namespace krni
