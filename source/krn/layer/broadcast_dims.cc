/*
 * Works out the output dims of layers whose operands broadcast against each other, and the codes
 * that tell how an operand spreads over the output. BroadcastOperandsToOutput picks the path:
 * blobs alone are folded one by one into a running shape, while a stored constant is paired with
 * input 0, and its dims and both codes go into the layer's record. Merging goes through
 * BroadcastInto, which tests the operands before it changes anything. Output 0 gets its dims only
 * once the checks have passed.
 */
#include "krn/layer/broadcast_dims.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// At most one list grows: (3, 4) beside (2, 3, 4) becomes (1, 3, 4), and lists of equal rank stay
// as they are.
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
        // An extent of 0 passes against 0 or 1 but fails against 5.
        if (dims0[i] != dims1[i] && dims0[i] != 1 && dims1[i] != 1) {
            return false;
        }
    }
    return true;
}

void BroadCastTypeFilter(const std::vector<int>& output_dims, const std::vector<int>& operand_dims, int& type) {
    const bool same_rank = output_dims.size() == operand_dims.size();
    // The order of the tests matters: a single element (1, 1, 1, 1) against output (2, 3, 4, 1)
    // already matches from dimension 3, so it gets 5 and not 1.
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
        // The operand's values all lie on dimension 1: (1, 3, 1, 1) against output (2, 3, 4, 5)
        // holds 3 values, the extent of both there. The rank tests come first so that index 1
        // exists in both lists.
        type = 2;
    } else {
        type = 6;
    }
}

