// What the reference's rules share: dims, axes, broadcasting and stored
// values (reference_rules.h), written once for the reference alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "support/reference_rules.h"

namespace nimbo_test {

// The outcome is left as RuleResult initialises it; only NoValue and Uncovered below set one.
RuleResult Gives(std::vector<RefTensor> outputs) {
    RuleResult result;
    result.outputs = std::move(outputs);
    return result;
}

RuleResult Gives(RefTensor output) {
    std::vector<RefTensor> outputs;
    outputs.push_back(std::move(output));
    return Gives(std::move(outputs));
}

// The outputs stay empty, so the outcome has to be looked at before any output is indexed.
RuleResult NoValue(const std::string& why) {
    RuleResult result;
    result.outcome = ReferenceOutcome::kNoValue;
    result.why = why;
    return result;
}

RuleResult Uncovered(const std::string& why) {
    RuleResult result;
    result.outcome = ReferenceOutcome::kUncovered;
    result.why = why;
    return result;
}

// Returns -1 for a negative extent or a count past int32; no dims at all count 1, a scalar. The
// limit is tested after each product, which keeps the int64 from overflowing but makes order
// matter: {65536, 65536, 0} gives -1, while {0, 65536, 65536} gives 0.
int64_t CountOf(const krni::DimsVector& dims) {
    int64_t count = 1;
    for (int d : dims) {
        if (d < 0) return -1;
        count *= d;
        if (count > std::numeric_limits<int32_t>::max()) return -1;
    }
    return count;
}

// Accepts -rank to rank - 1: for rank 4, -1 becomes 3 and 4 is refused. A rank of 0 has no valid
// axis. On false the output is left untouched.
bool NormalisedAxis(int64_t axis, int rank, int* normalised) {
    if (axis < -static_cast<int64_t>(rank) || axis >= rank) return false;
    *normalised = static_cast<int>(axis < 0 ? axis + rank : axis);
    return true;
}

// Row-major steps, filled from the last dim back: {2,3,4} gives {12,4,1}. Stopping at i > 1 keeps
// i - 2 from wrapping for empty or single dims.
std::vector<int64_t> StridesOf(const krni::DimsVector& dims) {
    std::vector<int64_t> strides(dims.size(), 1);
    for (size_t i = dims.size(); i > 1; --i) strides[i - 2] = strides[i - 1] * dims[i - 1];
    return strides;
}

// Peels the offset from the innermost dim outwards: in {2,3,4}, offset 17 leaves 1 and carries 4,
// then leaves 1 and carries 1, giving {1,1,1}.
std::vector<int> IndexOf(const krni::DimsVector& dims, int64_t offset) {
    std::vector<int> index(dims.size(), 0);
    for (size_t i = dims.size(); i > 0; --i) {
        const int extent = dims[i - 1];
        // An extent of 0 would divide by zero; its index stays 0.
        if (extent <= 0) continue;
        index[i - 1] = static_cast<int>(offset % extent);
        offset /= extent;
    }
    return index;
}

// The inverse of IndexOf: {1,1,1} in {2,3,4} gives (1 * 3 + 1) * 4 + 1 = 17. The index needs an
// entry for each dim, and no bounds are checked.
int64_t OffsetOf(const krni::DimsVector& dims, const std::vector<int>& index) {
    int64_t offset = 0;
    for (size_t i = 0; i < dims.size(); ++i) offset = offset * dims[i] + index[i];
    return offset;
}

// The axis must be normalised beforehand: a negative one matches no dim, so the extent is never
// set and every dim is multiplied into inner.
AlongAxis AlongAxisOf(const krni::DimsVector& dims, int axis) {
    AlongAxis along;
    for (int a = 0; a < static_cast<int>(dims.size()); ++a) {
        const int64_t d = dims[static_cast<size_t>(a)];
        if (a < axis) along.outer *= d;
        if (a == axis) along.extent = d;
        if (a > axis) along.inner *= d;
    }
    return along;
}

bool ChannelViewOf(const krni::DimsVector& dims, ChannelView* view) {
    if (dims.size() < 2) return false;
    view->n = dims[0];
    view->c = dims[1];
    // With exactly two dims the list is empty and the plane counts 1.
    view->plane = CountOf(krni::DimsVector(dims.begin() + 2, dims.end()));
    return true;
}

// Dims are aligned at their last axis, absent leading ones acting as 1: {2,3,1} with {4} gives
// {2,3,4}. The output is written only on success.
bool BroadcastDims(const std::vector<krni::DimsVector>& operands, krni::DimsVector* out) {
    size_t rank = 0;
    for (const auto& dims : operands) rank = std::max(rank, dims.size());
    krni::DimsVector result(rank, 1);
    for (const auto& dims : operands) {
        const size_t lead = rank - dims.size();
        for (size_t i = 0; i < dims.size(); ++i) {
            int& r = result[lead + i];
            const int d = dims[i];
            if (d < 0) return false;
            // A 1 yields to whatever it meets, 0 included, so 1 against 0 gives 0, while 0 against
            // 3 is refused.
            if (r == 1) {
                r = d;
            } else if (d != 1 && d != r) {
                return false;
            }
        }
    }
    *out = result;
    return true;
}

// Maps an output index back to the operand, pinning its extents of 1 to position 0: for operand
// {3,1} and index {1,2,3}, the leading 1 is skipped and the offset is 2 * 1 + 0 = 2. The operand's
// rank must not exceed the index's, or lead wraps.
int64_t BroadcastOffset(const krni::DimsVector& operand_dims, const std::vector<int>& out_index) {
    const size_t lead = out_index.size() - operand_dims.size();
    int64_t offset = 0;
    for (size_t i = 0; i < operand_dims.size(); ++i) {
        const int position = operand_dims[i] == 1 ? 0 : out_index[lead + i];
        offset = offset * operand_dims[i] + position;
    }
    return offset;
}

namespace {

// The nearest half (ties to even), an infinity past its range.
double NearestHalf(double value) {
    if (!std::isfinite(value) || value == 0) return value;
    // 65520 lies midway between 65504, the largest finite half, and 65536; the tie goes to
    // infinity.
    if (std::fabs(value) >= 65520.0) return value > 0 ? INFINITY : -INFINITY;
    int exponent = 0;
    std::frexp(value, &exponent);
    // frexp puts the fraction in [0.5, 1), so exponent - 11 leaves 11 significant bits: for 1.0
    // the exponent is 1 and the step 2^-10. The floor of -24 is the fixed step of subnormal
    // halves.
    const double quantum = std::ldexp(1.0, std::max(exponent - 11, -24));
    return std::nearbyint(value / quantum) * quantum;
}

}  // namespace

double Stored(krni::DataType type, double value) {
    switch (type) {
        case krni::DATA_TYPE_HALF:
            // Rounding passes through float first, so 1 + 2^-11 + 2^-40 becomes the tie 1 + 2^-11
            // and then 1.
            return NearestHalf(static_cast<float>(value));
        case krni::DATA_TYPE_FLOAT:
            return static_cast<double>(static_cast<float>(value));
        case krni::DATA_TYPE_INT32:
        case krni::DATA_TYPE_INT8: {
            if (!std::isfinite(value)) return 0.0;
            const double modulus = type == krni::DATA_TYPE_INT32 ? 4294967296.0 : 256.0;
            // Integers wrap as two's complement. fmod keeps the sign, hence the correction after
            // it: for int8, 200 becomes -56 and -129 becomes 127.
            double wrapped = std::fmod(std::trunc(value), modulus);
            if (wrapped < 0) wrapped += modulus;
            return wrapped >= modulus / 2 ? wrapped - modulus : wrapped;
        }
        default:
            return value;
    }
}

// Clamps where Stored wraps: for int8, 300 gives 127. Infinities land on the bounds, NaN gives 0,
// and types other than int8 and int64 take int32's range.
double Saturated(krni::DataType type, double value) {
    if (std::isnan(value)) return 0.0;
    const double low = type == krni::DATA_TYPE_INT8    ? -128.0
                       : type == krni::DATA_TYPE_INT64 ? -9223372036854775808.0
                                                       : -2147483648.0;
    const double high = type == krni::DATA_TYPE_INT8    ? 127.0
                        : type == krni::DATA_TYPE_INT64 ? 9223372036854775807.0
                                                        : 2147483647.0;
    const double whole = std::trunc(value);
    return whole < low ? low : whole > high ? high : whole;
}

namespace {

// IEEE binary16 bits by value.
double HalfValue(uint16_t bits) {
    const int sign = bits >> 15, exponent = (bits >> 10) & 0x1f, fraction = bits & 0x3ff;
    double magnitude;
    if (exponent == 0) {
        magnitude = std::ldexp(static_cast<double>(fraction), -24);
    } else if (exponent == 31) {
        magnitude = fraction ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    } else {
        // The 1024 restores the implicit leading bit: 0x3c00 has exponent 15 and fraction 0, so
        // 1024 * 2^-10 = 1.
        magnitude = std::ldexp(static_cast<double>(fraction + 1024), exponent - 25);
    }
    return sign ? -magnitude : magnitude;
}

}  // namespace

// Values are assigned before the type and dims are checked, so on false the tensor may be partly
// overwritten and should not be used.
bool TensorOf(const krni::RawBuffer& buffer, RefTensor* tensor) {
    const krni::DataType type = buffer.GetDataType();
    const int count = buffer.GetDataCount();
    const char* bytes = buffer.data<char>();
    if (count < 0 || (count > 0 && !bytes)) return false;
    tensor->values.assign(static_cast<size_t>(count), 0.0);
    switch (type) {
        case krni::DATA_TYPE_FLOAT:
            for (int i = 0; i < count; ++i) {
                float v;
                // Copying bytes avoids any need for the buffer to be aligned for the element type.
                std::memcpy(&v, bytes + 4 * i, 4);
                tensor->values[static_cast<size_t>(i)] = v;
            }
            tensor->type = krni::DATA_TYPE_FLOAT;
            break;
        case krni::DATA_TYPE_HALF:
            for (int i = 0; i < count; ++i) {
                uint16_t v;
                std::memcpy(&v, bytes + 2 * i, 2);
                tensor->values[static_cast<size_t>(i)] = HalfValue(v);
            }
            // A half constant computes beside float data by value.
            tensor->type = krni::DATA_TYPE_FLOAT;
            break;
        case krni::DATA_TYPE_BFP16:
            // So does a bfloat16 one: a float's upper half.
            for (int i = 0; i < count; ++i) {
                uint16_t v;
                std::memcpy(&v, bytes + 2 * i, 2);
                const uint32_t bits = static_cast<uint32_t>(v) << 16;
                float f;
                std::memcpy(&f, &bits, 4);
                tensor->values[static_cast<size_t>(i)] = f;
            }
            tensor->type = krni::DATA_TYPE_FLOAT;
            break;
        case krni::DATA_TYPE_INT32:
            for (int i = 0; i < count; ++i) {
                int32_t v;
                std::memcpy(&v, bytes + 4 * i, 4);
                tensor->values[static_cast<size_t>(i)] = v;
            }
            tensor->type = krni::DATA_TYPE_INT32;
            break;
        case krni::DATA_TYPE_INT8:
            // Plain char may be unsigned; the cast makes byte 0xff -1 on every platform.
            for (int i = 0; i < count; ++i) tensor->values[static_cast<size_t>(i)] = static_cast<int8_t>(bytes[i]);
            tensor->type = krni::DATA_TYPE_INT8;
            break;
        default:
            return false;
    }
    tensor->dims = buffer.GetBufferDims();
    // Empty dims with one value stay a scalar; any other count becomes a single dim.
    if (tensor->dims.empty() && count != 1) tensor->dims = {count};
    return CountOf(tensor->dims) == count;
}

// The flags are sized from the values, so those must be filled first. A position past the end
// marks nothing.
void LeaveOpen(RefTensor* tensor, size_t at) {
    tensor->open.resize(tensor->values.size(), false);
    if (at < tensor->open.size()) tensor->open[at] = true;
}

void LeaveOpenAmong(RefTensor* tensor, RefTensor::Draw draw) {
    // The elements are marked before the draw is moved away.
    for (size_t at : draw.elements) LeaveOpen(tensor, at);
    tensor->draws.push_back(std::move(draw));
}

RefTensor Filled(krni::DataType type, const krni::DimsVector& dims, double fill) {
    RefTensor tensor;
    tensor.type = type;
    tensor.dims = dims;
    // Dims that CountOf refuses with -1 give no values, though the dims are still kept. The fill
    // is not rounded to the type.
    tensor.values.assign(static_cast<size_t>(std::max<int64_t>(CountOf(dims), 0)), fill);
    return tensor;
}

bool WholeNumbers(const RefTensor& tensor, std::vector<int64_t>* values) {
    values->clear();
    for (double v : tensor.values) {
        // The negated comparison rejects NaN; infinities pass it and fail the range test. On false
        // the list holds only the values before the offending one.
        if (!(v == std::trunc(v)) || v < -2147483648.0 || v > 2147483647.0) return false;
        values->push_back(static_cast<int64_t>(v));
    }
    return true;
}

std::string DimsText(const krni::DimsVector& dims) {
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i) text += (i ? "," : "") + std::to_string(dims[i]);
    return text + "]";
}

std::string LayerText(const RuleCall& call) {
    return "layer " + call.layer->name + " (" + call.layer->type_str + ")";
}

}  // namespace nimbo_test
