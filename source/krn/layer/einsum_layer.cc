/*
 * Turns an einsum equation and the operand dims into a contraction plan and the output dims.
 * EinsumState carries the work between steps whose order matters: terms are parsed, labels
 * counted, output labels placed, contracted labels placed after them, and each operand padded and
 * permuted to that common order. CheckBroadcast then finds which operand last holds each dim, and
 * ContractedShape replays the multiply and sum steps on shapes alone. The plan goes into the
 * layer's parameter record as it is built, so a refusal can leave it partly written.
 */
#include "krn/layer/einsum_layer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/einsum_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

constexpr int kLabelCount = 26;
// How an ellipsis is held in a label list: the code of '.'.
constexpr int kEllipsisLabel = '.';

Status EinsumError(const std::string& message) {
    return Status(KRNERR_MODEL_ERR, message);
}

bool IsLabel(char c) {
    return c >= 'a' && c <= 'z';
}

// Expects i at the first dot. Callers then skip two more characters, so a fourth dot is met as a
// new one and refused as a second ellipsis.
bool StartsEllipsis(const std::string& text, size_t i) {
    return i + 2 < text.size() && text[i + 1] == '.' && text[i + 2] == '.';
}

Status InvalidSubscript(char c) {
    return EinsumError(std::string("einsum() invalid subscript ") + c);
}

// Working state of one inference: labels per operand, then label positions in
// the common (output first, contracted after) order.
struct EinsumState {
    // Entries are 0 to 25 for letters or kEllipsisLabel, in the order the term writes them.
    std::vector<std::vector<int>> operand_labels;
    int counts[kLabelCount] = {};
    int positions[kLabelCount];
    int ellipsis_width = 0;
    int ellipsis_position = 0;
    bool output_has_ellipsis = false;
    int common_rank = 0;
    std::vector<DimsVector> permuted;

    // A position of -1 means not placed yet; PlaceOutput uses it to detect duplicates and
    // PlaceContracted to find the labels that remain.
    EinsumState() { std::fill(positions, positions + kLabelCount, -1); }
};

int LabelsWithoutEllipsis(const std::vector<int>& labels) {
    return static_cast<int>(std::count_if(labels.begin(), labels.end(), [](int l) { return l != kEllipsisLabel; }));
}

// On success there is exactly one label list per operand, and at least one, so the later steps may
// index inputs and permuted[0] without checks. "ab;bc" gives {0, 1} and {1, 2}.
Status ParseOperands(const std::string& lhs, int operand_count, EinsumState& state) {
    state.operand_labels.assign(1, {});
    int operand = 0;
    bool has_ellipsis = false;
    for (size_t i = 0; i < lhs.size(); ++i) {
        const char c = lhs[i];
        if (c == ' ') {
            continue;
        }
        if (c == ';') {
            if (++operand >= operand_count) {
                return EinsumError("einsum() fewer operands were provided than specified in the equation");
            }
            state.operand_labels.emplace_back();
            has_ellipsis = false;
        } else if (c == '.') {
            if (has_ellipsis) {
                return EinsumError("Error: einsum() found '.' for operand " + std::to_string(operand) +
                                   " for which an ellipsis was already found");
            }
            if (!StartsEllipsis(lhs, i)) {
                return EinsumError("einsum() found '.' for operand " + std::to_string(operand) +
                                   " that is not part of any ellipsis");
            }
            state.operand_labels[operand].push_back(kEllipsisLabel);
            has_ellipsis = true;
            i += 2;
        } else if (IsLabel(c)) {
            state.operand_labels[operand].push_back(c - 'a');
        } else {
            return InvalidSubscript(c);
        }
    }
    // The separator branch catches too many terms; this catches too few, and also an operand count
    // of zero.
    if (operand != operand_count - 1) {
        return EinsumError("einsum() more operands were provided than specified in the equation");
    }
    return Status();
}