int OperandBroadcastType(const DimsVector& output_dims, DimsVector operand_dims) {
    if (operand_dims.size() < output_dims.size()) {
        // Operand (3, 1, 1) against output (2, 3, 4, 5) becomes (1, 3, 1, 1) here and so gets code
        // 2. The operand is a by-value copy, so the caller's dims keep their rank.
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
    // The return above leaves only dims shorter than `rank`, so this unsigned subtraction cannot
    // wrap.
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
    // For rank 4, (5) reads as {5, 1, 1} and widened as {1, 1, 5}: one channel both ways, so true.
    // (4, 5) reads as {4, 5, 1} and widened as {1, 1, 20}: false.
    return own == wide || (own[1] == 1 && wide[1] == 1);
}

bool BroadcastInto(DimsVector& dims, DimsVector other) {
    // SupportBroadcast pads its own copies, so a refusal leaves `dims` at its old rank.
    if (!SupportBroadcast(dims, other)) {
        return false;
    }
    EXPAND(dims, other);
    for (size_t i = 0; i < dims.size(); ++i) {
        // The larger extent alone would turn 0 against 1 into 1, hence the separate test for 0.
        dims[i] = dims[i] == 0 || other[i] == 0 ? 0 : std::max(dims[i], other[i]);
    }
    return true;
}

Status RefuseBroadcast(const std::string& layer_name, bool quiet) {
    // `quiet` silences the log line only; the returned status is the same.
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
    // Starts from input 0, so merging that input with itself in the loop changes nothing. Inputs
    // (2, 1, 4) and (3, 1) give (2, 3, 4).
    DimsVector result = inputs[0]->GetBlobDesc().dims;
    for (Blob* input : inputs) {
        if (!BroadcastInto(result, input->GetBlobDesc().dims)) {
            return RefuseBroadcast(layer_name, quiet);
        }
    }
    outputs[0]->GetBlobDesc().dims = result;
    return Status();
}

namespace {

// The shape of a constant stored without dims, from its element count against
// input dims `input` (first rule that holds); empty when no rule holds. Rules
// only read dimensions the input has.
DimsVector ShapeOfBareConstant(const DimsVector& input, int count) {
    const int rank = static_cast<int>(input.size());
    DimsVector shape(rank, 1);
    // One value gets a 1 at each position of the input's rank and so broadcasts against any
    // extent.
    if (count == 1) {
        return shape;
    }
    if (rank < 2) {
        return count == DimsVectorUtils::Count(input) ? input : DimsVector();
    }
    // The channel rule goes before the last-dimension rule: 3 values for input (1, 3, 8, 3) become
    // (1, 3, 1, 1), not (1, 1, 1, 3).
    if (count == input[1]) {
        shape[1] = count;
    } else if (count == DimsVectorUtils::Count(input, 1)) {
        // For input (2, 3, 4, 5), 60 values become (1, 3, 4, 5): one block shared by the whole
        // batch.
        for (int i = 1; i < rank; ++i) {
            shape[i] = input[i];
        }
    } else if (rank >= 4 && count == input[3]) {
        // For input (2, 3, 4, 5), 5 values become (1, 1, 1, 5).
        shape[3] = count;
    } else if (count == DimsVectorUtils::Count(input, 2)) {
        // For input (2, 3, 4, 5), 20 values become (1, 1, 4, 5), one plane shared by batch and
        // channels.
        for (int i = 2; i < rank; ++i) {
            shape[i] = input[i];
        }
    } else {
        return DimsVector();
    }
    return shape;
}

}  // namespace

Status BroadcastWithStoredConstant(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                   MultidirBroadcastLayerParam* param, const RawBuffer& constant,
                                   const char* layer_class, const std::string& layer_name, bool quiet) {
    // The stored constant is one operand and input 0 the other: another input
    // would be a third operand, which each device read its own way (the CPU
    // device left it out, the packed device took it for the constant).
    if (inputs.size() != 1) {
        const std::string reason = "a binary layer with a stored constant reads one input, not " +
                                   std::to_string(inputs.size());
        return RefuseNamingLayer(layer_class, layer_name, reason.c_str(), quiet);
    }
    // Later code compares the index with 0 only and would take any other value for 1, so the range
    // is settled here.
    if (param->weight_input_index != 0 && param->weight_input_index != 1) {
        if (!quiet) {
            LOGE("Error: unsupported weight_input_index\n");
        }
        return Status(KRNERR_LAYER_ERR, "Error: unsupported weight_input_index");
    }

    DimsVector dims_a = inputs[0]->GetBlobDesc().dims;
    DimsVector dims_w = constant.GetBufferDims();
    const int count = constant.GetDataCount();
    if (dims_a.empty() && dims_w.empty()) {
        // A scalar against a constant stored without dims: as at every rank
        // its count decides, not the shape a graph rewrite gave it (an ncnn
        // MemoryData's dims, which the writers do not keep). One value is a
        // scalar too, read as one (ConstantDims: no dims); more have no place.
        if (count != 1) {
            const std::string message = "Error: unsupported broadcast type (name: " + layer_name +
                                        "): " + std::to_string(count) + " constant values against a scalar";
            if (!quiet) {
                LOGE("%s\n", message.c_str());
            }
            return Status(KRNERR_LAYER_ERR, message);
        }
        // The record outlives this call, so dims from an earlier shape step must not stay in it.
        param->constant_dims.clear();
        outputs[0]->GetBlobDesc().dims = dims_a;
        return Status();
    }
    if (dims_w.empty()) {
        dims_w = ShapeOfBareConstant(dims_a, count);
        // The input has at least one dimension here, as two empty dims returned above, so an empty
        // shape can only mean that no rule matched.
        if (dims_w.empty()) {
            if (!quiet) {
                LOGE("Error: unsupported broadcast type\n");
            }
            return Status(KRNERR_LAYER_ERR, "Error: unsupported broadcast type");
        }
    } else if (DimsVectorUtils::Count(dims_w) != count) {
        // The kernels read as many values as the dims promise.
        if (!quiet) {
            LOGE("Error: constant element count does not match its dims (name: %s)\n", layer_name.c_str());
        }
        return Status(KRNERR_MODEL_ERR, "Error: constant element count does not match its dims");
    }
    // Dims found by count are recorded too, so a reader of the record gets a shape even for a
    // constant stored without one.
    param->constant_dims = dims_w;

    // BroadcastInto rewrites its first argument, and dims_a is still needed unwidened for its own
    // code below, so the merge works on a copy.
    DimsVector output_dims = dims_a;
    if (!BroadcastInto(output_dims, dims_w)) {
        return RefuseBroadcast(layer_name, quiet);
    }
    outputs[0]->GetBlobDesc().dims = output_dims;

    // Input (2, 3, 4, 5) with constant (3, 1, 1) keeps the output at (2, 3, 4, 5), so type_a is 0
    // and type_w is 2.
    const int type_a = OperandBroadcastType(output_dims, dims_a);
    const int type_w = OperandBroadcastType(output_dims, dims_w);
    // The codes are stored by operand position, not by source: with type_a 0 and type_w 2, index 0
    // records 2 then 0, and index 1 records 0 then 2.
    param->input0_broadcast_type = param->weight_input_index == 0 ? type_w : type_a;
    param->input1_broadcast_type = param->weight_input_index == 0 ? type_a : type_w;
    return Status();
}

Status BroadcastOperandsToOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                 LayerParam* param, LayerResource* resource, const char* layer_class,
                                 const std::string& layer_name, bool quiet) {
    auto* broadcast = dynamic_cast<MultidirBroadcastLayerParam*>(param);
    auto* record = dynamic_cast<EltwiseLayerResource*>(resource);
    if (broadcast && record) {
        // BroadcastWithStoredConstant reads and writes the blobs without this check, so it has to
        // run first; the other path does it itself.
        RETURN_ON_NEQ(CheckShapeBlobs(inputs, outputs), KRN_OK);
        return BroadcastWithStoredConstant(inputs, outputs, broadcast, record->constant, layer_class, layer_name,
                                           quiet);
    }
    return BroadcastInputsToOutput(inputs, outputs, layer_name, quiet);
}

std::vector<RecordOperand> StoredConstantOperand(const LayerParam* param, const LayerResource* resource) {
    const auto* broadcast = dynamic_cast<const MultidirBroadcastLayerParam*>(param);
    const auto* record = dynamic_cast<const EltwiseLayerResource*>(resource);
    if (!broadcast || !record) {
        return {};
    }
    // The position follows the same rule as the recorded codes: index 0 puts the constant first,
    // anything else second.
    return {StoredOperandByValue(broadcast->weight_input_index == 0 ? 0 : 1, *record, &EltwiseLayerResource::constant,
                                 "constant")};
}

}  // namespace krni
