#include "support/own_net_patterns.h"

#include <climits>
#include <map>
#include <utility>

#include "krn/interpreter/krn/serializer.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/raw_buffer.h"
#include "support/own_model.h"

namespace nimbo_test {

namespace {

using krni::DataType;
using krni::DimsVector;

const DataType kStoredTypes[] = {krni::DATA_TYPE_FLOAT, krni::DATA_TYPE_HALF,  krni::DATA_TYPE_BFP16,
                                 krni::DATA_TYPE_INT8,  krni::DATA_TYPE_INT32, krni::DATA_TYPE_INT64};

std::string ValuesText(const std::vector<float>& values) {
    std::string text = "{";
    for (size_t i = 0; i < values.size() && i < 12; ++i) text += (i ? " " : "") + SummaryValueText(values[i]);
    return text + (values.size() > 12 ? " ...}" : "}");
}

int64_t CountOf(const DimsVector& dims) {
    int64_t count = 1;
    for (int d : dims) count *= d;
    return count;
}

// A model being put together: its inputs, stored constants, layer lines and
// the buffer records of its layers.
class Pattern {
public:
    explicit Pattern(Choices& choices) : c(choices) {}
    Choices& c;

    // A network input of values in [-2, 2], or `values` where given.
    void Input(const std::string& name, const DimsVector& dims, DataType type = krni::DATA_TYPE_FLOAT,
               std::vector<float> values = {}) {
        if (values.empty()) {
            for (int64_t i = 0; i < CountOf(dims); ++i) {
                values.push_back(static_cast<float>(static_cast<int>(c.Below(17)) - 8) / 4.0f);
            }
        }
        inputs_.push_back({name, dims, type});
        values_[name] = values;
    }
    void Stored(const std::string& name, const DimsVector& dims, DataType type, const std::vector<float>& values) {
        constants_[name] = BufferOf(type, values, dims);
        constant_texts_[name] = SummaryDimsText(dims) + " " + krni::DataTypeText(type) + " " + ValuesText(values);
    }
    void Ints(const std::string& name, const std::vector<float>& values) {
        Stored(name, {static_cast<int>(values.size())}, krni::DATA_TYPE_INT32, values);
    }
    void Layer(const std::string& type, const std::string& name, const std::vector<std::string>& ins,
               const std::vector<std::string>& outs, const std::string& params = std::string()) {
        std::string line = type + " " + name + " " + std::to_string(ins.size()) + " " + std::to_string(outs.size());
        for (const std::string& blob : ins) line += " " + blob;
        for (const std::string& blob : outs) line += " " + blob;
        lines_.push_back(params.empty() ? line : line + " " + params);
        kinds_.push_back(type);
    }
    // The layer's weight record: one buffer.
    void Record(const std::string& type, const std::string& name, const DimsVector& dims, DataType type_of,
                const std::vector<float>& values) {
        records_.push_back({{type, name}, BufferOf(type_of, values, dims)});
        record_texts_.push_back("record of " + name + ": " + SummaryDimsText(dims) + " " + krni::DataTypeText(type_of) + " " +
                                ValuesText(values));
    }
    void Output(const std::string& blob) { outputs_.push_back(blob); }
    // The least dims of a range of the input's dims, which the judge makes
    // an instance for too.
    void Least(const std::string& name, const DimsVector& dims) { least_[name] = dims; }