Status CountLabels(const std::vector<Blob*>& inputs, EinsumState& state) {
    for (size_t i = 0; i < state.operand_labels.size(); ++i) {
        const std::vector<int>& labels = state.operand_labels[i];
        const int rank = static_cast<int>(inputs[i]->GetBlobDesc().dims.size());
        const int subscripts = LabelsWithoutEllipsis(labels);
        for (int label : labels) {
            // The ellipsis code lies beyond the 26 slots of counts, so it must not be used as an
            // index.
            if (label != kEllipsisLabel) {
                ++state.counts[label];
            }
        }
        const std::string numbers = "(" + std::to_string(subscripts) + ") ";
        const bool has_ellipsis = subscripts != static_cast<int>(labels.size());
        // An ellipsis may cover no dims at all, so equality passes here; without one, each dim
        // needs its own subscript.
        if (has_ellipsis && subscripts > rank) {
            return EinsumError("einsum() the number of subscripts in the equation " + numbers +
                               "is more than the number of dimensions (" + std::to_string(rank) + ") for operand " +
                               std::to_string(i));
        }
        if (!has_ellipsis && subscripts != rank) {
            return EinsumError("einsum() the number of subscripts in the equation " + numbers +
                               "does not match the number of dimensions (" + std::to_string(rank) +
                               ") for operand " + std::to_string(i) + " and no ellipsis was given");
        }
        if (has_ellipsis) {
            // Operands may cover different numbers of dims with their ellipsis. The widest
            // decides, and PermuteOperand pads the others: "...a" on ranks 3 and 2 gives widths 2
            // and 1, so 2 is kept.
            state.ellipsis_width = std::max(state.ellipsis_width, rank - subscripts);
        }
    }
    return Status();
}

// Positions of the output labels; returns the output rank through *rank.
Status PlaceOutput(const std::string* rhs, EinsumState& state, int* rank) {
    int p = 0;
    // A null rhs means the equation has no arrow. An empty string is different: it asks for every
    // label to be contracted.
    if (!rhs) {
        state.ellipsis_position = 0;
        // Set even if no operand has an ellipsis, where the width is 0, so that PlaceContracted
        // does not place the ellipsis a second time.
        state.output_has_ellipsis = true;
        p = state.ellipsis_width;
        for (int l = 0; l < kLabelCount; ++l) {
            // Counts run over all operands, so "ab;bc" keeps a and c at positions 0 and 1 and
            // leaves b, counted twice, to be contracted.
            if (state.counts[l] == 1) {
                state.positions[l] = p++;
            }
        }
        *rank = p;
        return Status();
    }
    for (size_t i = 0; i < rhs->size(); ++i) {
        const char c = (*rhs)[i];
        if (c == ' ') {
            continue;
        }
        if (c == '.') {
            if (state.output_has_ellipsis) {
                return EinsumError("einsum() found '.' for output but an ellipsis (...) was already found");
            }
            if (!StartsEllipsis(*rhs, i)) {
                return EinsumError("einsum() found '.' for output that is not part of any ellipsis (...)");
            }
            state.ellipsis_position = p;
            p += state.ellipsis_width;
            state.output_has_ellipsis = true;
            i += 2;
            continue;
        }
        if (!IsLabel(c)) {
            return InvalidSubscript(c);
        }
        const int label = c - 'a';
        if (state.positions[label] != -1) {
            return EinsumError(std::string("einsum() output subscript ") + c + " appears more than once in the output");
        }
        // Relies on CountLabels having run. Without this check an output dim would have no operand
        // to take its size from.
        if (state.counts[label] < 1) {
            return EinsumError(std::string("einsum() output subscript ") + c +
                               " does not appear in the equation for any input operand");
        }
        state.positions[label] = p++;
    }
    *rank = p;
    return Status();
}

// Contracted dims follow the output ones: the ellipsis when the output lacks
// it, then the remaining labels alphabetically.
void PlaceContracted(int output_rank, EinsumState& state) {
    int t = output_rank;
    if (!state.output_has_ellipsis) {
        state.ellipsis_position = t;
        t += state.ellipsis_width;
    }
    // After this loop every label that occurs in an operand has a position below common_rank,
    // which PermuteOperand needs to index its order.
    for (int l = 0; l < kLabelCount; ++l) {
        if (state.counts[l] > 0 && state.positions[l] == -1) {
            state.positions[l] = t++;
        }
    }
    state.common_rank = t;
}

