#ifndef KRN_INTERPRETER_NCNN_NCNN_PARAM_UTILS_H_
#define KRN_INTERPRETER_NCNN_NCNN_PARAM_UTILS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace krni {
namespace ncnn {

// Parameter id to value text of one ncnn layer line; an array parameter
// (id below -23299) is stored under its plain id with its element count first.
typedef std::map<int, std::string> ParamDict;

// The value read as a decimal integer (0 without leading digits), or
// `default_value` when the id is absent.
int GetInt(ParamDict param, int id, int default_value);
// The longest leading decimal number (0 when there is none), or
// `default_value` when the id is absent.
float GetFloat(ParamDict param, int id, float default_value);
// The value split at commas into trimmed, non-empty items; empty when absent.
std::vector<std::string> GetStrList(ParamDict param, int id);
// The items after the first (the element count, not checked) as GetInt and
// GetFloat read them; empty when absent or of one item.
std::vector<int> GetIntList(ParamDict param, int id);
std::vector<float> GetFloatList(ParamDict param, int id);
bool HasField(ParamDict param, int id);

// The engine axis of an ncnn axis. ncnn blobs have no batch dim, so an axis
// counted from the outside moves out by one; a negative one counts from the
// innermost dim in both and stays as it is, as does INT_MAX (no rank has it).
int EngineAxis(int ncnn_axis);

// Whether a declared weight count can serve some input: the input length
// (known only at shape time) times `per_input`, the product of the factors
// the line gives, so a positive multiple of it, or 0 when that is 0. Negative
// values pass: the steps that read them refuse them.
bool WeightCountFitsSomeInput(int64_t count, int64_t per_input);

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_NCNN_PARAM_UTILS_H_
