/*
 * Words the reasons a pad record is refused and forms the fill word of constant padding.
 * PadRefusal and PadV2Refusal each turn their own layout of amounts into PaddedDim entries, and
 * ModeRefusal applies the shared rule to them. An empty string means no refusal throughout.
 */
#include "krn/layer/pad_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace krni {

namespace {

// The amounts of one dim: its name in messages, its input extent, and the
// pads before and after it.
struct PaddedDim {
    std::string name;
    int extent;
    int begin;
    int end;
};

// The rule every pad kind shares, over its padded dims.
std::string ModeRefusal(int pad_type, const std::vector<PaddedDim>& dims) {
    if (pad_type != kPadConstant && pad_type != kPadReflect && pad_type != kPadEdge) {
        return "pad type " + std::to_string(pad_type) + " is not supported (0 constant, 1 reflect, 2 edge)";
    }
    // Constant pads leave before the loop, so their negative amounts are not refused here.
    if (pad_type == kPadConstant) {
        return "";
    }
    const std::string mode = pad_type == kPadReflect ? "a reflect" : "an edge";
    for (const PaddedDim& dim : dims) {
        for (int amount : {dim.begin, dim.end}) {
            if (amount < 0) {
                return mode + " pad of " + std::to_string(amount) + " along " + dim.name +
                       " crops, which only a constant pad does";
            }
            // With an extent of 4, a reflect pad of 3 passes and 4 is refused with "at most 3".
            // The zero test lets an unpadded dim of extent 0 through, and the max in the message
            // keeps its limit from reading -1.
            if (pad_type == kPadReflect && amount != 0 && amount >= dim.extent) {
                return "a reflect pad of " + std::to_string(amount) + " along " + dim.name +
                       " reaches past the input's " + std::to_string(dim.extent) +
                       ": a mirror without its edge adds at most " + std::to_string(std::max(dim.extent - 1, 0));
            }
        }
    }
    return "";
}

}  // namespace

std::string PadRefusal(const PadLayerParam& param, const DimsVector& dims) {
    if (dims.size() != 4) {
        return "an input of " + std::to_string(dims.size()) + " dims is not supported: Pad pads 4-D inputs";
    }
    // The rank check above protects dims[1] to dims[3], but nothing here checks the length of
    // pads, so callers must do so first, as PadLayer does.
    const std::vector<int>& p = param.pads;
    const std::string refusal = ModeRefusal(param.pad_type, {{"the width", dims[3], p[0], p[1]},
                                                             {"the height", dims[2], p[2], p[3]},
                                                             {"the channels", dims[1], p[4], p[5]}});
    if (!refusal.empty()) {
        return refusal;
    }
    // Reached only once the shared rule has passed, so a negative channel amount is reported as a
    // crop instead.
    if (param.pad_type == kPadEdge && (p[4] != 0 || p[5] != 0)) {
        return "an edge pad along the channels is not supported";
    }
    return "";
}

std::string PadV2Refusal(const PadLayerParam& param, const DimsVector& dims) {
    // The first half holds begins and the second half ends: pads {0, 1, 2, 3} give dim 0 the pair
    // 0 and 2, and dim 1 the pair 1 and 3.
    const size_t count = param.pads.size() / 2;
    std::vector<PaddedDim> padded;
    for (size_t i = 0; i < count && i < dims.size(); ++i) {
        padded.push_back({"dim " + std::to_string(i), dims[i], param.pads[i], param.pads[count + i]});
    }
    return ModeRefusal(param.pad_type, padded);
}

float PadFillWord(float value, DataType type) {
    if (type != DATA_TYPE_INT32) {
        return value;
    }
    const int32_t whole = PadFillWhole<int32_t>(value);
    float word;
    // Copies the bits, not the value: a fill of 7.9 becomes the integer 7, and the float returned
    // holds that integer's pattern. It is meant to be stored, not used in float arithmetic.
    std::memcpy(&word, &whole, sizeof(word));
    return word;
}

}  // namespace krni