// Pads operand i to the common rank and finds its permutation.
Status PermuteOperand(int i, const DimsVector& input_dims, EinsumState& state, EinsumLayerParam* param) {
    const std::vector<int>& labels = state.operand_labels[i];
    // The number of dims this operand's ellipsis stands for; it is used only when the term has
    // one.
    const int covered = static_cast<int>(input_dims.size()) - LabelsWithoutEllipsis(labels);
    DimsVector order(state.common_rank, -1);
    int first_axis[kLabelCount];
    std::fill(first_axis, first_axis + kLabelCount, -1);
    DimsVector dims = input_dims;
    int j = 0;
    for (int label : labels) {
        if (label == kEllipsisLabel) {
            // Ones go in front of the covered dims, which aligns them at the right as in ordinary
            // broadcasting. With width 2, "...a" on {6, 3} covers one dim and becomes {1, 6, 3}.
            // The count cannot be negative, since the width is the maximum over the operands.
            dims.insert(dims.begin() + j, state.ellipsis_width - covered, 1);
            for (int m = 0; m < state.ellipsis_width; ++m) {
                order[state.ellipsis_position + m] = j++;
            }
            continue;
        }
        // A label repeated within one operand is refused either way; the sizes only choose the
        // message. Both indices refer to the padded dims, so an ellipsis earlier in the term does
        // not shift the comparison.
        if (first_axis[label] != -1) {
            const int first = dims[first_axis[label]];
            if (dims[j] == first) {
                return EinsumError("diagonal in einsum is not supported");
            }
            return EinsumError(std::string("einsum() subscript ") + static_cast<char>('a' + label) +
                               " is repeated for operand " + std::to_string(i) + " but the sizes don't match, " +
                               std::to_string(dims[j]) + " != " + std::to_string(first));
        }
        first_axis[label] = j;
        order[state.positions[label]] = j++;
    }
    // Each common dim this operand lacks gets a trailing axis of size 1, which makes order a full
    // permutation. For "ab;bc->ac" the common order is a, c, b; operand {2, 3} becomes {2, 3, 1}
    // with order {0, 2, 1}, permuted to {2, 1, 3}.
    for (int& entry : order) {
        if (entry == -1) {
            dims.push_back(1);
            entry = j++;
        }
    }
    // The record keeps the padded dims before permutation, to be read together with the order; the
    // permuted shape stays in the state.
    param->operand_dims.push_back(dims);
    param->axis_orders.push_back(order);
    state.permuted.push_back(CalPermuteOutputShape(dims, order));
    return Status();
}

Status CheckBroadcast(EinsumState& state, EinsumLayerParam* param) {
    // Operand 0 is the default, and it stands when no later operand has a size other than 1 in
    // that dim.
    std::vector<uint64_t> last(state.common_rank, 0);
    bool has_zero_dim = false;
    for (int d = 0; d < state.common_rank; ++d) {
        int size = state.permuted[0][d];
        for (size_t op = 1; op < state.permuted.size(); ++op) {
            const int x = state.permuted[op][d];
            if (x != size && x != 1 && size != 1) {
                return EinsumError("einsum() operands do not broadcast with remapped shapes [original->remapped]");
            }
            // A size of 1 does not count as holding the dim. Shapes {2, 1, 3} and {1, 4, 3} give
            // last operands {0, 1, 1}. A size of 0 broadcasts against 1 and wins, but clashes with
            // anything larger.
            if (x != 1) {
                size = x;
                last[d] = op;
            }
        }
        has_zero_dim = has_zero_dim || size == 0;
    }
    param->last_operand_of_dim = last;
    param->has_zero_dim = has_zero_dim;
    return Status();
}

// The shape the summation steps leave: operands are multiplied in turn and a
// contracted dim is summed once the last operand that holds it is in.
DimsVector ContractedShape(const EinsumState& state, const EinsumLayerParam& param) {
    const int output_rank = param.output_rank;
    const std::vector<uint64_t>& last = param.last_operand_of_dim;
    DimsVector result = state.permuted[0];
    // Contracted dims that only operand 0 holds are summed before any product. q tracks the axis
    // in the shrinking result, so it stays put after an erase while m moves on.
    for (int m = output_rank, q = output_rank; m < state.common_rank; ++m) {
        if (last[m] == 0) {
            result.erase(result.begin() + q);
        } else {
            ++q;
        }
    }
    for (size_t i = 1; i < state.permuted.size(); ++i) {
        DimsVector operand = state.permuted[i];
        std::vector<int> summed;
        for (int m = output_rank, q = output_rank; m < state.common_rank; ++m) {
            // The result has already lost this dim, and this operand has size 1 there because it
            // is not a holder. Dropping it keeps both shapes at the same rank with q valid for
            // both.
            if (last[m] < i) {
                operand.erase(operand.begin() + q);
            } else if (last[m] == i && result[q] == 1) {
                operand.erase(operand.begin() + q);
                result.erase(result.begin() + q);
            } else if (last[m] == i) {
                summed.push_back(q++);
            } else {
                ++q;
            }
        }
        if (summed.empty()) {
            // With nothing left to sum, this is a plain broadcast product.
            result = CalMulOutputShape(result, operand);
        } else if (summed.size() == result.size()) {
            // Summing every axis one by one would leave an empty shape; a full contraction such as
            // "a;a->" is given one element instead.
            result = CalDotOutputShape();
        } else {
            result = CalMulOutputShape(result, operand);
            // Going from the last axis to the first keeps the remaining indices valid, since each
            // sum removes its axis. Here {2, 1, 3} and {1, 4, 3} multiply to {2, 4, 3}, and
            // summing axis 2 leaves {2, 4}.
            for (auto it = summed.rbegin(); it != summed.rend(); ++it) {
                result = CalSumOutputShape(result, *it);
            }
        }
    }
    return result;
}

}  // namespace

