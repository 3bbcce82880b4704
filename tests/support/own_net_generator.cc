#include "support/own_net_generator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "krn/interpreter/krn/serializer.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/raw_buffer.h"
#include "support/own_model.h"
#include "support/own_net_patterns.h"

namespace nimbo_test {

Choices::Choices(const uint8_t* data, size_t size) : data_(data), size_(size), state_(1469598103934665603ull) {
    for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 1099511628211ull;
    state_ |= 1;
    seed_ = state_;
}

uint32_t Choices::Below(uint32_t bound) {
    if (bound <= 1) return 0;
    uint32_t raw;
    if (next_ < size_) {
        raw = data_[next_++];
        if (bound > 256 && next_ < size_) raw = (raw << 8) | data_[next_++];
    } else {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        raw = static_cast<uint32_t>(state_ >> 16);
    }
    return raw % bound;
}

namespace {

using krni::DataType;
using krni::DimsVector;

// Values of an input or a stored buffer stay small: every layer of a model of
// a few values runs in a sanitised build at once.
constexpr int kMaxValues = 720;

int64_t CountOf(const DimsVector& dims) {
    int64_t count = 1;
    for (int d : dims) count *= std::max(d, 0);
    return count;
}

std::string Text(int value) { return std::to_string(value); }

std::string Text(float value) { return SummaryValueText(value); }

std::string DimsText(const DimsVector& dims) { return SummaryDimsText(dims); }

// A buffer of the model: a constant of its constants section or one of a
// weight record.
struct Buffer {
    DimsVector dims;
    DataType type = krni::DATA_TYPE_FLOAT;
    // Whole numbers for int32, which Int32Of holds to int32's range where
    // they are written and fed: an edge value of INT_MAX is 2^31 as a float.
    std::vector<float> values;
    // Written with its dims (a record may leave them out).
    bool keep_dims = true;
};

// The raw buffer a model file holds: float, int32, or half (a stored buffer
// of halves, which the reader takes as it is); a record value now and then
// in another type (RetypeRecordValues), converted by value.
krni::RawBuffer RawOf(const Buffer& buffer) {
    const DimsVector dims = buffer.keep_dims ? buffer.dims : DimsVector();
    if (buffer.type == krni::DATA_TYPE_INT32) {
        std::vector<int32_t> ints;
        for (float v : buffer.values) ints.push_back(Int32Of(v));
        return Int32Buffer(ints, dims);
    }
    if (buffer.type == krni::DATA_TYPE_HALF) {
        return HalfBuffer(buffer.values, dims);
    }
    if (buffer.type != krni::DATA_TYPE_FLOAT) {
        return BufferOf(buffer.type, buffer.values, dims);
    }
    return FloatBuffer(buffer.values, dims);
}

void PutBuffer(krni::Serializer& serializer, const Buffer& buffer) { serializer.PutRaw(RawOf(buffer)); }

// Dims, type and the first values of a buffer.
std::string BufferText(const Buffer& buffer) {
    const std::string type = krni::DataTypeUtils::GetDataTypeString(buffer.type);
    std::string text = (buffer.keep_dims ? DimsText(buffer.dims) : std::string("(no dims)")) + " " +
                       (type.empty() ? "type " + Text(static_cast<int>(buffer.type)) : type) + " {";
    for (size_t i = 0; i < buffer.values.size() && i < 12; ++i) {
        const float v = buffer.values[i];
        text += (i ? " " : "") + (buffer.type == krni::DATA_TYPE_INT32 ? Text(Int32Of(v)) : Text(v));
    }
    return text + (buffer.values.size() > 12 ? " ...}" : "}");
}

struct Layer {
    std::string type;
    std::string name;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<std::string> params;
    // The weight record after its header; none when empty.
    std::vector<std::function<void(krni::Serializer&)>> record;
    // The record, readable.
    std::string record_text;
};

// What an extra input of a layer holds.
enum class Role {
    // Dims that broadcast against the first input's (fewer, ones, or the same).
    kOperand,
    // The first input's dims.
    kSame,
    // Whole numbers that index the first input.
    kIndices,
    // A list of dims-like whole numbers (a shape, repeats, pads, sizes).
    kShape,
    // One value.
    kScalar,
    // Zeros and ones of the first input's dims.
    kCondition,
};

class Builder;
typedef void (*KindMaker)(Builder&, Layer&);

struct Kind {
    const char* type;
    KindMaker make;
    // The rank the first input likes best (0: any).
    int rank;
    // Takes whole numbers as its first input.
    bool int_input;
    // Their type: int8 for the kinds of truths, which read no other.
    krni::DataType whole_type = krni::DATA_TYPE_INT32;
};

class Builder {
public:
    explicit Builder(Choices& choices) : c(choices), edgy_(choices.Percent(35)) {}

    Choices& c;
    // Whether a field takes its ordinary value: always in most models, at
    // `percent` in the others, whose fields take edge values now and then.
    // A roll is made either way, so that one byte stays one choice.
    bool Usual(int percent) {
        const bool roll = c.Percent(percent);
        return !edgy_ || roll;
    }
    // Whether a layer reads the values of its record as inputs: at `percent`,
    // always in a model whose inputs are all constants (the roll made either way).
    bool values_as_inputs = false;
    bool ValuesAsInputs(int percent) {
        const bool roll = c.Percent(percent);
        return roll || values_as_inputs;
    }
    // The dims of the layer's first input as far as the generator knows them
    // (the second layer's are guessed as the network input's).
    DimsVector dims;
    int rank() const { return static_cast<int>(dims.size()); }
    int dim(int axis) const {
        const int r = rank();
        if (r == 0) return 1;
        axis = ((axis % r) + r) % r;
        return dims[static_cast<size_t>(axis)];
    }

    // ---- field values, ordinary mostly, at edges now and then
    int Axis() {
        const int r = std::max(rank(), 1);
        if (Usual(82)) return static_cast<int>(c.Below(static_cast<uint32_t>(2 * r))) - r;
        return c.Of<int>({r, -r - 1, 5, -6, 7, INT_MAX, INT_MIN + 1});
    }
    int Small() {
        if (Usual(85)) return c.Of<int>({0, 1, 2, 3, -1, 1, 2});
        return c.Of<int>({-2, 4, 5, 7, 16, INT_MAX, -INT_MAX});
    }
    int Count() {
        if (Usual(90)) return c.Of<int>({0, 1, 1, 2, 3});
        return c.Of<int>({8, 64, -1});
    }
    int Flag() { return Usual(92) ? static_cast<int>(c.Below(2)) : c.Of<int>({-1, 2}); }
    int Mode(int modes) {
        if (Usual(85)) return static_cast<int>(c.Below(static_cast<uint32_t>(modes)));
        return c.Of<int>({-1, modes, modes + 1, 99});
    }
    float Real() {
        if (Usual(90)) return c.Of<float>({0.0f, 0.5f, 1.0f, -1.0f, 2.0f, -0.25f, 1e-5f, 6.0f, 3.0f, 0.1f});
        return c.Of<float>({1e30f, -1e30f, 1e-30f, 65504.0f, 3.4e38f});
    }
    // A dim-like entry of a shape: one of the input's, -1, 0, 1 or another.
    int ShapeEntry() {
        if (rank() > 0 && c.Percent(50)) return dim(static_cast<int>(c.Below(static_cast<uint32_t>(rank()))));
        return c.Of<int>({-1, 0, 1, 2, 3, 4, 6, -2, INT_MAX});
    }
    // An index inside every axis of the input: a forward that fails on an
    // index outside the data fails for the data, not for the instance.
    // An index inside every dim, now and then counted from the end (negative).
    int Index() {
        const int smallest = dims.empty() ? 1 : *std::min_element(dims.begin(), dims.end());
        const int index = smallest <= 1 ? 0 : static_cast<int>(c.Below(static_cast<uint32_t>(smallest)));
        return Usual(90) ? index : index - std::max(smallest, 1);
    }

    void Param(int value) { layer_->params.push_back(Text(value)); }
    void Param(float value) { layer_->params.push_back(Text(value)); }
    void Param(const std::string& token) { layer_->params.push_back(token); }
    // A count, then that many values from `value`: mostly the count `ordinary`
    // (the rank, say), sometimes another.
    template <typename F>
    void List(int ordinary, F value) {
        const int count = c.Percent(80) ? ordinary : Count();
        Param(count);
        for (int i = 0; i < count && i < 16; ++i) value();
    }

    // ---- inputs
    // Adds an extra input of the role to the layer: a network input or a
    // model constant (a shared one now and then).
    void Input(Role role, DataType type = krni::DATA_TYPE_FLOAT) {
        Buffer buffer = Make(role, type);
        const bool constant =
            role == Role::kShape || role == Role::kIndices ? c.Percent(70) : c.Percent(45);
        if (constant) {
            layer_->inputs.push_back(Constant(buffer));
        } else {
            layer_->inputs.push_back(NetworkInput(buffer));
        }
    }
    // An input of the buffer's dims and values.
    void InputOf(const Buffer& buffer, bool constant) {
        layer_->inputs.push_back(constant ? Constant(buffer) : NetworkInput(buffer));
    }
    // An int32 list as an extra input (a shape, pads, bounds): `fitting`
    // mostly, a network input now and then; any list of the shape role in
    // the models of edge values now and then.
    void ListInput(const std::vector<int>& fitting) {
        if (!Usual(85)) {
            Input(Role::kShape);
            return;
        }
        Buffer list;
        list.type = krni::DATA_TYPE_INT32;
        list.dims = {static_cast<int>(fitting.size())};
        list.values.assign(fitting.begin(), fitting.end());
        InputOf(list, c.Percent(70));
    }
    // An input of explicit dims (data of a kind's own shape).
    void InputOfDims(const DimsVector& of, DataType type = krni::DATA_TYPE_FLOAT, bool constant = false) {
        Buffer buffer;
        buffer.dims = of;
        buffer.type = type;
        Fill(buffer, Role::kSame);
        layer_->inputs.push_back(constant ? Constant(buffer) : NetworkInput(buffer));
    }
    // Gives the layer's first input other dims, when it is the network input
    // "data" (a kind of inputs of its own layout); `value` makes its values.
    template <typename F>
    void SetFirst(const DimsVector& of, F value) {
        if (layer_->inputs.empty() || layer_->inputs[0] != "data") return;
        for (NetInput& input : inputs_) {
            if (input.name != "data") continue;
            input.dims = of;
            std::vector<float>& values = input_values_["data"];
            values.resize(static_cast<size_t>(std::min<int64_t>(CountOf(of), kMaxValues)));
            for (float& v : values) v = value();
        }
        dims = of;
    }
    void SetFirstDims(const DimsVector& of) {
        SetFirst(of, [this] { return static_cast<float>(static_cast<int>(c.Below(513)) - 256) / 128.0f; });
    }

    // The weight record: the header, then what the pieces write.
    void Record(std::function<void(krni::Serializer&)> piece, const std::string& text) {
        layer_->record.push_back(std::move(piece));
        layer_->record_text += " " + text;
    }
    void RecordBuffer(const Buffer& buffer) {
        Record([buffer](krni::Serializer& s) { PutBuffer(s, buffer); }, BufferText(buffer));
    }
    void RecordInt(int value) {
        Record([value](krni::Serializer& s) { s.PutInt(value); }, Text(value));
    }
    void RecordBool(bool value) {
        Record([value](krni::Serializer& s) { s.PutBool(value); }, value ? "true" : "false");
    }
    void RecordString(const std::string& value) {
        Record([value](krni::Serializer& s) { s.PutString(value); }, "\"" + value + "\"");
    }
    void Outputs(int count) { outputs_ = std::max(count, 0); }