    OwnNet Net(const std::string& way) const {
        OwnNet net;
        net.way = way;
        net.kinds = kinds_;
        std::string input_line;
        for (const NetInput& input : inputs_) {
            if (!input_line.empty()) input_line += " : ";
            input_line += input.name + " " + std::to_string(input.dims.size());
            for (int d : input.dims) input_line += " " + std::to_string(d);
            input_line += " " + std::to_string(static_cast<int>(input.type));
            net.shapes[input.name] = input.dims;
        }
        net.inputs = values_;
        std::string output_line;
        for (const std::string& blob : outputs_) output_line += (output_line.empty() ? "" : " ") + blob;
        net.description =
            OwnDescription("1 " + std::to_string(inputs_.size()) + " 1 4206624772", input_line, output_line, lines_);
        net.model = OwnModel(static_cast<int>(records_.size()), [this](krni::Serializer& serializer) {
            for (const auto& record : records_) {
                PutLayerHeader(serializer, record.first.first, record.first.second);
                serializer.PutRaw(record.second);
            }
            if (!constants_.empty()) PutConstants(serializer, constants_);
        });
        net.summary = "fed: " + way + "\ninputs: " + input_line + "\noutputs: " + output_line + "\n";
        for (const std::string& line : lines_) net.summary += line + "\n";
        for (const auto& text : constant_texts_) net.summary += "constant " + text.first + " " + text.second + "\n";
        for (const std::string& text : record_texts_) net.summary += text + "\n";
        for (const NetInput& input : inputs_) {
            net.summary += "input " + input.name + " " + SummaryDimsText(input.dims) + " " + krni::DataTypeText(input.type) +
                           " " + ValuesText(values_.at(input.name)) + "\n";
        }
        if (!least_.empty()) SetRange(&net, least_);
        return net;
    }

private:
    struct NetInput {
        std::string name;
        DimsVector dims;
        DataType type;
    };
    std::vector<NetInput> inputs_;
    NamedValues values_;
    std::map<std::string, krni::RawBuffer> constants_;
    std::map<std::string, std::string> constant_texts_;
    std::vector<std::string> lines_;
    std::vector<std::string> kinds_;
    std::vector<std::pair<std::pair<std::string, std::string>, krni::RawBuffer>> records_;
    std::vector<std::string> record_texts_;
    std::vector<std::string> outputs_;
    krni::InputShapesMap least_;
};

// A Reshape line's fields: its record's shape is the one its shape input
// gives at the model's dims.
std::string ShapeParams(const DimsVector& shape) {
    std::string params = "0 -1 " + std::to_string(shape.size());
    for (int d : shape) params += " " + std::to_string(d);
    return params + " 0";
}

bool Whole(DataType type) {
    return type == krni::DATA_TYPE_INT8 || type == krni::DATA_TYPE_INT32 || type == krni::DATA_TYPE_INT64;
}

// A ConstantOfShape of a stored value of each type: of the data's Shape, read
// beside the data by a layer; or of a stored shape of no element beside 4-D
// data in a Concat along the channels.
std::string FillOfEachType(Pattern& p) {
    const DataType type = kStoredTypes[p.c.Below(6)];
    const float value =
        Whole(type) ? p.c.Of<float>({-3.0f, 2.0f, 0.0f, 1.0f}) : p.c.Of<float>({-3.0f, 0.5f, -0.25f, 2.5f});
    p.Record("ConstantOfShape", "zq7", {1}, type, {value});
    const std::string way = "a ConstantOfShape of a stored " + krni::DataTypeText(type) + " value";
    if (p.c.Percent(25)) {
        p.Input("data", {1, p.c.Of<int>({3, 4}), 2, 2});
        p.Ints("s", {1, 0, 2, 2});
        p.Layer("ConstantOfShape", "zq7", {"s"}, {"c"});
        const bool first = p.c.Percent(50);
        p.Layer("Concat", "zq8", {first ? "c" : "data", first ? "data" : "c"}, {"out"}, "1");
        p.Output("out");
        return way + " of no element, concatenated with the data";
    }
    p.Input("data", {1 + static_cast<int>(p.c.Below(3)), 2 + static_cast<int>(p.c.Below(3))});
    p.Layer("Shape", "zqa", {"data"}, {"s"});
    p.Layer("ConstantOfShape", "zq7", {"s"}, {"c"});
    switch (p.c.Below(5)) {
        case 0:
            p.Layer("Add", "zq8", {"data", "c"}, {"out"}, "-1");
            break;
        case 1:
            p.Layer("Neg", "zq8", {"c"}, {"out"});
            break;
        case 2:
            p.Layer("Cast", "zq8", {"c"}, {"out"}, "0");
            break;
        case 3:
            p.Layer("Concat", "zq8", {"data", "c"}, {"out"}, "0");
            break;
        default:
            p.Layer("Mul", "zq8", {"c", "data"}, {"out"}, "-1");
            break;
    }
    p.Output("out");
    if (p.c.Percent(30)) p.Output("c");
    return way + " of the data's shape";
}

// The data reshaped to a stored shape concatenated with an empty slice of a
// shape vector: stored, or the data's own Shape.
std::string EmptySliceOfAShape(Pattern& p) {
    const int d0 = p.c.Of<int>({1, 2}), d1 = p.c.Of<int>({2, 3}), d2 = p.c.Of<int>({2, 3, 4});
    p.Input("data", {d0, d1, d2});
    const bool stored = p.c.Percent(60);
    if (stored) {
        p.Ints("sv", {static_cast<float>(d0), static_cast<float>(d1 * d2), 7.0f});
    } else {
        p.Layer("Shape", "zqa", {"data"}, {"sv"});
    }
    // [b:b] and [b:b-1] hold nothing; a begin of 3 is past the end.
    const int begin = static_cast<int>(p.c.Below(4));
    const int end = p.c.Percent(70) ? begin : std::max(begin - 1, 0);
    p.Layer("StridedSliceV2", "zqs", {"sv"}, {"e"},
            "1 " + std::to_string(begin) + " 1 " + std::to_string(end) + " 1 0 1 1");
    p.Ints("k2", {static_cast<float>(d0), static_cast<float>(d1 * d2)});
    const bool empty_first = p.c.Percent(50);
    p.Layer("Concat", "zqc", {empty_first ? "e" : "k2", empty_first ? "k2" : "e"}, {"sh"}, "0");
    p.Layer("Reshape", "zqr", {"data", "sh"}, {"out"}, ShapeParams({d0, d1 * d2}));
    p.Output("out");
    if (p.c.Percent(30)) p.Output("sh");
    return std::string("an empty slice of ") + (stored ? "a stored shape" : "the data's shape") +
           ", concatenated with a stored one, as a Reshape's shape";
}

// The blob `name` holding the whole numbers `values`, computed from stored
// constants alone the way `source` says: 0 stored as it is, 1 a Shape of a
// constant of those dims, 2 a Size of a constant of that many elements (one
// value), 3 a Gather of a stored table, 4 an Add of two stored constants; in
// `type` but for a Shape and a Size (int32). The source's words.
std::string ConstantSource(Pattern& p, int source, const std::string& name, const std::vector<float>& values,
                           DataType type = krni::DATA_TYPE_INT32) {
    const DimsVector count = {static_cast<int>(values.size())};
    switch (source) {
        case 1: {
            DimsVector dims;
            for (float v : values) dims.push_back(static_cast<int>(v));
            std::vector<float> zeros(static_cast<size_t>(CountOf(dims)), 0.5f);
            p.Stored(name + "c", dims, krni::DATA_TYPE_FLOAT, zeros);
            p.Layer("Shape", name + "l", {name + "c"}, {name});
            return "the Shape of a stored constant";
        }
        case 2: {
            const int elements = static_cast<int>(values[0]);
            const DimsVector dims =
                elements % 2 == 0 && p.c.Percent(50) ? DimsVector{2, elements / 2} : DimsVector{elements};
            p.Stored(name + "c", dims, krni::DATA_TYPE_FLOAT, std::vector<float>(static_cast<size_t>(elements), 1.0f));
            p.Layer("Size", name + "l", {name + "c"}, {name});
            return "the Size of a stored constant";
        }
        case 3: {
            std::vector<float> table = {9.0f};
            std::vector<float> rows;
            for (float v : values) {
                rows.push_back(static_cast<float>(table.size()));
                table.push_back(v);
            }
            table.push_back(7.0f);
            p.Stored(name + "t", {static_cast<int>(table.size())}, type, table);
            p.Ints(name + "i", rows);
            p.Layer("Gather", name + "l", {name + "t", name + "i"}, {name}, "0 0 0");
            return "a Gather of stored constants";
        }
        case 4: {
            std::vector<float> less = values;
            for (float& v : less) v -= 1.0f;
            p.Stored(name + "a", count, type, less);
            p.Stored(name + "b", {1}, type, {1.0f});
            p.Layer("Add", name + "l", {name + "a", name + "b"}, {name}, "-1");
            return "an Add of stored constants";
        }
        default:
            p.Stored(name, count, type, values);
            return "a stored constant";
    }
}

// A TopK's k, a Clip's bounds or a Reshape's shape computed from constants
// alone, then the Shape of what it gave.
std::string RecordValueOfConstants(Pattern& p) {
    const int rows = 1 + static_cast<int>(p.c.Below(3)), width = 3 + static_cast<int>(p.c.Below(3));
    p.Input("data", {rows, width});
    const int source = static_cast<int>(p.c.Below(5));
    std::string from, into;
    // The dims of what the kind gives.
    DimsVector dims = {rows, width};
    switch (p.c.Below(3)) {
        case 0: {
            const int k = 1 + static_cast<int>(p.c.Below(static_cast<uint32_t>(width)));
            from = ConstantSource(p, source, "kk", {static_cast<float>(k)});
            p.Layer("TopK", "zq7", {"data", "kk"}, {"v", "idx"}, "-1 1 1 -1");
            dims[1] = k;
            into = "a TopK's k";
            break;
        }
        case 1: {
            // Float bounds: a Shape or a Size gives int32, which a Cast makes
            // float, as a Clip takes no other.
            const bool whole = source == 1 || source == 2;
            from = ConstantSource(p, source, whole ? "lw" : "lo", {static_cast<float>(p.c.Below(2))},
                                  krni::DATA_TYPE_FLOAT);
            if (whole) {
                p.Layer("Cast", "zq6", {"lw"}, {"lo"}, "0");
                from += ", cast to float";
            }
            const bool upper = p.c.Percent(60);
            if (upper) p.Stored("hi", {1}, krni::DATA_TYPE_FLOAT, {p.c.Of<float>({1.5f, 3.0f})});
            p.Layer("Clip", "zq7",
                    upper ? std::vector<std::string>{"data", "lo", "hi"} : std::vector<std::string>{"data", "lo"},
                    {"v"}, "-1 1");
            into = "a Clip's bounds";
            break;
        }
        default: {
            // A Size gives one value: the shape of one axis.
            const std::vector<float> shape =
                source == 2 ? std::vector<float>{static_cast<float>(rows * width)}
                            : std::vector<float>{static_cast<float>(width), static_cast<float>(rows)};
            from = ConstantSource(p, source, "sh", shape);
            dims.clear();
            for (float v : shape) dims.push_back(static_cast<int>(v));
            p.Layer("Reshape", "zq7", {"data", "sh"}, {"v"}, ShapeParams(dims));
            into = "a Reshape's shape";
            break;
        }
    }
    p.Layer("Shape", "zq8", {"v"}, {"sz"});
    p.Output("v");
    p.Output("sz");
    if (p.c.Percent(30)) {
        p.Layer("Reshape", "zq9", {"v", "sz"}, {"back"}, ShapeParams(dims));
        p.Output("back");
    }
    return into + " from " + from;
}

// A float or half network input read as indices by a Gather and as data by
// another layer, made before or after the Gather.
std::string IndicesReadAsData(Pattern& p) {
    const int rows = 2 + static_cast<int>(p.c.Below(3)), count = 2 + static_cast<int>(p.c.Below(2));
    p.Input("data", {rows, p.c.Of<int>({2, 3})});
    const DataType type = p.c.Percent(75) ? krni::DATA_TYPE_FLOAT : krni::DATA_TYPE_HALF;
    // Whole numbers, from the end now and then: the reference of the kinds'
    // rules gives a Gather of other indices no value.
    std::vector<float> indices;
    for (int i = 0; i < count; ++i) {
        const int row = static_cast<int>(p.c.Below(static_cast<uint32_t>(rows)));
        indices.push_back(static_cast<float>(p.c.Percent(20) ? row - rows : row));
    }
    p.Input("ix", {count}, type, indices);
    const bool reader_first = p.c.Percent(40);
    const auto gather = [&p] { p.Layer("Gather", "zq7", {"data", "ix"}, {"out"}, "0 0 0"); };
    if (!reader_first) gather();
    static const char* const kReaders[] = {"Neg", "Add", "Concat", "Sigmoid", "Reshape", "Mul"};
    const uint32_t which = p.c.Below(6);
    const std::string reader = kReaders[which];
    switch (which) {
        case 0:
            p.Layer("Neg", "zq8", {"ix"}, {"nx"});
            break;
        case 1:
            p.Layer("Add", "zq8", {"ix", "ix"}, {"nx"}, "-1");
            break;
        case 2:
            p.Stored("kc", {2}, krni::DATA_TYPE_FLOAT, {1.0f, 2.0f});
            p.Layer("Concat", "zq8", {"ix", "kc"}, {"nx"}, "0");
            break;
        case 3:
            p.Layer("Sigmoid", "zq8", {"ix"}, {"nx"});
            break;
        case 4:
            p.Layer("Reshape", "zq8", {"ix"}, {"nx"}, ShapeParams({1, count}));
            break;
        default:
            p.Stored("km", {1}, krni::DATA_TYPE_FLOAT, {1.5f});
            p.Layer("Mul", "zq8", {"ix", "km"}, {"nx"}, "-1");
            break;
    }
    if (reader_first) gather();
    p.Output("out");
    p.Output("nx");
    const bool output = p.c.Percent(20);
    if (output) p.Output("ix");
    return "a " + krni::DataTypeText(type) + " input read as indices by a Gather and as data by " + reader +
           (reader_first ? " made before it" : " made after it") + (output ? ", and a network output" : "");
}

// One blob name of two sources.
std::string SharedBlobName(Pattern& p) {
    p.Input("data", {p.c.Of<int>({2, 3})});
    switch (p.c.Below(4)) {
        case 0:
            p.Stored("data", {1}, krni::DATA_TYPE_FLOAT, {p.c.Of<float>({1.5f, -2.0f})});
            p.Layer("Neg", "zq7", {"data"}, {"out"});
            p.Output("out");
            return "a network input and a stored constant of one name";
        case 1:
            p.Stored("k", {2}, krni::DATA_TYPE_FLOAT, {1.5f, -2.0f});
            p.Layer("Neg", "zq7", {"data"}, {"k"});
            p.Layer("Add", "zq8", {"k", "data"}, {"out"}, "-1");
            p.Output("out");
            return "a stored constant and a layer's output of one name";
        case 2:
            p.Input("x", {1});
            p.Layer("Neg", "zq7", {"data"}, {"x"});
            p.Layer("Add", "zq8", {"x", "data"}, {"out"}, "-1");
            p.Output("out");
            return "a network input and a layer's output of one name";
        default:
            p.Layer("Neg", "zq7", {"data"}, {"t"});
            p.Layer("Abs", "zq8", {"data"}, {"t"});
            p.Layer("Add", "zq9", {"t", "data"}, {"out"}, "-1");
            p.Output("out");
            return "two layers' outputs of one name";
    }
}

// Indices to place on an axis of no element of stored data: a
// ScatterElements of rank 1 or 2, or a Gather.
std::string IndicesIntoNothing(Pattern& p) {
    const bool two = p.c.Percent(40);
    const DimsVector dims = two ? DimsVector{2, 0} : DimsVector{0};
    const DimsVector placed = two ? DimsVector{2, 1} : DimsVector{1};
    p.Stored("kd", dims, p.c.Percent(80) ? krni::DATA_TYPE_FLOAT : krni::DATA_TYPE_INT32, {});
    const bool stored = p.c.Percent(40);
    const std::vector<float> zeros(static_cast<size_t>(CountOf(placed)), 0.0f);
    if (stored) {
        p.Stored("ix", placed, krni::DATA_TYPE_INT32, zeros);
    } else {
        p.Input("ix", placed, krni::DATA_TYPE_INT32, zeros);
    }
    const std::string axis = two ? "1" : "0";
    if (p.c.Percent(65)) {
        p.Input("data", placed);
        p.Layer("ScatterElements", "zq7", {"kd", "ix", "data"}, {"out"}, axis + " " + std::to_string(p.c.Below(3)));
        p.Output("out");
        return "a ScatterElements into a stored constant of no element, the indices " +
               std::string(stored ? "stored" : "fed");
    }
    if (stored) p.Input("data", {2});
    p.Layer("Gather", "zq7", {"kd", "ix"}, {"out"}, axis + " 0 0");
    p.Output("out");
    if (stored) {
        p.Layer("Neg", "zq8", {"data"}, {"nd"});
        p.Output("nd");
    }
    return "a Gather of a stored constant of no element, the indices " + std::string(stored ? "stored" : "fed");
}

// An instance made for a range of the data's dims whose least dims leave
// its first axis with no element (or one row), beside a kind that indexes,
// slices, pads or reduces along that axis; with a layer the folder computes
// (a Shape or a Size of the data, a Shape of the kind's output, a Neg of a
// stored constant) or none.
std::string RangeToAnEmptyAxis(Pattern& p) {
    const int rows = 2 + static_cast<int>(p.c.Below(3)), width = p.c.Of<int>({2, 3});
    p.Input("data", {rows, width});
    const bool empty = p.c.Percent(80);
    p.Least("data", {empty ? 0 : 1, width});
    const float row = static_cast<float>(p.c.Below(static_cast<uint32_t>(rows)));
    // Indices fed, or stored, valid at the largest dims.
    const auto indices = [&p](const DimsVector& dims, const std::vector<float>& values) {
        const bool fed = p.c.Percent(60);
        if (fed) {
            p.Input("ix", dims, krni::DATA_TYPE_INT32, values);
        } else {
            p.Stored("ix", dims, krni::DATA_TYPE_INT32, values);
        }
        return std::string(fed ? ", the indices fed" : ", the indices stored");
    };
    std::string kind;
    switch (p.c.Below(8)) {
        case 0:
            kind = "a Gather" + indices({2}, {row, 0.0f});
            p.Layer("Gather", "zq7", {"data", "ix"}, {"out"}, "0 0 0");
            break;
        case 1:
            kind = "a GatherND" + indices({2, 2}, {row, 0.0f, 0.0f, static_cast<float>(width - 1)});
            p.Layer("GatherND", "zq7", {"data", "ix"}, {"out"}, "0");
            break;
        case 2:
            kind = "a ScatterND" + indices({1, 1}, {row});
            p.Input("up", {1, width});
            p.Layer("ScatterND", "zq7", {"data", "ix", "up"}, {"out"});
            break;
        case 3:
        case 4: {
            const bool elements = p.c.Percent(50);
            kind = std::string(elements ? "a ScatterElements" : "a Scatter") +
                   indices({1, width}, std::vector<float>(static_cast<size_t>(width), row));
            p.Input("up", {1, width});
            p.Layer(elements ? "ScatterElements" : "Scatter", "zq7", {"data", "ix", "up"}, {"out"},
                    elements ? "0 0" : "0");
            break;
        }
        case 5: {
            const int begin = p.c.Of<int>({0, 1}), end = p.c.Of<int>({rows, INT_MAX, -1});
            p.Layer("StridedSliceV2", "zq7", {"data"}, {"out"},
                    "1 " + std::to_string(begin) + " 1 " + std::to_string(end) + " 1 0 1 1");
            kind = "a StridedSliceV2";
            break;
        }
        case 6: {
            const int mode = p.c.Of<int>({0, 0, 1, 2});
            p.Layer("PadV2", "zq7", {"data"}, {"out"}, "2 1 0 1 0 " + std::to_string(mode) + " 0.5");
            kind = "a PadV2 of mode " + std::to_string(mode);
            break;
        }
        default: {
            const char* reduce = p.c.Of<const char*>({"ReduceSum", "ReduceMean", "ReduceMax", "ReduceProd"});
            p.Layer(reduce, "zq7", {"data"}, {"out"}, std::to_string(p.c.Below(2)) + " 0");
            kind = std::string("a ") + reduce;
            break;
        }
    }
    p.Output("out");
    std::string beside = "no layer folded";
    if (p.c.Percent(60)) {
        switch (p.c.Below(4)) {
            case 0:
                p.Layer("Shape", "zq8", {"data"}, {"f"});
                beside = "the Shape of the data folded";
                break;
            case 1:
                p.Layer("Size", "zq8", {"data"}, {"f"});
                beside = "the Size of the data folded";
                break;
            case 2:
                p.Layer("Shape", "zq8", {"out"}, {"f"});
                beside = "the Shape of its output folded";
                break;
            default:
                p.Stored("kc", {2}, krni::DATA_TYPE_FLOAT, {1.5f, -2.0f});
                p.Layer("Neg", "zq8", {"kc"}, {"f"});
                beside = "a Neg of a stored constant folded";
                break;
        }
        p.Output("f");
    }
    return std::string("a range to ") + (empty ? "no row" : "one row") + " along the axis of " + kind + ", " + beside;
}

// A value computed from the data's dims: the index of its last row (x[-1],
// through an int8 Cast now and then) that a Gather or a ScatterND reads, the
// count of its rows as TopK's k, or its dims in reverse as a Reshape's
// shape. Made for a range to one row fewer or to one row, or for the model's
// dims alone, where the judge's reshape past them is what it may refuse.
std::string ValueFromTheDims(Pattern& p) {
    const int rows = 2 + static_cast<int>(p.c.Below(3)), width = p.c.Of<int>({2, 3});
    p.Input("data", {rows, width});
    const int least = p.c.Of<int>({rows - 1, 1, rows});
    p.Least("data", {least, width});
    p.Layer("Shape", "zqa", {"data"}, {"s"});
    std::string value;
    const uint32_t which = p.c.Below(4);
    if (which < 2) {
        p.Ints("k0", {0.0f});
        p.Layer("Gather", "zqb", {"s", "k0"}, {"d0"}, "0 0 0");
        p.Ints("k1", {1.0f});
        p.Layer("Sub", "zqc", {"d0", "k1"}, {"last"}, "-1");
        std::string index = "last";
        value = "the index of the last row";
        if (p.c.Percent(30)) {
            p.Layer("Cast", "zqd", {"last"}, {"last8"}, std::to_string(static_cast<int>(krni::DATA_TYPE_INT8)));
            index = "last8";
            value += " cast to int8";
        }
        if (which == 0) {
            p.Layer("Gather", "zq7", {"data", index}, {"out"}, "0 0 0");
            value += " for a Gather";
        } else {
            p.Layer("Reshape", "zqe", {index}, {"ix"}, ShapeParams({1, 1}));
            p.Stored("up", {1, width}, krni::DATA_TYPE_FLOAT, std::vector<float>(static_cast<size_t>(width), 2.5f));
            p.Layer("ScatterND", "zq7", {"data", "ix", "up"}, {"out"});
            value += " for a ScatterND";
        }
        p.Output("out");
    } else if (which == 2) {
        p.Ints("k0", {0.0f});
        p.Layer("Gather", "zqb", {"s", "k0"}, {"n"}, "0 0 0");
        p.Layer("TopK", "zq7", {"data", "n"}, {"v", "i"}, "0 1 1 -1");
        p.Output("v");
        p.Output("i");
        value = "the count of rows for TopK's k";
    } else {
        p.Ints("k2", {1.0f, 0.0f});
        p.Layer("Gather", "zqb", {"s", "k2"}, {"rs"}, "0 0 0");
        p.Layer("Reshape", "zq7", {"data", "rs"}, {"out"}, ShapeParams({width, rows}));
        p.Output("out");
        value = "the dims in reverse for a Reshape's shape";
    }
    return value + " from the data's dims, " +
           (least == rows ? "for the model's dims"
            : least == 1  ? "over a range to one row"
                          : "over a range to one row fewer");
}

// A Clip whose lower bound holds several values, of which the kind takes the
// first: stored (an upper bound of two values too now and then), or a
// ConstantOfShape of the data's dims.
std::string ClipOfSeveralValues(Pattern& p) {
    p.Input("data", {1 + static_cast<int>(p.c.Below(2)), 4});
    std::vector<std::string> inputs = {"data", "lo"};
    std::string bound;
    if (p.c.Percent(65)) {
        std::vector<float> lower = {0.5f};
        for (uint32_t i = 1 + p.c.Below(3); i > 0; --i) lower.push_back(p.c.Of<float>({-3.0f, 2.0f, 0.0f}));
        p.Stored("lo", {static_cast<int>(lower.size())}, krni::DATA_TYPE_FLOAT, lower);
        bound = "a stored lower bound of several values";
        if (p.c.Percent(40)) {
            p.Stored("hi", {2}, krni::DATA_TYPE_FLOAT, {1.5f, -1.0f});
            inputs.push_back("hi");
            bound += " and an upper bound of two";
        }
    } else {
        p.Layer("Shape", "zqa", {"data"}, {"s"});
        p.Record("ConstantOfShape", "zqb", {1}, krni::DATA_TYPE_FLOAT, {-0.5f});
        p.Layer("ConstantOfShape", "zqb", {"s"}, {"lo"});
        bound = "a lower bound that is a ConstantOfShape of the data's dims";
    }
    p.Layer("Clip", "zq7", inputs, {"out"}, "-1 3");
    p.Output("out");
    return "a Clip of " + bound;
}

// A stored constant named as a network output, read by a layer the folder
// computes (a Neg, then an Add with the data), by one it does not (an Add
// with the data), by both, or by no layer.
std::string StoredConstantOutput(Pattern& p) {
    p.Input("data", {p.c.Of<int>({1, 2}), 3});
    const DataType type = p.c.Percent(80) ? krni::DATA_TYPE_FLOAT : krni::DATA_TYPE_HALF;
    p.Stored("k", {3}, type, {1.5f, -2.0f, 0.25f});
    std::string readers;
    switch (p.c.Below(4)) {
        case 0:
            p.Layer("Neg", "zq4", {"k"}, {"kn"});
            p.Layer("Add", "zq5", {"data", "kn"}, {"out"}, "-1");
            readers = "a folded layer";
            break;
        case 1:
            p.Layer("Add", "zq5", {"data", "k"}, {"out"}, "-1");
            readers = "an unfolded layer";
            break;
        case 2:
            p.Layer("Neg", "zq4", {"k"}, {"kn"});
            p.Layer("Add", "zq5", {"data", "kn"}, {"a"}, "-1");
            p.Layer("Add", "zq6", {"a", "k"}, {"out"}, "-1");
            readers = "a folded and an unfolded layer";
            break;
        default:
            p.Layer("Neg", "zq5", {"data"}, {"out"});
            readers = "no layer";
            break;
    }
    const bool first = p.c.Percent(40);
    if (first) p.Output("k");
    p.Output("out");
    if (!first) p.Output("k");
    return "a stored " + krni::DataTypeText(type) + " constant named as an output, read by " + readers;
}

// The data [1, C, W] reshaped to a shape computed from its dims through
// Gather, Cast, Mul, Add and Cast: [1, -1, W - W0 + 1] for the model's W0,
// so [1, C x W0, 1] at the model's dims and (a 0 copying the dim) [1, C,
// W0 - 1] at the judge's smaller ones: fewer elements, which a layout of four
// channel lanes per position holds in more memory.
std::string ShapeGrowingWhenPacked(Pattern& p) {
    const int channels = p.c.Of<int>({1, 2}), width = p.c.Of<int>({4, 5, 6});
    p.Input("data", {1, channels, width});
    p.Layer("Shape", "zqa", {"data"}, {"s"});
    p.Ints("k0", {0.0f, 2.0f, 2.0f});
    p.Layer("Gather", "zqb", {"s", "k0"}, {"g"}, "0 0 0");
    p.Layer("Cast", "zqc", {"g"}, {"gf"}, "0");
    p.Stored("km", {3}, krni::DATA_TYPE_FLOAT, {1.0f, 0.0f, 1.0f});
    p.Layer("Mul", "zqd", {"gf", "km"}, {"m"}, "-1");
    p.Stored("ka", {3}, krni::DATA_TYPE_FLOAT, {0.0f, -1.0f, static_cast<float>(1 - width)});
    p.Layer("Add", "zqe", {"m", "ka"}, {"af"}, "-1");
    p.Layer("Cast", "zqf", {"af"}, {"sh"}, std::to_string(static_cast<int>(krni::DATA_TYPE_INT32)));
    p.Layer("Reshape", "zq7", {"data", "sh"}, {"r"}, ShapeParams({1, channels * width, 1}));
    const char* reader = p.c.Of<const char*>({"Abs", "Neg", "Sigmoid"});
    p.Layer(reader, "zq8", {"r"}, {"out"});
    p.Output("out");
    return std::string("a shape from the data's dims whose packed layout grows at smaller dims, then ") + reader;
}

}  // namespace

bool DrawnPattern(Choices& choices, OwnNet* net) {
    uint64_t z = choices.Seed() ^ 0x6A09E667F3BCC909ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    if (z % 100 >= 9) return false;
    // The first six on the seeds that drew them before the last five came.
    typedef std::string (*Maker)(Pattern&);
    static const Maker kFirst[] = {FillOfEachType,    EmptySliceOfAShape, RecordValueOfConstants,
                                   IndicesReadAsData, SharedBlobName,     IndicesIntoNothing};
    static const Maker kLast[] = {RangeToAnEmptyAxis, ValueFromTheDims, ClipOfSeveralValues, StoredConstantOutput,
                                  ShapeGrowingWhenPacked};
    Pattern p(choices);
    const std::string way = z % 100 < 5 ? kFirst[(z / 100) % 6](p) : kLast[(z / 100) % 5](p);
    *net = p.Net(way);
    return true;
}

}  // namespace nimbo_test