// The operands' orders and dims go to the acc's record at every shape step.
EinsumLayer::EinsumLayer() : BaseLayer(LAYER_EINSUM) {
    derives_param_ = true;
}

EinsumLayer::~EinsumLayer() = default;

Status EinsumLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<EinsumLayerParam>();
    if (!param) {
        return EinsumError("Error: EinsumLayerParam is nil");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_, input_blobs_.size()), KRN_OK);
    // PermuteOperand appends to these lists, so entries left from an earlier inference would put
    // the new ones at the wrong operand index.
    param->axis_orders.clear();
    param->last_operand_of_dim.clear();
    param->operand_dims.clear();
    param->has_zero_dim = false;

    const std::string& equation = param->equation;
    const size_t arrow = equation.find("->");
    // Without an arrow, find returns npos and substr takes the whole equation.
    const std::string lhs = equation.substr(0, arrow);
    const std::string rhs = arrow == std::string::npos ? std::string() : equation.substr(arrow + 2);

    EinsumState state;
    RETURN_ON_NEQ(ParseOperands(lhs, static_cast<int>(input_blobs_.size()), state), KRN_OK);
    RETURN_ON_NEQ(CountLabels(input_blobs_, state), KRN_OK);
    int output_rank = 0;
    RETURN_ON_NEQ(PlaceOutput(arrow == std::string::npos ? nullptr : &rhs, state, &output_rank), KRN_OK);
    // Must be stored before ContractedShape runs, which reads the output rank from the record to
    // know where the contracted dims begin.
    param->output_rank = output_rank;
    PlaceContracted(output_rank, state);
    for (size_t i = 0; i < input_blobs_.size(); ++i) {
        RETURN_ON_NEQ(PermuteOperand(static_cast<int>(i), input_blobs_[i]->GetBlobDesc().dims, state, param),
                      KRN_OK);
    }
    // Needs the permuted shapes of all operands, so it follows the loop.
    RETURN_ON_NEQ(CheckBroadcast(state, param), KRN_OK);
    // Every device contracts two operands; the plan of any other count is
    // still written above.
    if (input_blobs_.size() != 2) {
        const size_t count = input_blobs_.size();
        return EinsumError("EinsumLayer " + layer_name_ + ": the equation " + equation + " has " +
                           std::to_string(count) + (count == 1 ? " operand" : " operands") +
                           ", and an einsum is computed of two");
    }

    DimsVector output;
    // ContractedShape merges sizes by the larger one, which would turn 0 against 1 into 1. With a
    // zero dim, each output size is read from the last operand that holds it, which keeps the 0.
    if (param->has_zero_dim) {
        for (int m = 0; m < output_rank; ++m) {
            output.push_back(state.permuted[param->last_operand_of_dim[m]][m]);
        }
    } else {
        output = ContractedShape(state, *param);
    }
    output_blobs_[0]->GetBlobDesc().dims = output;
    return Status();
}

DimsVector CalPermuteOutputShape(const DimsVector& dims, const DimsVector& order) {
    DimsVector result = dims;
    // Reads from dims and writes to the copy, so an entry already replaced is not picked up again.
    for (size_t i = 0; i < dims.size() && i < order.size(); ++i) {
        if (order[i] >= 0 && order[i] < static_cast<int>(dims.size())) {
            result[i] = dims[order[i]];
        }
    }
    return result;
}

DimsVector CalSqueezeOutputShape(const DimsVector& dims, int index) {
    DimsVector result = dims;
    // A negative index is out of range here and does not count from the end.
    if (index >= 0 && index < static_cast<int>(result.size())) {
        result.erase(result.begin() + index);
    }
    return result;
}

DimsVector CalSumOutputShape(const DimsVector& dims, int index) {
    // The summed axis is removed, not kept as size 1, so later axes move down by one.
    return CalSqueezeOutputShape(dims, index);
}

DimsVector CalMulOutputShape(const DimsVector& a, const DimsVector& b) {
    return DimsVectorUtils::Max(a, b, 0, -1);
}

DimsVector CalFlattenOutputShape(const DimsVector& dims) {
    return {DimsVectorUtils::Count(dims)};
}

DimsVector CalDotOutputShape() {
    return {1};
}

REGISTER_LAYER(EinsumLayer, LAYER_EINSUM);

}  // namespace krni