    Buffer Make(Role role, DataType type) {
        Buffer buffer;
        buffer.type = type;
        switch (role) {
            case Role::kOperand:
                buffer.dims = OperandDims();
                break;
            case Role::kSame:
            case Role::kCondition:
                buffer.dims = dims;
                break;
            case Role::kIndices:
                buffer.type = Usual(90) ? krni::DATA_TYPE_INT32 : krni::DATA_TYPE_FLOAT;
                buffer.dims = c.Of<DimsVector>({{2}, {1}, {3}, {2, 2}, {1, 3}});
                break;
            case Role::kShape:
                buffer.type = krni::DATA_TYPE_INT32;
                buffer.dims = {c.Percent(70) ? std::max(rank(), 1) : static_cast<int>(c.Below(6))};
                break;
            case Role::kScalar:
                buffer.dims = c.Percent(70) ? DimsVector{1} : DimsVector{};
                break;
        }
        Fill(buffer, role);
        return buffer;
    }

    DimsVector OperandDims() {
        DimsVector of = dims;
        switch (c.Below(6)) {
            case 0:  // the same
                break;
            case 1:  // ones here and there
                for (int& d : of) {
                    if (c.Percent(50)) d = 1;
                }
                break;
            case 2:  // fewer dims, the innermost
                if (!of.empty()) of.erase(of.begin(), of.begin() + c.Below(static_cast<uint32_t>(of.size()) + 1));
                break;
            case 3:  // one value
                of = c.Percent(50) ? DimsVector{1} : DimsVector{};
                break;
            case 4:  // a batch of its own
                if (!of.empty()) of[0] = 2;
                break;
            default:  // anything
                of.clear();
                for (uint32_t i = c.Below(6); i > 0; --i) of.push_back(1 + static_cast<int>(c.Below(4)));
                break;
        }
        return of;
    }

    void Fill(Buffer& buffer, Role role) {
        const int64_t count = CountOf(buffer.dims);
        if (count > kMaxValues) {
            buffer.dims = {1};
        }
        buffer.values.resize(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(CountOf(buffer.dims), 0), kMaxValues)));
        for (float& v : buffer.values) {
            switch (role) {
                case Role::kIndices:
                    v = static_cast<float>(Index());
                    break;
                case Role::kShape:
                    v = static_cast<float>(ShapeEntry());
                    break;
                case Role::kCondition:
                    v = static_cast<float>(c.Below(2));
                    break;
                default:
                    v = buffer.type == krni::DATA_TYPE_INT32 || buffer.type == krni::DATA_TYPE_INT8
                            ? static_cast<float>(static_cast<int>(c.Below(9)) - 4)
                            : static_cast<float>(static_cast<int>(c.Below(513)) - 256) / 128.0f;
                    break;
            }
        }
    }

    std::string NetworkInput(const Buffer& buffer) {
        const std::string name = "in" + std::to_string(inputs_.size());
        DimsVector of = buffer.dims;
        if (of.empty()) of = {1};  // a network input holds at least one dim
        inputs_.push_back({name, of, buffer.type});
        Buffer values = buffer;
        values.dims = of;
        values.values.resize(static_cast<size_t>(std::min<int64_t>(CountOf(of), kMaxValues)));
        input_values_[name] = values.values;
        return name;
    }
    std::string Constant(const Buffer& buffer) {
        // Layers that read one constant at different ranks share it now and then.
        if (!constants_.empty() && c.Percent(25)) {
            return std::next(constants_.begin(), c.Below(static_cast<uint32_t>(constants_.size())))->first;
        }
        const std::string name = "k" + std::to_string(constants_.size());
        constants_[name] = buffer;
        // A float constant stored as halves now and then: files may hold them.
        if (buffer.type == krni::DATA_TYPE_FLOAT && c.Percent(5)) constants_[name].type = krni::DATA_TYPE_HALF;
        return name;
    }

    struct NetInput {
        std::string name;
        DimsVector dims;
        DataType type;
    };

    // Starts a layer of the kind over `first` (a blob of `first_dims`).
    void Begin(Layer* layer, const DimsVector& first_dims) {
        layer_ = layer;
        dims = first_dims;
        outputs_ = 1;
    }
    int outputs() const { return outputs_; }

    std::vector<NetInput> inputs_;
    NamedValues input_values_;
    std::map<std::string, Buffer> constants_;
    // Layers that compute values from the dims, ahead of the generated ones
    // (ValuesFromDims), and the axes of "data" whose extents they follow.
    std::vector<Layer> feeders_;
    std::set<int> value_axes_;

private:
    const bool edgy_;
    Layer* layer_ = nullptr;
    int outputs_ = 1;
};

// ---- the kinds

void Axis1(Builder& b, Layer&) { b.Param(b.Axis()); }
void Reals2(Builder& b, Layer&) {
    b.Param(b.Real());
    b.Param(b.Real());
}

void Binary(Builder& b, Layer& l) {
    const int index = b.Usual(85) ? b.c.Of<int>({-1, -1, 0, 1}) : b.c.Of<int>({2, -2, 5});
    b.Param(index);
    // And reads truths, int8 without scales, beside its int8 data.
    const bool truths = krni::GlobalConvertLayerType(l.type) == krni::LAYER_AND;
    if (index == 0 || index == 1) {
        Buffer constant = b.Make(Role::kOperand, truths ? krni::DATA_TYPE_INT8 : krni::DATA_TYPE_FLOAT);
        constant.keep_dims = b.c.Percent(85);
        if (krni::GlobalConvertLayerType(l.type) == krni::LAYER_EQUAL) {
            // The own format holds no weight record of an Equal: its constant
            // operand is a model constant, on the side the index names.
            constant.keep_dims = true;
            l.params.back() = Text(-1);
            l.inputs.insert(l.inputs.begin() + index, b.Constant(constant));
            return;
        }
        b.RecordBuffer(constant);
        if (b.c.Percent(10)) b.Input(Role::kOperand, constant.type);
        return;
    }
    if (b.c.Percent(8)) {
        l.inputs.push_back(l.inputs[0]);  // the same blob twice
        return;
    }
    if (b.c.Percent(93)) {
        const DataType other = b.Usual(90) ? krni::DATA_TYPE_FLOAT : krni::DATA_TYPE_INT32;
        b.Input(Role::kOperand, truths ? krni::DATA_TYPE_INT8 : other);
    }
}

void Clip(Builder& b, Layer& l) {
    if (b.c.Percent(70)) {
        const auto bounds = b.c.Of<std::pair<float, float>>({{-1.0f, 1.0f}, {0.0f, 6.0f}, {1.0f, -1.0f}, {-0.5f, 0.5f}});
        b.Param(bounds.first);
        b.Param(bounds.second);
    } else {
        Reals2(b, l);
    }
    // The bounds as inputs: the lower one, and the upper one too now and then.
    if (b.ValuesAsInputs(25)) {
        b.Input(Role::kScalar);
        if (b.ValuesAsInputs(50)) b.Input(Role::kScalar);
    }
}

void Power(Builder& b, Layer&) {
    b.Param(b.c.Of<float>({2.0f, 0.5f, 3.0f, -1.0f, 0.0f, 1.5f, 1.0f}));
    b.Param(b.Real());
    b.Param(b.Real());
    if (b.ValuesAsInputs(25)) b.Input(Role::kScalar);  // the exponent
}

void Cast(Builder& b, Layer&) { b.Param(b.Usual(85) ? b.c.Of<int>({0, 3, 2, 1, 4}) : b.c.Of<int>({5, -1, 7})); }

void Concat(Builder& b, Layer&) {
    const int axis = b.Axis();
    b.Param(axis);
    for (uint32_t i = b.c.Below(3); i > 0; --i) {
        Buffer other = b.Make(Role::kSame, krni::DATA_TYPE_FLOAT);
        if (b.rank() > 0 && b.c.Percent(40)) {
            other.dims[static_cast<size_t>(((axis % b.rank()) + b.rank()) % b.rank())] = 1 + static_cast<int>(b.c.Below(3));
            b.Fill(other, Role::kSame);
        }
        b.InputOfDims(other.dims, krni::DATA_TYPE_FLOAT, b.c.Percent(40));
    }
}

void Reshape(Builder& b, Layer&) {
    b.Param(b.Usual(85) ? 0 : b.Small());
    b.Param(b.Usual(85) ? -1 : b.Small());
    int64_t count = 1;
    for (int d : b.dims) count *= d;
    DimsVector shape;
    switch (b.c.Below(5)) {
        case 0:
            shape = {static_cast<int>(count)};
            break;
        case 1:
            shape = {0, -1};
            break;
        case 2:
            shape = {1, -1, 1};
            break;
        case 3:
            shape = b.dims;
            std::reverse(shape.begin(), shape.end());
            break;
        default:
            for (uint32_t i = b.c.Below(6); i > 0; --i) shape.push_back(b.ShapeEntry());
            break;
    }
    b.Param(static_cast<int>(shape.size()));
    for (int d : shape) b.Param(d);
    b.Param(b.Flag());
    // The shape as an input, one that fits the input.
    if (b.ValuesAsInputs(15)) {
        DimsVector fits = b.c.Of<DimsVector>({{static_cast<int>(count)}, {-1, 1}, b.dims});
        if (b.c.Percent(50)) std::reverse(fits.begin(), fits.end());
        b.ListInput(fits);
    }
}

void Squeeze(Builder& b, Layer&) {
    std::vector<int> axes;
    for (int i = 0; i < b.rank(); ++i) {
        if (b.dim(i) == 1 && b.c.Percent(60)) axes.push_back(b.c.Percent(50) ? i : i - b.rank());
    }
    if (b.c.Percent(25)) axes = {b.Axis()};
    b.Param(static_cast<int>(axes.size()));
    for (int axis : axes) b.Param(axis);
}

void Unsqueeze(Builder& b, Layer&) {
    const int count = b.Usual(85) ? 1 + static_cast<int>(b.c.Below(3)) : b.Count();
    b.Param(count);
    const int out_rank = b.rank() + std::max(count, 0);
    for (int i = 0; i < count && i < 8; ++i) {
        b.Param(b.Usual(85) ? static_cast<int>(b.c.Below(static_cast<uint32_t>(2 * out_rank))) - out_rank
                                : b.Axis());
    }
}

void Permute(Builder& b, Layer&) {
    std::vector<int> order(static_cast<size_t>(b.rank()));
    for (int i = 0; i < b.rank(); ++i) order[static_cast<size_t>(i)] = i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[b.c.Below(static_cast<uint32_t>(i))]);
    if (b.c.Percent(15) && !order.empty()) order[b.c.Below(static_cast<uint32_t>(order.size()))] = b.Axis();
    if (b.c.Percent(10)) order.resize(b.c.Below(static_cast<uint32_t>(order.size()) + 2), 0);
    b.Param(static_cast<int>(order.size()));
    for (int axis : order) b.Param(axis);
}

int SliceBound(Builder& b) {
    if (b.Usual(85)) return b.c.Of<int>({0, 1, 2, -1, -2, 3, INT_MAX});
    return b.c.Of<int>({-2147483647, INT_MIN, 100, -100});
}
int SliceStride(Builder& b) { return b.Usual(85) ? b.c.Of<int>({1, 1, 2, -1, -2}) : b.c.Of<int>({0, 3, -3, INT_MIN}); }

