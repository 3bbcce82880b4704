/*
 * Reads typed values out of the id-to-text parameters of an ncnn line, and holds two small rules
 * that layer coders share, on axes and weight counts. The list readers build on GetStrList, which
 * keeps the leading element count that the number lists drop.
 */
#include "krn/interpreter/ncnn/ncnn_param_utils.h"

#include <climits>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/proto_tokens.h"
#include "krn/utils/split_utils.h"

namespace krni {
namespace ncnn {

int GetInt(ParamDict param, int id, int default_value) {
    auto found = param.find(id);
    // The default stands in only for an absent id; a text that is present goes to the parser
    // whatever it holds.
    return found == param.end() ? default_value : ProtoTokenReader::ParseInt(found->second);
}

float GetFloat(ParamDict param, int id, float default_value) {
    auto found = param.find(id);
    return found == param.end() ? default_value : ProtoTokenReader::ParseFloat(found->second);
}

std::vector<std::string> GetStrList(ParamDict param, int id) {
    std::vector<std::string> items;
    auto found = param.find(id);
    if (found == param.end()) {
        return items;
    }
    Status status = SplitUtils::SplitStr(found->second.c_str(), items, ",", true, true, false, false, false);
    // A failed split is only logged, so callers must check the size of the list they get.
    if (status != KRN_OK) {
        LOGE("split param list failed\n");
    }
    return items;
}

std::vector<int> GetIntList(ParamDict param, int id) {
    const std::vector<std::string> items = GetStrList(param, id);
    std::vector<int> values;
    // Skips the element count: 3,8,16,32 gives 8, 16 and 32. An absent id gives an empty list.
    for (size_t i = 1; i < items.size(); ++i) {
        values.push_back(ProtoTokenReader::ParseInt(items[i]));
    }
    return values;
}

std::vector<float> GetFloatList(ParamDict param, int id) {
    const std::vector<std::string> items = GetStrList(param, id);
    std::vector<float> values;
    for (size_t i = 1; i < items.size(); ++i) {
        values.push_back(ProtoTokenReader::ParseFloat(items[i]));
    }
    return values;
}

bool HasField(ParamDict param, int id) {
    return param.find(id) != param.end();
}

// Shifts an axis past the batch dimension, so 0 becomes 1, while -1 still counts from the end and
// is kept.
int EngineAxis(int ncnn_axis) {
    // A value read past the int range arrives as INT_MAX and stays out of
    // every rank, for the layer to refuse.
    return ncnn_axis >= 0 && ncnn_axis < INT_MAX ? ncnn_axis + 1 : ncnn_axis;
}

bool WeightCountFitsSomeInput(int64_t count, int64_t per_input) {
    // Negative numbers pass here, so callers must not take true as proof of a valid count.
    if (per_input < 0 || count < 0) {
        return true;
    }
    // Testing for zero first avoids a division by zero. With 512 outputs, 4096 weights fit 8
    // inputs; with 1000 outputs, 96 are left over and the count is refused.
    return per_input == 0 ? count == 0 : count > 0 && count % per_input == 0;
}

}  // namespace ncnn
}  // namespace krni