// The bounds of one sliced axis of `extent` for the stride: mostly a span
// that holds positions, from a begin inside the axis (counted from the end
// now and then) or far before the edge the stride starts from, to an end in
// the stride's direction inside the axis, at its edge or far past it (the
// clamped part); any bounds now and then. `zero_ends` (the first form): an
// end of 0 is the end of the axis, so index 0 is written counted from the end.
std::pair<int, int> SliceAxisBounds(Builder& b, int extent, int stride, bool zero_ends) {
    if (!b.Usual(85) || stride == 0) {
        const int begin = SliceBound(b);
        return {begin, SliceBound(b)};
    }
    const int d = std::max(extent, 1);
    int at = static_cast<int>(b.c.Below(static_cast<uint32_t>(d)));
    int begin = at;
    switch (b.c.Below(4)) {
        case 0:
            begin = at - d;
            break;
        case 1:
            at = stride > 0 ? 0 : d - 1;
            begin = stride > 0 ? b.c.Of<int>({-d - 1, -100, INT_MIN + 1}) : b.c.Of<int>({d, 100, INT_MAX});
            break;
        default:
            break;
    }
    if (stride > 0) {
        const int stop = at + 1 + static_cast<int>(b.c.Below(static_cast<uint32_t>(d - at)));
        if (stop < d) return {begin, b.c.Percent(70) ? stop : stop - d};
        return {begin, zero_ends ? b.c.Of<int>({0, d, 100, INT_MAX}) : b.c.Of<int>({d, 100, INT_MAX})};
    }
    const int stop = static_cast<int>(b.c.Below(static_cast<uint32_t>(at + 1))) - 1;
    if (stop >= 0) return {begin, b.c.Percent(70) && !(zero_ends && stop == 0) ? stop : stop - d};
    return {begin, b.c.Of<int>({-d - 1, -100, -2147483647, INT_MIN})};
}

// Each list of a slice line: the count `n` (which the entries drawn may not
// match, at most 8 of them), then the entries.
void SliceLists(Builder& b, int n, const std::vector<std::vector<int>>& lists) {
    for (const std::vector<int>& list : lists) {
        b.Param(n);
        for (int value : list) b.Param(value);
    }
}

// Lists of one entry per axis, outermost first as the line lists them.
void StridedSlice(Builder& b, Layer&) {
    const int n = b.Usual(85) ? b.rank() : b.Count();
    std::vector<std::vector<int>> lists(3);
    for (int i = 0; i < n && i < 8; ++i) {
        const int stride = SliceStride(b);
        const std::pair<int, int> bounds = SliceAxisBounds(b, b.dim(i), stride, true);
        lists[0].push_back(bounds.first);
        lists[1].push_back(bounds.second);
        lists[2].push_back(stride);
    }
    SliceLists(b, n, lists);
}

void StridedSliceV2(Builder& b, Layer&) {
    const int n = b.Usual(85) ? 1 + static_cast<int>(b.c.Below(static_cast<uint32_t>(std::max(b.rank(), 1)))) : b.Count();
    // Distinct axes mostly (counted from the end now and then), any now and then.
    std::vector<int> order(static_cast<size_t>(b.rank()));
    for (int i = 0; i < b.rank(); ++i) order[static_cast<size_t>(i)] = i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[b.c.Below(static_cast<uint32_t>(i))]);
    std::vector<std::vector<int>> lists(4);
    for (int i = 0; i < n && i < 8; ++i) {
        const bool distinct = b.Usual(85) && i < b.rank();
        const int axis = distinct ? order[static_cast<size_t>(i)] - (b.c.Percent(30) ? b.rank() : 0) : b.Axis();
        const int stride = SliceStride(b);
        const std::pair<int, int> bounds = SliceAxisBounds(b, b.dim(axis), stride, false);
        lists[0].push_back(bounds.first);
        lists[1].push_back(bounds.second);
        lists[2].push_back(axis);
        lists[3].push_back(stride);
    }
    SliceLists(b, n, lists);
    // The begins as an input, the ends too now and then, one per axis: bounds
    // of their own for the record's axes and strides, which they replace.
    if (b.ValuesAsInputs(20)) {
        for (int input = 0; input < (b.c.Percent(50) ? 2 : 1); ++input) {
            std::vector<int> bounds(static_cast<size_t>(std::min(std::max(n, 1), 8)));
            for (size_t i = 0; i < bounds.size(); ++i) {
                if (i >= lists[2].size()) {
                    bounds[i] = SliceBound(b);
                    continue;
                }
                const std::pair<int, int> drawn = SliceAxisBounds(b, b.dim(lists[2][i]), lists[3][i], false);
                bounds[i] = input == 0 ? drawn.first : drawn.second;
            }
            b.ListInput(bounds);
        }
    }
}

void SplitV(Builder& b, Layer&) {
    const int axis = b.Axis();
    b.Param(axis);
    const int extent = b.dim(axis);
    std::vector<int> slices;
    switch (b.c.Below(4)) {
        case 0:
            slices = {extent};
            break;
        case 1:
            slices = {extent / 2, extent - extent / 2};
            break;
        case 2:
            slices = {1, std::max(extent - 1, 0), 0};
            break;
        default:
            for (uint32_t i = 1 + b.c.Below(3); i > 0; --i) slices.push_back(b.c.Of<int>({0, 1, 2, -1, 3}));
            break;
    }
    b.Param(static_cast<int>(slices.size()));
    for (int s : slices) b.Param(s);
    b.Outputs(b.Usual(90) ? static_cast<int>(slices.size()) : 1 + static_cast<int>(b.c.Below(3)));
}

void Expand(Builder& b, Layer&) {
    DimsVector shape = b.dims;
    for (int& d : shape) {
        if (d == 1 && b.c.Percent(50)) d = 2 + static_cast<int>(b.c.Below(2));
    }
    if (b.c.Percent(25)) shape.insert(shape.begin(), 2);
    if (b.c.Percent(15)) shape.erase(shape.begin(), shape.begin() + b.c.Below(static_cast<uint32_t>(shape.size()) + 1));
    b.Param(static_cast<int>(shape.size()));
    for (int d : shape) b.Param(d);
    if (b.ValuesAsInputs(15)) b.Input(Role::kShape);
}

void Tile(Builder& b, Layer&) {
    const int n = b.Usual(85) ? b.rank() : static_cast<int>(b.c.Below(6));
    for (int i = 0; i < n; ++i) b.Param(b.Usual(85) ? b.c.Of<int>({1, 1, 2, 3}) : b.c.Of<int>({0, -1, 100000}));
    if (b.ValuesAsInputs(12)) b.Input(Role::kShape);
}

int PadAmount(Builder& b) { return b.Usual(80) ? b.c.Of<int>({0, 0, 1, 2}) : b.c.Of<int>({-1, 3, 5, INT_MAX}); }

void Pad(Builder& b, Layer&) {
    b.Param(0);
    b.Param(0);
    for (int i = 0; i < 6; ++i) b.Param(PadAmount(b));
    b.Param(b.Mode(3));
    b.Param(b.Real());
}

void PadV2(Builder& b, Layer&) {
    const int n = b.Usual(85) ? b.rank() : b.Count();
    b.Param(n);
    for (int i = 0; i < 2 * n && i < 16; ++i) b.Param(PadAmount(b));
    b.Param(b.Mode(3));
    b.Param(b.Real());
    // The pads as an input, two per axis.
    if (b.ValuesAsInputs(10)) {
        std::vector<int> pads(static_cast<size_t>(2 * std::max(b.rank(), 1)));
        for (int& pad : pads) pad = b.c.Of<int>({0, 0, 1, 2});
        b.ListInput(pads);
    }
}

void Gather(Builder& b, Layer& l) {
    b.Param(b.Axis());
    const int data_stored = b.c.Percent(20) ? 1 : 0;
    const int indices_stored = b.c.Percent(50) ? 1 : 0;
    b.Param(data_stored);
    b.Param(indices_stored);
    if (b.c.Percent(90)) {
        b.RecordInt(data_stored);
        if (data_stored) b.RecordBuffer(b.Make(Role::kSame, krni::DATA_TYPE_FLOAT));
        b.RecordInt(indices_stored);
        if (indices_stored) {
            Buffer indices = b.Make(Role::kIndices, krni::DATA_TYPE_INT32);
            indices.keep_dims = b.c.Percent(90);
            b.RecordBuffer(indices);
        }
    }
    if (data_stored && b.c.Percent(70)) l.inputs.clear();
    if (!indices_stored) b.Input(Role::kIndices);
    if (l.inputs.empty()) b.Input(Role::kIndices);
}

void GatherND(Builder& b, Layer&) {
    b.Param(b.Usual(85) ? 0 : b.c.Of<int>({1, -1, 2}));
    const int depth = b.Usual(85) ? std::max(b.rank(), 1)
                                  : 1 + static_cast<int>(b.c.Below(static_cast<uint32_t>(std::max(b.rank(), 1))));
    Buffer indices;
    indices.type = krni::DATA_TYPE_INT32;
    indices.dims = {1 + static_cast<int>(b.c.Below(3)), b.Usual(90) ? depth : b.rank() + 1};
    b.Fill(indices, Role::kIndices);
    b.InputOf(indices, b.c.Percent(60));
}

// Indices and updates of the data's rank, a slice of it along `axis`.
void ScatterInputs(Builder& b, Layer&, bool stored_allowed) {
    DimsVector slice = b.dims;
    if (!slice.empty() && b.c.Percent(70)) slice[b.c.Below(static_cast<uint32_t>(slice.size()))] = 1;
    if (b.c.Percent(10) && !slice.empty()) slice.pop_back();
    Buffer indices;
    indices.type = krni::DATA_TYPE_INT32;
    indices.dims = slice;
    b.Fill(indices, Role::kIndices);
    for (float& v : indices.values) v = 0.0f;
    Buffer updates = indices;
    updates.type = krni::DATA_TYPE_FLOAT;
    b.Fill(updates, Role::kSame);
    if (stored_allowed && b.c.Percent(40)) {
        b.RecordBool(true);
        b.RecordBuffer(indices);
        b.RecordBool(false);
        b.InputOf(updates, false);
        return;
    }
    if (stored_allowed && b.c.Percent(50)) {
        b.RecordBool(false);
        b.RecordBool(false);
    }
    b.InputOf(indices, b.c.Percent(50));
    b.InputOf(updates, false);
}

void Scatter(Builder& b, Layer& l) {
    b.Param(b.Axis());
    ScatterInputs(b, l, true);
}
void ScatterElements(Builder& b, Layer& l) {
    b.Param(b.Axis());
    b.Param(b.Mode(3));
    ScatterInputs(b, l, false);
}
void ScatterND(Builder& b, Layer& l) {
    Buffer indices;
    indices.type = krni::DATA_TYPE_INT32;
    indices.dims = {1 + static_cast<int>(b.c.Below(2)), 1 + static_cast<int>(b.c.Below(static_cast<uint32_t>(std::max(b.rank(), 1))))};
    b.Fill(indices, Role::kIndices);
    for (float& v : indices.values) v = 0.0f;
    DimsVector update_dims = {indices.dims[0]};
    for (int i = indices.dims[1]; i < b.rank(); ++i) update_dims.push_back(b.dim(i));
    if (b.c.Percent(30)) {
        b.RecordBool(true);
        b.RecordBuffer(indices);
        b.RecordBool(false);
    } else {
        b.InputOf(indices, b.c.Percent(50));
    }
    b.InputOfDims(update_dims);
    (void)l;
}

void OneHot(Builder& b, Layer&) {
    b.Param(b.c.Percent(70) ? -1 : b.Axis());
    b.Param(b.Usual(85) ? b.c.Of<int>({2, 3, 4}) : b.c.Of<int>({0, -1, 1}));
    b.Param(b.Real());
    b.Param(b.Real());
    // The depth as an input, and the off and on values mostly too.
    if (b.ValuesAsInputs(30)) {
        Buffer depth;
        depth.type = krni::DATA_TYPE_INT32;
        depth.dims = {1};
        depth.values = {static_cast<float>(2 + b.c.Below(3))};
        b.InputOf(depth, b.c.Percent(60));
        if (b.c.Percent(80)) {
            Buffer values;
            values.dims = {2};
            b.Fill(values, Role::kScalar);
            b.InputOf(values, b.c.Percent(60));
        }
    }
}

void Where(Builder& b, Layer&) {
    // x (the first input), y, then the condition, as the kind reads them.
    b.Input(Role::kOperand);
    b.Input(Role::kCondition, b.c.Percent(70) ? krni::DATA_TYPE_INT8 : b.c.Of({krni::DATA_TYPE_INT32, krni::DATA_TYPE_FLOAT}));
}

void TopK(Builder& b, Layer&) {
    b.Param(b.Axis());
    b.Param(b.Flag());
    b.Param(b.Flag());
    b.Param(b.Usual(85) ? b.c.Of<int>({1, 2, 3, 1}) : b.c.Of<int>({0, -1, 100}));
    b.Outputs(b.c.Percent(75) ? 2 : b.c.Of<int>({1, 3}));
    if (b.ValuesAsInputs(25)) {  // k as an input
        Buffer k;
        k.type = krni::DATA_TYPE_INT32;
        k.dims = {1};
        k.values = {static_cast<float>(1 + b.c.Below(3))};
        b.InputOf(k, b.c.Percent(60));
    }
}

void ArgMaxOrMin(Builder& b, Layer&) {
    b.Param(b.Flag());
    b.Param(b.Axis());
    b.Param(b.Flag());
    b.Param(b.Flag());
}

void Reduce(Builder& b, Layer&) {
    b.Param(b.Flag());
    const int n = b.Usual(85) ? static_cast<int>(b.c.Below(static_cast<uint32_t>(b.rank() + 1))) : 3;
    std::set<int> used;
    for (int i = 0; i < n; ++i) {
        int axis = b.Axis();
        if (b.c.Percent(90) && used.count(axis)) continue;
        used.insert(axis);
        b.Param(axis);
    }
}

void MatMul(Builder& b, Layer&) {
    const int position = b.Usual(90) ? b.c.Of<int>({-1, 0, 1, 1}) : b.c.Of<int>({2, -2});
    b.Param(position);
    const int inner = b.dim(-1);
    const int n = 1 + static_cast<int>(b.c.Below(3));
    Buffer weight;
    if (position == 1) {
        weight.dims = b.Usual(85) ? DimsVector{inner, n} : DimsVector{1, inner, n};
    } else if (position == 0) {
        weight.dims = {n, b.rank() >= 2 ? b.dim(-2) : 1};
    } else {
        weight.dims = b.rank() >= 2 ? DimsVector{inner, n} : DimsVector{inner};
    }
    if (b.c.Percent(8)) weight.dims = {n + 1, n};
    b.Fill(weight, Role::kSame);
    if (position == 0 || position == 1) {
        weight.keep_dims = b.c.Percent(92);
        b.RecordBuffer(weight);
    } else {
        b.InputOfDims(weight.dims, krni::DATA_TYPE_FLOAT, b.c.Percent(50));
    }
}

std::vector<float> Weights(Builder& b, int64_t count) {
    std::vector<float> values(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 0), 1 << 14)));
    for (float& v : values) v = static_cast<float>(static_cast<int>(b.c.Below(257)) - 128) / 128.0f;
    return values;
}

Buffer Flat(std::vector<float> values, bool with_dims = true) {
    Buffer buffer;
    buffer.dims = {static_cast<int>(values.size())};
    buffer.values = std::move(values);
    buffer.keep_dims = with_dims;
    return buffer;
}

// A count that fits the input (`fit`) mostly, another now and then.
int64_t Fitting(Builder& b, int64_t fit) { return b.Usual(90) ? fit : b.c.Of<int64_t>({0, 1, fit + 1, fit * 2}); }

void InnerProduct(Builder& b, Layer& l) {
    const int outputs = b.Usual(85) ? b.c.Of<int>({1, 2, 3}) : b.c.Of<int>({0, -1});
    const int bias = b.Flag();
    const int axis = b.Usual(80) ? 1 : b.c.Of<int>({0, 2, -1, 3, 5});
    b.Param(outputs);
    b.Param(bias);
    b.Param(0);
    b.Param(axis);
    int64_t length = 1;
    for (int i = std::max(axis, 0); i < b.rank(); ++i) length *= b.dim(i);
    b.RecordString(l.name);
    b.RecordBuffer(Flat(Weights(b, Fitting(b, std::max(outputs, 0) * length))));
    b.RecordBuffer(Flat(Weights(b, bias == 1 ? Fitting(b, std::max(outputs, 0)) : 0)));
}

// The convolution family over `axes` spatial axes: group, channels, kernels,
// strides, pads, bias, pad type, dilations, activation.
void ConvOf(Builder& b, Layer& l, int axes, bool deconv) {
    const int in = b.dim(1);
    const int group = b.Usual(80) ? 1 : b.c.Of<int>({in, 2, 0, -1});
    const int out = b.Usual(85) ? (group > 1 ? group : 1) * b.c.Of<int>({1, 2, 3}) : b.c.Of<int>({0, -1, 5});
    b.Param(group);
    b.Param(b.Usual(90) ? in : b.Small());
    b.Param(out);
    int64_t window = 1;
    for (int i = 0; i < axes; ++i) {
        const int k = b.Usual(85) ? b.c.Of<int>({1, 2, 3}) : b.c.Of<int>({0, -1, 7});
        window *= std::max(k, 0);
        b.Param(k);
    }
    for (int i = 0; i < axes; ++i) b.Param(b.Usual(85) ? b.c.Of<int>({1, 1, 2}) : b.c.Of<int>({0, -1, 3}));
    for (int i = 0; i < (axes == 1 ? 2 : axes); ++i) b.Param(PadAmount(b));
    const int bias = b.Flag();
    b.Param(bias);
    b.Param(b.Usual(80) ? 0 : b.c.Of<int>({-1, 1, 2, 3, -234}));
    for (int i = 0; i < axes; ++i) b.Param(b.Usual(85) ? 1 : b.c.Of<int>({2, 0, -1}));
    b.Param(b.Usual(80) ? 0 : b.c.Of<int>({1, 2, 3, 4, 256, 9}));
    const int g = std::max(group, 1);
    const int64_t filter = (deconv ? int64_t{in} * (std::max(out, 0) / g) : int64_t{std::max(out, 0)} * (in / g)) * window;
    b.RecordString(l.name);
    b.RecordInt(bias);
    b.RecordBuffer(Flat(Weights(b, Fitting(b, filter))));
    if (bias != 0) b.RecordBuffer(Flat(Weights(b, Fitting(b, std::max(out, 0)))));
}
void Conv(Builder& b, Layer& l) { ConvOf(b, l, 2, false); }
void Deconv(Builder& b, Layer& l) { ConvOf(b, l, 2, true); }
void Conv1D(Builder& b, Layer& l) { ConvOf(b, l, 1, false); }
void Conv3D(Builder& b, Layer& l) { ConvOf(b, l, 3, false); }

void PoolingOf(Builder& b, int axes) {
    b.Param(b.Mode(2));
    for (int i = 0; i < axes; ++i) b.Param(b.Usual(85) ? b.c.Of<int>({1, 2, 3, 0}) : b.c.Of<int>({-1, 9}));
    for (int i = 0; i < axes; ++i) b.Param(b.Usual(85) ? b.c.Of<int>({1, 2, 1}) : b.c.Of<int>({0, -1, 4}));
    for (int i = 0; i < axes; ++i) b.Param(PadAmount(b));
    for (int i = 0; i < axes; ++i) b.Param(b.Usual(85) ? -1 : b.Small());
    b.Param(b.Usual(80) ? 0 : b.c.Of<int>({1, -1, 2}));
    b.Param(b.Flag());
}
void Pooling(Builder& b, Layer&) {
    PoolingOf(b, 2);
    if (b.c.Percent(30)) {
        b.Param(b.Flag());
        b.Param(b.c.Of<int>({1, 2, 0, 3}));
        b.Param(b.c.Of<int>({1, 2, 0, 3}));
    }
}
void Pooling1D(Builder& b, Layer&) { PoolingOf(b, 1); }
void Pooling3D(Builder& b, Layer&) { PoolingOf(b, 3); }

// Weights along the channels: one per channel mostly.
Buffer PerChannel(Builder& b) {
    const int channels = b.rank() >= 2 ? b.dim(1) : b.dim(0);
    return Flat(Weights(b, b.Usual(85) ? channels : b.c.Of<int>({1, channels + 1, 0})), b.c.Percent(90));
}

void BatchNormCxx(Builder& b, Layer&) {
    b.RecordBuffer(PerChannel(b));
    b.RecordBuffer(b.Usual(85) ? PerChannel(b) : Flat({}));
}
void BatchNormEx(Builder& b, Layer& l) {
    const Buffer mean = PerChannel(b);
    Buffer variance = mean;
    for (float& v : variance.values) v = std::fabs(v) + 0.5f;
    b.RecordString(l.name);
    b.RecordInt(0);
    b.RecordBuffer(mean);
    b.RecordBuffer(variance);
    b.RecordBuffer(Flat({b.c.Of<float>({1.0f, 2.0f, 0.0f})}));
}
void InstanceNorm(Builder& b, Layer&) {
    b.Param(b.Usual(85) ? b.dim(1) : b.Small());
    b.Param(b.Usual(85) ? 1e-5f : b.c.Of<float>({0.0f, 1e-3f}));
    b.RecordBuffer(PerChannel(b));
    b.RecordBuffer(PerChannel(b));
}
void Scale(Builder& b, Layer& l) {
    const int bias = b.Flag();
    b.Param(b.Usual(85) ? 1 : b.Axis());
    b.Param(b.Usual(85) ? 1 : b.Small());
    b.Param(bias);
    b.RecordString(l.name);
    b.RecordInt(bias);
    b.RecordBuffer(PerChannel(b));
    if (bias != 0) b.RecordBuffer(PerChannel(b));
}
void PRelu(Builder& b, Layer& l) {
    const int shared = b.c.Percent(20) ? 1 : 0;
    b.Param(shared);
    b.Param(0);
    b.RecordString(l.name);
    b.RecordBuffer(shared ? Flat(Weights(b, 1)) : PerChannel(b));
}
void BiasAdd(Builder& b, Layer&) { b.RecordBuffer(PerChannel(b)); }

void LayerNorm(Builder& b, Layer&) {
    const int reduced = b.Usual(85) ? 1 + static_cast<int>(b.c.Below(static_cast<uint32_t>(std::max(b.rank(), 1)))) : b.c.Of<int>({0, -1, 9});
    b.Param(reduced);
    b.Param(b.Usual(85) ? 1e-5f : b.c.Of<float>({0.0f, 1e-3f}));
    DimsVector trailing;
    for (int i = std::max(b.rank() - std::max(reduced, 0), 0); i < b.rank(); ++i) trailing.push_back(b.dim(i));
    if (trailing.empty()) trailing = {1};
    b.InputOfDims(trailing, krni::DATA_TYPE_FLOAT, b.c.Percent(60));
    b.InputOfDims(trailing, krni::DATA_TYPE_FLOAT, b.c.Percent(60));
}
void GroupNorm(Builder& b, Layer&) {
    const int channels = b.rank() >= 2 ? b.dim(1) : 1;
    b.Param(b.Usual(85) ? b.c.Of<int>({1, channels}) : b.c.Of<int>({0, 2, -1}));
    b.Param(b.Usual(85) ? 1e-5f : 0.0f);
    if (b.c.Percent(92)) {
        b.InputOfDims({b.Usual(90) ? channels : channels + 1}, krni::DATA_TYPE_FLOAT, b.c.Percent(60));
        b.InputOfDims({channels}, krni::DATA_TYPE_FLOAT, b.c.Percent(60));
    }
}

void LRN(Builder& b, Layer&) {
    b.Param(b.c.Of<float>({1e-4f, 1.0f, -0.5f}));
    b.Param(b.c.Of<float>({0.75f, 0.5f, 2.0f}));
    b.Param(b.c.Of<float>({1.0f, 2.0f, 0.0f}));
    b.Param(b.Usual(85) ? b.c.Of<int>({1, 3, 5}) : b.c.Of<int>({0, -1, 2}));
}
void Normalize(Builder& b, Layer&) {
    b.Param(b.Usual(85) ? 0 : 1);
    b.Param(b.c.Of<float>({1e-4f, 1e-10f, 0.0f}));
    b.Param(b.Flag());
    b.Param(b.Usual(85) ? 1 : b.Axis());
    b.Param(b.Usual(85) ? b.c.Of<int>({1, 2}) : b.c.Of<int>({3, INT_MAX, INT_MIN, 0}));
}

void Upsample(Builder& b, Layer&) {
    // Nearest, bilinear or cubic (1 to 3) mostly; 0 and the rest are refused.
    b.Param(b.Usual(85) ? 1 + static_cast<int>(b.c.Below(3)) : b.Mode(4));
    b.Param(b.Usual(85) ? b.c.Of<float>({2.0f, 1.0f, 0.5f, 1.5f}) : b.Real());
    b.Param(b.Usual(85) ? b.c.Of<float>({2.0f, 1.0f, 0.5f, 1.5f}) : b.Real());
    b.Param(b.Flag());
    if (b.c.Percent(30)) {
        b.Param(b.c.Of<int>({2, 4, 1, 0, 3}));
        b.Param(b.c.Of<int>({2, 4, 1, 0, 3}));
    }
    // The scales of N, C, H and W as an input now and then.
    if (b.ValuesAsInputs(15)) {
        Buffer scales;
        const float scale = b.c.Of<float>({2.0f, 1.0f, 0.5f, 1.5f});
        scales.dims = {4};
        scales.values = {1.0f, 1.0f, scale, b.Usual(85) ? scale : b.Real()};
        b.InputOf(scales, b.c.Percent(70));
    }
}

void PixelShuffle(Builder& b, Layer&) { b.Param(b.Usual(85) ? b.c.Of<int>({1, 2}) : b.c.Of<int>({3, 0, -1})); }
void Reorg(Builder& b, Layer&) {
    b.Param(b.Usual(85) ? b.c.Of<int>({1, 2}) : b.c.Of<int>({3, 0, -1}));
    b.Param(b.Flag());
    b.Param(0);
    b.Param(b.Mode(2));
}
void Shuffle(Builder& b, Layer&) { b.Param(b.Usual(85) ? b.c.Of<int>({1, 2, 3, -2}) : b.c.Of<int>({0, 4, INT_MIN})); }
// Values inside the bins: one outside fails for the data.
void Histogram(Builder& b, Layer&) {
    const int bins = b.Usual(85) ? b.c.Of<int>({1, 4, 16}) : b.c.Of<int>({0, -1});
    b.Param(bins);
    const DimsVector dims = b.dims;
    b.SetFirst(dims, [&b, bins] { return static_cast<float>(b.c.Below(static_cast<uint32_t>(std::max(bins, 1)))); });
}
void BitShift(Builder& b, Layer&) {
    b.Param(b.Flag());
    b.Param(b.Usual(85) ? b.c.Of<int>({0, 1, 3}) : b.c.Of<int>({31, 32, -1}));
}
void Einsum(Builder& b, Layer&) {
    b.Param(std::string(b.c.Of<const char*>({"ij->i", "ij->ji", "ii->i", "ij->", "i->i", "bij->bji", "ij->ij",
                                              "iij->j", "abc->cab", "...->...", "ij"})));
}
void GridSample(Builder& b, Layer&) {
    b.Param(b.Mode(3));
    b.Param(b.Mode(3));
    b.Param(b.Flag());
    Buffer grid;
    grid.dims = {b.dim(0), 1 + static_cast<int>(b.c.Below(3)), 1 + static_cast<int>(b.c.Below(3)), 2};
    b.Fill(grid, Role::kSame);
    b.InputOfDims(grid.dims, krni::DATA_TYPE_FLOAT, b.c.Percent(40));
}
void RoiPooling(Builder& b, Layer&) {
    b.Param(b.Mode(2));
    b.Param(b.c.Of<float>({1.0f, 0.5f, 0.0625f}));
    b.Param(b.c.Of<int>({1, 2, 3, 0}));
    b.Param(b.c.Of<int>({1, 2, 3, 0}));
    b.InputOfDims({1 + static_cast<int>(b.c.Below(2)), 5}, krni::DATA_TYPE_FLOAT, b.c.Percent(60));
}
void RoiAlign(Builder& b, Layer&) {
    b.Param(b.Mode(2));
    b.Param(b.c.Of<int>({1, 2, 3, 0}));
    b.Param(b.c.Of<int>({1, 2, 3, 0}));
    b.Param(b.c.Of<int>({0, 1, 2, -1}));
    b.Param(b.c.Of<float>({1.0f, 0.5f, 0.0f}));
    const int rois = 1 + static_cast<int>(b.c.Below(2));
    b.InputOfDims({rois, 4}, krni::DATA_TYPE_FLOAT, b.c.Percent(60));
    Buffer batch;
    batch.type = krni::DATA_TYPE_INT32;
    batch.dims = {rois};
    batch.values.assign(static_cast<size_t>(rois), 0.0f);
    b.InputOf(batch, b.c.Percent(60));
}
void PriorBox(Builder& b, Layer&) {
    auto list = [&](std::initializer_list<float> values) {
        const int n = static_cast<int>(b.c.Below(static_cast<uint32_t>(values.size()) + 1));
        b.Param(n);
        for (int i = 0; i < n; ++i) b.Param(values.begin()[i]);
    };
    list({4.0f, 8.0f});
    list({8.0f});
    b.Param(b.Flag());
    b.Param(b.Flag());
    list({0.1f, 0.1f, 0.2f, 0.2f});
    list({2.0f, 3.0f});
    b.Param(b.c.Of<int>({32, 0, 16}));
    b.Param(b.c.Of<int>({32, 0, 16}));
    b.Param(b.c.Of<float>({0.0f, 8.0f}));
    b.Param(b.c.Of<float>({0.0f, 8.0f}));
    b.Param(0.5f);
    if (b.c.Percent(80)) b.InputOfDims({1, 3, 32, 32});
}
// Locations, confidences and priors of a few priors, laid out as the
// layer reads them.
void DetectionOutput(Builder& b, Layer&) {
    const int classes = b.Usual(85) ? b.c.Of<int>({2, 3}) : b.c.Of<int>({1, 0});
    const int priors = 1 + static_cast<int>(b.c.Below(3));
    b.Param(classes);
    b.Param(1);
    b.Param(0);
    b.Param(0);
    b.Param(b.Usual(85) ? 2 : b.c.Of<int>({1, 3}));
    b.Param(b.c.Of<int>({10, -1}));
    b.Param(0.01f);
    b.Param(0.45f);
    b.Param(b.c.Of<int>({10, -1}));
    b.Param(1.0f);
    b.SetFirstDims({1, priors * 4, 1, 1});
    b.InputOfDims({1, priors * std::max(classes, 1), 1, 1}, krni::DATA_TYPE_FLOAT, false);
    Buffer prior;
    prior.dims = {1, 2, priors * 4, 1};
    prior.values.resize(static_cast<size_t>(priors * 8));
    for (size_t i = 0; i < prior.values.size(); ++i) {
        // Boxes inside the unit square, then their variances.
        prior.values[i] = i < static_cast<size_t>(priors * 4) ? 0.1f + 0.2f * static_cast<float>(i % 4) : 0.1f;
    }
    b.InputOf(prior, b.c.Percent(50));
}

void DetectionPostProcess(Builder& b, Layer& l) {
    const int anchors = 1 + static_cast<int>(b.c.Below(3));
    b.Param(b.c.Of<int>({2, 1, 0}));
    b.Param(1);
    b.Param(b.c.Of<int>({1, 2}));
    b.Param(b.Usual(85) ? 0 : 1);
    b.Param(0.1f);
    b.Param(0.5f);
    b.Param(b.c.Of<int>({1, 2}));
    for (float scale : {10.0f, 10.0f, 5.0f, 5.0f}) b.Param(scale);
    b.Param(1);
    b.Param(anchors);
    b.Param(b.c.Of<int>({4, 3}));
    b.RecordString(l.name);
    Buffer priors = Flat(Weights(b, anchors * 4));
    priors.dims = {1, anchors, 4};
    b.RecordBuffer(priors);
    // Box encodings and class scores of [1, values, anchors, 1], as the kind reads them.
    b.SetFirstDims({1, 4, anchors, 1});
    b.InputOfDims({1, 3, anchors, 1});
    b.Outputs(b.Usual(90) ? 4 : 2);
}
void NonMaxSuppression(Builder& b, Layer&) {
    b.Param(b.Flag());
    b.Param(b.c.Of<int>({1, 2, 0, -1}));
    b.Param(b.c.Of<float>({0.5f, 0.0f, 1.0f}));
    b.Param(b.c.Of<float>({0.0f, 0.3f}));
    b.InputOfDims({1, b.c.Of<int>({1, 2}), b.dim(1)});
}
void LSTM(Builder& b, Layer&) {
    const int hidden = b.Usual(90) ? b.c.Of<int>({1, 2, 3}) : b.c.Of<int>({0, -1});
    const int direction = b.Usual(85) ? b.c.Of<int>({0, 1, 2}) : b.c.Of<int>({3, -1});
    b.Param(b.c.Of<float>({0.0f, 1.0f}));
    b.Param(hidden);
    b.Param(direction);
    const int directions = direction == 2 ? 2 : 1;
    const int h = std::max(hidden, 1);
    const int in = b.dim(-1);
    const bool constant = b.c.Percent(70);
    b.InputOfDims({directions, 4 * h, in}, krni::DATA_TYPE_FLOAT, constant);
    b.InputOfDims({directions, 4 * h, h}, krni::DATA_TYPE_FLOAT, constant);
    b.InputOfDims({directions, 8 * h}, krni::DATA_TYPE_FLOAT, constant);
    if (b.c.Percent(30)) {
        b.InputOfDims({directions, b.rank() >= 2 ? b.dim(1) : 1, h}, krni::DATA_TYPE_FLOAT, constant);
        b.InputOfDims({directions, b.rank() >= 2 ? b.dim(1) : 1, h}, krni::DATA_TYPE_FLOAT, constant);
    }
    b.Outputs(b.c.Percent(50) ? 3 : 1 + static_cast<int>(b.c.Below(2)));
}
void Range(Builder& b, Layer& l) {
    l.inputs.clear();
    const DataType type = b.c.Percent(70) ? krni::DATA_TYPE_FLOAT : krni::DATA_TYPE_INT32;
    const float values[] = {b.c.Of<float>({0.0f, 1.0f, -2.0f, 5.0f}), b.c.Of<float>({4.0f, 0.0f, -3.0f, 2.5f}),
                            b.c.Of<float>({1.0f, 0.5f, -1.0f, 2.0f, 0.0f})};
    const bool constant = b.c.Percent(60);
    for (float value : values) {
        Buffer scalar;
        scalar.type = type;
        scalar.dims = b.c.Percent(70) ? DimsVector{1} : DimsVector{};
        scalar.values = {type == krni::DATA_TYPE_INT32 ? std::trunc(value) : value};
        if (constant) {
            l.inputs.push_back(b.Constant(scalar));
        } else {
            l.inputs.push_back(b.NetworkInput(scalar));
        }
    }
}
void ConstantOfShape(Builder& b, Layer& l) {
    Buffer value = Flat({b.Real()});
    if (b.c.Percent(15)) value.type = krni::DATA_TYPE_INT32;
    if (b.c.Percent(10)) value.values.clear();
    b.RecordBuffer(value);
    if (b.c.Percent(70)) {
        l.inputs.clear();
        b.Input(Role::kShape);
    }
}
void Const(Builder& b, Layer& l) {
    l.inputs.clear();
    DimsVector dims = b.c.Of<DimsVector>({{3}, {2, 3}, {1, 2, 2, 2}, {}});
    b.Param(static_cast<int>(dims.size()));
    for (int d : dims) b.Param(d);
    Buffer constant;
    constant.dims = dims;
    b.Fill(constant, Role::kSame);
    b.RecordBuffer(constant);
}
void HdrGuide(Builder& b, Layer&) {
    const int counts[] = {9, 3, 12, 12, 3, 1};
    for (int count : counts) b.RecordBuffer(Flat(Weights(b, b.Usual(92) ? count : count - 1)));
}
void Reformat(Builder& b, Layer&) {
    b.Param(b.c.Of<int>({0, 1, 4, 3, 2}));
    b.Param(b.c.Of<int>({0, 1, 4, 3, 2}));
}
void SignedMul(Builder& b, Layer&) {
    for (int i = 0; i < 3; ++i) b.Param(b.Real());
}
void Elu(Builder& b, Layer&) { b.Param(b.Real()); }
void Flatten(Builder& b, Layer&) { b.Param(b.Usual(85) ? static_cast<int>(b.c.Below(static_cast<uint32_t>(b.rank() + 1))) : b.Axis()); }
void Inverse(Builder& b, Layer&) { (void)b; }
// A one-input function: its line holds no field, now and then a stray one.
void OneInput(Builder& b, Layer&) {
    for (uint32_t i = b.Usual(90) ? 0 : 1 + b.c.Below(2); i > 0; --i) b.Param(b.Small());
}

// Every kind with fields or inputs of its own; the others (one-input
// functions) read their first input alone.
const Kind kKinds[] = {
    {"Softmax", Axis1, 0, false},
    {"LogSoftmax", Axis1, 0, false},
    {"Elu", Elu, 0, false},
    {"Selu", Reals2, 0, false},
    {"HardSigmoid", Reals2, 0, false},
    {"HardSwish", Reals2, 0, false},
    {"Clip", Clip, 0, false},
    {"Power", Power, 0, false},
    {"SignedMul", SignedMul, 4, false},
    {"Cast", Cast, 0, false},
    {"Concat", Concat, 0, false},
    {"Flatten", Flatten, 0, false},
    {"Reshape", Reshape, 0, false},
    {"Squeeze", Squeeze, 0, false},
    {"Unsqueeze", Unsqueeze, 0, false},
    {"Permute", Permute, 0, false},
    {"StridedSlice", StridedSlice, 4, false},
    {"StridedSliceV2", StridedSliceV2, 0, false},
    {"SplitV", SplitV, 0, false},
    {"Expand", Expand, 0, false},
    {"Tile", Tile, 0, false},
    {"Pad", Pad, 4, false},
    {"PadV2", PadV2, 0, false},
    {"Gather", Gather, 0, false},
    {"GatherND", GatherND, 0, false},
    {"Scatter", Scatter, 0, false},
    {"ScatterElements", ScatterElements, 0, false},
    {"ScatterND", ScatterND, 0, false},
    {"OneHot", OneHot, 0, true},
    {"Where", Where, 0, false},
    {"TopK", TopK, 0, false},
    {"ArgMaxOrMin", ArgMaxOrMin, 0, false},
    {"ReduceSum", Reduce, 0, false},
    {"ReduceMean", Reduce, 0, false},
    {"ReduceMax", Reduce, 0, false},
    {"ReduceMin", Reduce, 0, false},
    {"ReduceProd", Reduce, 0, false},
    {"ReduceL1", Reduce, 0, false},
    {"ReduceL2", Reduce, 0, false},
    {"ReduceLogSum", Reduce, 0, false},
    {"ReduceLogSumExp", Reduce, 0, false},
    {"ReduceSumSquare", Reduce, 0, false},
    {"Add", Binary, 0, false},
    {"Sub", Binary, 0, false},
    {"Mul", Binary, 0, false},
    {"Div", Binary, 0, false},
    {"Maximum", Binary, 0, false},
    {"Minimum", Binary, 0, false},
    {"SquaredDifference", Binary, 0, false},
    {"Greater", Binary, 0, false},
    {"Less", Binary, 0, false},
    {"Equal", Binary, 0, false},
    {"And", Binary, 0, true, krni::DATA_TYPE_INT8},
    {"Not", OneInput, 0, true, krni::DATA_TYPE_INT8},
    {"MatMul", MatMul, 0, false},
    {"InnerProduct", InnerProduct, 4, false},
    {"Convolution", Conv, 4, false},
    {"Deconvolution", Deconv, 4, false},
    {"Convolution1D", Conv1D, 3, false},
    {"Convolution3D", Conv3D, 5, false},
    {"Pooling", Pooling, 4, false},
    {"Pooling1D", Pooling1D, 3, false},
    {"Pooling3D", Pooling3D, 5, false},
    {"BatchNormCxx", BatchNormCxx, 4, false},
    {"BatchNorm", BatchNormEx, 4, false},
    {"InstBatchNormCxx", InstanceNorm, 4, false},
    {"Scale", Scale, 4, false},
    {"PReLU", PRelu, 4, false},
    {"BiasAdd", BiasAdd, 4, false},
    {"LayerNorm", LayerNorm, 0, false},
    {"GroupNorm", GroupNorm, 4, false},
    {"LRN", LRN, 4, false},
    {"Normalize", Normalize, 4, false},
    {"Upsample", Upsample, 4, false},
    {"PixelShuffle", PixelShuffle, 4, false},
    {"Reorg", Reorg, 4, false},
    {"ShuffleChannel", Shuffle, 4, false},
    {"Histogram", Histogram, 0, true},
    {"BitShift", BitShift, 0, true},
    {"Einsum", Einsum, 2, false},
    {"GridSample", GridSample, 4, false},
    {"ROIPooling", RoiPooling, 4, false},
    {"RoiAlign", RoiAlign, 4, false},
    {"PriorBox", PriorBox, 4, false},
    {"DetectionOutput", DetectionOutput, 2, false},
    {"DetectionPostProcess", DetectionPostProcess, 3, false},
    {"NonMaxSuppression", NonMaxSuppression, 3, false},
    {"LSTMONNX", LSTM, 3, false},
    {"Range", Range, 1, false},
    {"ConstantOfShape", ConstantOfShape, 1, false},
    {"Const", Const, 1, false},
    {"HDRGuide", HdrGuide, 4, false},
    {"Reformat", Reformat, 0, false},
    {"Inverse", Inverse, 2, false},
};

// The kind of a type text: by the layer type it reads as, so that every text
// of a type finds its maker.
const Kind* KindOf(const std::string& type) {
    const krni::LayerType read_as = krni::GlobalConvertLayerType(type);
    for (const Kind& kind : kKinds) {
        if (krni::GlobalConvertLayerType(kind.type) == read_as) return &kind;
    }
    return nullptr;
}

DimsVector InputDims(Choices& c, int rank) {
    if (rank == 0) rank = c.Percent(40) ? 4 : 1 + static_cast<int>(c.Below(5));
    if (c.Percent(12)) rank = 1 + static_cast<int>(c.Below(5));
    DimsVector dims;
    for (int i = 0; i < rank; ++i) {
        if (i == 0 && rank > 1) {
            dims.push_back(c.Percent(85) ? 1 : 2);
        } else {
            dims.push_back(c.Of<int>({1, 2, 3, 4, 5, 3, 4}));
        }
    }
    if (rank == 2 && c.Percent(50)) dims[1] = dims[0] = c.Of<int>({2, 3});  // square matrices for Inverse and Einsum
    return dims;
}

// A blob that holds `value` at the model's dims, folded from the dims of
// "data" (of `data`): a Shape, a Gather of one axis per element, a Cast to
// float, a Mul by ones (the elements that follow their axis' extent, those
// equal to it) and zeros, an Add of the rest, then a Cast back to int32 for
// int32 values. One element at least follows an extent, one above 1 where
// "data" has one.
std::string FromDims(Builder& b, const Buffer& value, const DimsVector& data) {
    const int rank = static_cast<int>(data.size());
    Buffer axes, mask, offset;
    axes.type = krni::DATA_TYPE_INT32;
    axes.dims = mask.dims = offset.dims = value.dims;
    // Axes of extent 1 change with no reshape to smaller dims: the others
    // are followed first.
    std::vector<int> wide;
    for (int axis = 0; axis < rank; ++axis) {
        if (data[static_cast<size_t>(axis)] > 1) wide.push_back(axis);
    }
    bool follows = false;
    for (float v : value.values) {
        std::vector<int> equal;
        for (int axis : wide) {
            if (static_cast<float>(data[static_cast<size_t>(axis)]) == v) equal.push_back(axis);
        }
        const int axis = equal.empty() ? static_cast<int>(b.c.Below(static_cast<uint32_t>(rank)))
                                       : equal[b.c.Below(static_cast<uint32_t>(equal.size()))];
        axes.values.push_back(static_cast<float>(axis));
        mask.values.push_back(equal.empty() ? 0.0f : 1.0f);
        offset.values.push_back(equal.empty() ? v : 0.0f);
        if (!equal.empty()) b.value_axes_.insert(axis);
        follows = follows || !equal.empty();
    }
    if (!follows) {
        const size_t k = b.c.Below(static_cast<uint32_t>(value.values.size()));
        const int axis = wide.empty() ? static_cast<int>(axes.values[k])
                                      : wide[b.c.Below(static_cast<uint32_t>(wide.size()))];
        axes.values[k] = static_cast<float>(axis);
        mask.values[k] = 1.0f;
        offset.values[k] = value.values[k] - static_cast<float>(data[static_cast<size_t>(axis)]);
        b.value_axes_.insert(axis);
    }
    std::string blob = "data";
    const auto feed = [&b, &blob](const std::string& type, const std::vector<std::string>& more,
                                  const std::vector<std::string>& params) {
        Layer layer;
        layer.type = type;
        layer.name = "f" + std::to_string(b.feeders_.size());
        layer.inputs = {blob};
        layer.inputs.insert(layer.inputs.end(), more.begin(), more.end());
        layer.outputs = {layer.name + "_o"};
        layer.params = params;
        b.feeders_.push_back(layer);
        blob = layer.outputs[0];
    };
    const auto constant = [&b](const Buffer& buffer) {
        const std::string name = "k" + std::to_string(b.constants_.size());
        b.constants_[name] = buffer;
        return name;
    };
    feed("Shape", {}, {});
    feed("Gather", {constant(axes)}, {"0", "0", "0"});
    feed("Cast", {}, {"0"});
    feed("Mul", {constant(mask)}, {"-1"});
    feed("Add", {constant(offset)}, {"-1"});
    if (value.type == krni::DATA_TYPE_INT32) feed("Cast", {}, {"3"});
    return blob;
}

// Each input of the layer that its kind reads into its record
// (RecordValueInputs) and that is a model constant of a few float or int32
// values with dims becomes a blob folded from the dims that holds those
// values at the model's dims (FromDims): now and then, always or never.
void FeedValuesFromDims(Builder& b, Layer& layer, ValuesFromDims mode) {
    const std::unique_ptr<krni::BaseLayer> kind(krni::CreateLayer(krni::GlobalConvertLayerType(layer.type)));
    const Builder::NetInput* data = nullptr;
    for (const Builder::NetInput& input : b.inputs_) {
        if (input.name == "data") data = &input;
    }
    if (!kind || !data || data->dims.empty() || mode == ValuesFromDims::kNever) return;
    for (size_t index : kind->RecordValueInputs(layer.inputs.size())) {
        if (index >= layer.inputs.size()) continue;
        const auto constant = b.constants_.find(layer.inputs[index]);
        if (constant == b.constants_.end()) continue;
        const bool roll = b.c.Percent(30);
        const Buffer& value = constant->second;
        // Whole numbers past 2^24 have no exact float to fold them through.
        const bool exact = std::all_of(value.values.begin(), value.values.end(),
                                       [](float v) { return std::fabs(v) <= 16777216.0f; });
        if ((mode == ValuesFromDims::kNowAndThen && !roll) || !value.keep_dims || value.dims.empty() ||
            value.values.empty() || value.values.size() > 16 || !exact ||
            (value.type != krni::DATA_TYPE_FLOAT && value.type != krni::DATA_TYPE_INT32)) {
            continue;
        }
        const Buffer held = value;
        layer.inputs[index] = FromDims(b, held, data->dims);
    }
}

// Now and then a model constant the kind reads into its record
// (RecordValueInputs) holds its values in another type: the kind reads it by
// value, or refuses it when the instance is made, naming the layer and the
// blob. Such a constant was read as another type's bits, or ignored.
// Decided by a hash of the net so far, not by the choices: the nets every
// seed gave before stay as they were.
void RetypeRecordValues(Builder& b, Layer& layer) {
    static const DataType kTypes[] = {krni::DATA_TYPE_FLOAT, krni::DATA_TYPE_HALF,  krni::DATA_TYPE_BFP16,
                                      krni::DATA_TYPE_INT8,  krni::DATA_TYPE_INT32, krni::DATA_TYPE_INT64};
    const std::unique_ptr<krni::BaseLayer> kind(krni::CreateLayer(krni::GlobalConvertLayerType(layer.type)));
    if (!kind) return;
    for (size_t index : kind->RecordValueInputs(layer.inputs.size())) {
        if (index >= layer.inputs.size()) continue;
        const auto constant = b.constants_.find(layer.inputs[index]);
        if (constant == b.constants_.end()) continue;
        uint32_t hash = 2166136261u;
        const auto mix = [&hash](uint32_t word) { hash = (hash ^ word) * 16777619u; };
        std::string text = layer.type;
        for (const std::string& token : layer.params) text += " " + token;
        for (char ch : text) mix(static_cast<unsigned char>(ch));
        for (float v : constant->second.values) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof(bits));
            mix(bits);
        }
        mix(static_cast<uint32_t>(index));
        if (hash % 100 < 8) constant->second.type = kTypes[(hash / 100) % 6];
    }
}

// One layer of the kind reading `first` (of `dims`, as far as known).
Layer MakeLayer(Builder& b, const std::string& type, const std::string& name, const std::string& first,
                const DimsVector& dims, ValuesFromDims from_dims) {
    Layer layer;
    layer.type = type;
    layer.name = name;
    layer.inputs.push_back(first);
    b.Begin(&layer, dims);
    const Kind* kind = KindOf(type);
    (kind ? kind->make : OneInput)(b, layer);
    RetypeRecordValues(b, layer);
    FeedValuesFromDims(b, layer, from_dims);
    for (int i = 0; i < b.outputs(); ++i) layer.outputs.push_back(name + "_o" + std::to_string(i));
    return layer;
}

std::string LayerLine(const Layer& layer) {
    std::string line = layer.type + " " + layer.name + " " + std::to_string(layer.inputs.size()) + " " +
                       std::to_string(layer.outputs.size());
    for (const auto& blob : layer.inputs) line += " " + blob;
    for (const auto& blob : layer.outputs) line += " " + blob;
    for (const auto& token : layer.params) line += " " + token;
    return line;
}

}  // namespace

std::string SummaryDimsText(const std::vector<int>& dims) {
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i) text += (i ? "," : "") + std::to_string(dims[i]);
    return text + "]";
}

std::string SummaryValueText(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

std::string WayText(DataFeed::Way way) {
    switch (way) {
        case DataFeed::Way::kInput:
            return "a network input";
        case DataFeed::Way::kGather:
            return "a Gather of stored data";
        case DataFeed::Way::kCast:
            return "a Cast";
        case DataFeed::Way::kConstant:
            return "a stored constant";
        case DataFeed::Way::kAsDrawn:
            return "the inputs as drawn";
    }
    return "";
}

const DataFeed kAsDrawn{krni::DATA_TYPE_FLOAT, DataFeed::Way::kAsDrawn};

std::string RangeText(const krni::InputShapesMap& least, const krni::InputShapesMap& shapes) {
    bool empty = false, smaller = false;
    for (const auto& input : least) {
        const auto own = shapes.find(input.first);
        for (size_t i = 0; own != shapes.end() && i < input.second.size() && i < own->second.size(); ++i) {
            empty = empty || (input.second[i] == 0 && own->second[i] > 0);
            smaller = smaller || input.second[i] < own->second[i];
        }
    }
    return empty     ? "a range of input dims to an axis of no element"
           : smaller ? "a range of input dims to smaller dims"
                     : "the model's dims as a range";
}

void SetRange(OwnNet* net, const krni::InputShapesMap& least) {
    net->least = least;
    net->range = RangeText(least, net->shapes);
    for (const auto& input : least) {
        const auto own = net->shapes.find(input.first);
        net->summary += "range: " + input.first + " " + SummaryDimsText(input.second) + " to " +
                        (own == net->shapes.end() ? std::string("?") : SummaryDimsText(own->second)) + "\n";
    }
}

std::vector<std::string> OwnNetKinds() {
    std::set<std::string> kinds;
    for (const auto& entry : krni::GetLayerTypeNameTable()) {
        if (krni::OwnFormatTypeText(entry.second) != entry.first) continue;
        if (!krni::GetGlobalLayerCreatorMap().count(entry.second)) continue;
        kinds.insert(entry.first);
    }
    // The kinds the optimizer makes from others, and quantized scale records,
    // are no layers a model's own line makes.
    for (const char* made_by_passes : {"CbamFusedReduce", "CbamFusedPooling", "BlobScale"}) {
        kinds.erase(made_by_passes);
    }
    return std::vector<std::string>(kinds.begin(), kinds.end());
}

namespace {

// Whole numbers in int8's range for the integer types, the values as they
// are for the float ones.
std::vector<float> ValuesOfType(std::vector<float> values, DataType type) {
    if (type == krni::DATA_TYPE_FLOAT || type == krni::DATA_TYPE_HALF || type == krni::DATA_TYPE_BFP16) return values;
    for (float& v : values) v = std::max(-8.0f, std::min(8.0f, std::trunc(v * 4.0f)));
    return values;
}

const DataType kFedTypes[] = {krni::DATA_TYPE_FLOAT, krni::DATA_TYPE_HALF,  krni::DATA_TYPE_BFP16,
                               krni::DATA_TYPE_INT8,  krni::DATA_TYPE_INT32, krni::DATA_TYPE_INT64};

// A feed the generator draws itself for about two models in five, from the
// seed of the choices and not from them: the models of the other seeds stay
// as they were. Every type, way and input alike; a few models of nothing but
// constants, a few reading a constant of no element.
bool DrawnFeed(const Choices& choices, DataFeed* feed) {
    uint64_t z = choices.Seed() ^ 0xD1B54A32D192ED03ull;
    const auto next = [&z] {
        z += 0x9E3779B97F4A7C15ull;
        uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    const uint64_t roll = next() % 100;
    if (roll >= 40) return false;
    feed->type = kFedTypes[next() % 6];
    feed->way = static_cast<DataFeed::Way>(next() % 4);
    feed->input = static_cast<int>(next() % 2);
    feed->all_constant = roll < 5;
    feed->empty = roll >= 5 && roll < 8;
    if (feed->all_constant || feed->empty) feed->way = DataFeed::Way::kConstant;
    return true;
}

// The blob `name` that a data input of the first layer reads, of `dims` and
// `values` in the feed's type, reaches it the feed's way: as a network input
// or a stored constant of that name, or written by a layer made ahead of
// every other (`ahead`) from a network input of its own, "fi" or "fx" with
// the input's number after the first. The gathered rows are the values, read
// from stored rows in reverse.
void FeedBlob(Builder& b, const DataFeed& feed, const std::string& name, DimsVector dims,
              const std::vector<float>& values, std::vector<Layer>* ahead) {
    const std::string suffix = feed.input == 0 ? "" : std::to_string(feed.input);
    if (feed.way == DataFeed::Way::kConstant) {
        Buffer constant;
        constant.dims = dims;
        constant.type = feed.type;
        constant.values = values;
        if (feed.empty) {
            constant.dims = dims.empty() ? DimsVector{0} : dims;
            constant.dims[0] = 0;
            constant.values.clear();
        }
        b.constants_[name] = constant;
        return;
    }
    if (dims.empty()) dims = {1};  // a network input holds at least one dim
    if (feed.way == DataFeed::Way::kInput) {
        b.inputs_.push_back({name, dims, feed.type});
        b.input_values_[name] = values;
        return;
    }
    Layer layer;
    layer.outputs = {name};
    if (feed.way == DataFeed::Way::kCast) {
        layer.type = "Cast";
        layer.name = "fc" + suffix;
        layer.params = {Text(static_cast<int>(feed.type))};
        layer.inputs = {"fx" + suffix};
        b.inputs_.insert(b.inputs_.begin(), {layer.inputs[0], dims, krni::DATA_TYPE_FLOAT});
        b.input_values_[layer.inputs[0]] = values;
        ahead->insert(ahead->begin(), layer);
        return;
    }
    const int rows = dims[0];
    const size_t row = rows > 0 ? values.size() / static_cast<size_t>(rows) : 0;
    Buffer stored;
    stored.type = feed.type;
    stored.dims = dims;
    stored.dims[0] = rows + 1;
    for (int r = rows - 1; r >= 0; --r) {
        stored.values.insert(stored.values.end(), values.begin() + static_cast<std::ptrdiff_t>(row * r),
                             values.begin() + static_cast<std::ptrdiff_t>(row * (r + 1)));
    }
    for (size_t i = 0; i < row; ++i) stored.values.push_back(ValuesOfType({-1.5f}, feed.type)[0]);
    std::vector<float> indices;
    for (int i = 0; i < rows; ++i) indices.push_back(static_cast<float>(rows - 1 - i));
    layer.type = "Gather";
    layer.name = "fg" + suffix;
    layer.params = {"0", "1", "0"};
    layer.inputs = {"fi" + suffix};
    layer.record.push_back([stored](krni::Serializer& s) {
        s.PutInt(1);
        PutBuffer(s, stored);
        s.PutInt(0);
    });
    layer.record_text = " 1 " + BufferText(stored) + " 0";
    b.inputs_.insert(b.inputs_.begin(), {layer.inputs[0], {rows}, krni::DATA_TYPE_INT32});
    b.input_values_[layer.inputs[0]] = indices;
    ahead->insert(ahead->begin(), layer);
}

// Takes the network input or model constant `name` out of the model: its
// dims and values. False when it is neither.
bool TakeBlob(Builder& b, const std::string& name, DimsVector* dims, std::vector<float>* values) {
    const auto input = std::find_if(b.inputs_.begin(), b.inputs_.end(),
                                    [&name](const Builder::NetInput& held) { return held.name == name; });
    if (input != b.inputs_.end()) {
        *dims = input->dims;
        *values = b.input_values_[name];
        b.inputs_.erase(input);
        b.input_values_.erase(name);
        return true;
    }
    const auto constant = b.constants_.find(name);
    if (constant == b.constants_.end()) return false;
    *dims = constant->second.dims;
    *values = constant->second.values;
    b.constants_.erase(constant);
    return true;
}

// The first layer's data input the feed names reaches it the feed's way:
// the first, when it is the blob "data", or the second, when the kind
// computes on it and it is a network input or a model constant of its own;
// with `all_constant` every network input the layer reads becomes a stored
// constant of its dims, type and values. The way, readable, or empty when
// the feed reached no input.
std::string Feed(Builder& b, const DataFeed& feed, const Layer& first, std::vector<Layer>* ahead) {
    const size_t index = static_cast<size_t>(std::max(feed.input, 0));
    std::string way;
    if (index < first.inputs.size()) {
        const std::string& name = first.inputs[index];
        const bool reachable =
            index == 0 ? name == "data"
                       : name != first.inputs[0] &&
                             krni::KindComputesOnInput(krni::GlobalConvertLayerType(first.type), index);
        DimsVector dims;
        std::vector<float> values;
        if (reachable && TakeBlob(b, name, &dims, &values)) {
            FeedBlob(b, feed, name, dims, ValuesOfType(values, feed.type), ahead);
            way = krni::DataTypeText(feed.type) + " by " + WayText(feed.way) + " in input " + std::to_string(index) +
                  (feed.empty ? ", of no element" : "");
        }
    }
    if (!feed.all_constant) return way;
    for (const std::string& name : first.inputs) {
        const auto input = std::find_if(b.inputs_.begin(), b.inputs_.end(),
                                        [&name](const Builder::NetInput& held) { return held.name == name; });
        if (input == b.inputs_.end()) continue;
        Buffer constant;
        constant.dims = input->dims;
        constant.type = input->type;
        constant.values = b.input_values_[name];
        b.inputs_.erase(input);
        b.input_values_.erase(name);
        b.constants_[name] = constant;
    }
    return way + (way.empty() ? "" : ", ") + "every input a stored constant";
}

OwnNet Draw(Choices& choices, const std::string& first_kind, ValuesFromDims from_dims, const DataFeed* feed) {
    static const std::vector<std::string> kinds = OwnNetKinds();
    DataFeed drawn;
    if (!feed && DrawnFeed(choices, &drawn)) feed = &drawn;
    if (feed && feed->way == DataFeed::Way::kAsDrawn) feed = nullptr;
    // A layer of constants alone reads no value folded from the dims of "data".
    const bool all_constant = feed && feed->all_constant;
    if (all_constant) from_dims = ValuesFromDims::kNever;
    Builder b(choices);
    const std::string first =
        first_kind.empty() ? kinds[choices.Below(static_cast<uint32_t>(kinds.size()))] : first_kind;
    const Kind* kind = KindOf(first);

    // The network input "data".
    const DimsVector data_dims = InputDims(choices, kind ? kind->rank : 0);
    Buffer data;
    data.dims = data_dims;
    const bool ints = kind && kind->int_input ? choices.Percent(80) : choices.Percent(8);
    data.type = !ints ? krni::DATA_TYPE_FLOAT : kind && kind->int_input ? kind->whole_type : krni::DATA_TYPE_INT32;
    b.Fill(data, Role::kSame);
    b.inputs_.push_back({"data", data_dims, data.type});
    b.input_values_["data"] = data.values;

    std::vector<Layer> layers;
    b.values_as_inputs = all_constant;
    layers.push_back(MakeLayer(b, first, "l0", "data", data_dims, from_dims));
    b.values_as_inputs = false;
    if (choices.Percent(45)) {
        // A second layer over the first one's output: a common follower
        // mostly (an element-wise add, a cast, a copy), any kind now and then.
        std::string second = choices.Percent(60) ? choices.Of<const char*>({"Add", "Abs", "Cast", "Concat", "Mul", "Sub"})
                                                 : kinds[choices.Below(static_cast<uint32_t>(kinds.size()))];
        layers.push_back(MakeLayer(b, second, "l1", layers[0].outputs.empty() ? "data" : layers[0].outputs[0],
                                   data_dims, from_dims));
    }

    // Outputs: the last layer's, and every output of the first that no layer reads.
    std::vector<std::string> outputs = layers.back().outputs;
    if (layers.size() > 1) {
        for (const auto& blob : layers[0].outputs) {
            const bool read = std::find(layers[1].inputs.begin(), layers[1].inputs.end(), blob) != layers[1].inputs.end();
            if (!read || choices.Percent(25)) outputs.push_back(blob);
        }
    }

    // The layers ahead of the generated ones, which write blobs they read.
    std::vector<Layer> ahead = b.feeders_;
    OwnNet net;
    if (feed) net.way = Feed(b, *feed, layers[0], &ahead);

    std::string input_line;
    for (const auto& input : b.inputs_) {
        if (!input_line.empty()) input_line += " : ";
        input_line += input.name + " " + std::to_string(input.dims.size());
        for (int d : input.dims) input_line += " " + std::to_string(d);
        input_line += " " + std::to_string(static_cast<int>(input.type));
        net.shapes[input.name] = input.dims;
    }
    net.inputs = b.input_values_;
    std::string output_line;
    for (const auto& blob : outputs) output_line += (output_line.empty() ? "" : " ") + blob;
    // The layers that fold values from the dims come first.
    std::vector<std::string> lines;
    for (const Layer& feeder : ahead) lines.push_back(LayerLine(feeder));
    for (const Layer& layer : layers) {
        lines.push_back(LayerLine(layer));
        net.kinds.push_back(layer.type);
    }
    // Records in the order of the lines.
    layers.insert(layers.begin(), ahead.begin(), ahead.end());
    net.value_axes.assign(b.value_axes_.begin(), b.value_axes_.end());
    net.description = OwnDescription("1 " + std::to_string(b.inputs_.size()) + " 1 4206624772", input_line,
                                     output_line, lines);

    int records = 0;
    for (const Layer& layer : layers) records += layer.record.empty() ? 0 : 1;
    const std::map<std::string, Buffer>& constants = b.constants_;
    net.model = OwnModel(records, [&](krni::Serializer& serializer) {
        for (const Layer& layer : layers) {
            if (layer.record.empty()) continue;
            PutLayerHeader(serializer, layer.type, layer.name);
            for (const auto& piece : layer.record) piece(serializer);
        }
        if (!constants.empty()) {
            std::map<std::string, krni::RawBuffer> raw;
            for (const auto& constant : constants) raw[constant.first] = RawOf(constant.second);
            PutConstants(serializer, raw);
        }
    });

    net.summary = (net.way.empty() ? std::string() : "fed: " + net.way + "\n") + "inputs: " + input_line + "\noutputs: " + output_line + "\n";
    for (const auto& line : lines) net.summary += line + "\n";
    for (const auto& constant : constants) {
        net.summary += "constant " + constant.first + " " + BufferText(constant.second) + "\n";
    }
    for (const Layer& layer : layers) {
        if (!layer.record.empty()) net.summary += "record of " + layer.name + ":" + layer.record_text + "\n";
    }
    for (const auto& input : b.inputs_) {
        Buffer values;
        values.dims = input.dims;
        values.type = input.type;
        values.values = b.input_values_[input.name];
        net.summary += "input " + input.name + " " + BufferText(values) + "\n";
    }
    return net;
}

// A range of input dims for about one model in ten, from the seed of the
// choices and not from them (the model stays the one drawn): one axis of the
// input "data" from 0 (an axis of no element at the least dims) or from one
// less to its own extent.
void DrawnRange(const Choices& choices, OwnNet* net) {
    uint64_t z = choices.Seed() ^ 0xA54FF53A5F1D36F1ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const auto data = net->shapes.find("data");
    if (z % 100 >= 10 || data == net->shapes.end() || data->second.empty()) return;
    DimsVector least = data->second;
    const size_t axis = static_cast<size_t>((z / 100) % least.size());
    if (least[axis] <= 0) return;
    least[axis] = (z / 1000) % 100 < 60 ? 0 : least[axis] - 1;
    SetRange(net, {{"data", least}});
}

// A net some blob of which holds more than kMaxBlobValues elements is drawn
// again, the choices going on. Enough draws that a kind whose edge values
// make a large blob now and then is all but always drawn small.
constexpr int kDraws = 64;

}  // namespace

OwnNet GenerateOwnNet(Choices& choices, const std::string& first_kind, ValuesFromDims from_dims,
                      const DataFeed* feed) {
    OwnNet net;
    if (first_kind.empty() && !feed && DrawnPattern(choices, &net)) return net;
    for (int draw = 0; draw < kDraws; ++draw) {
        net = Draw(choices, first_kind, from_dims, feed);
        const std::map<std::string, int64_t> counts = BlobCounts(krni::MODEL_TYPE_KRN, net.description, net.model);
        if (std::all_of(counts.begin(), counts.end(),
                        [](const std::pair<const std::string, int64_t>& count) { return count.second <= kMaxBlobValues; })) {
            break;
        }
    }
    DrawnRange(choices, &net);
    return net;
}

}  // namespace nimbo_test
