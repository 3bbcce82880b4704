/*
 * Checks the reader of the own model format: the text description, the binary weights with their
 * constants, and the Interpret call that takes both as entries of one parameter list.
 * InterpretProto fills the net structure and InterpretModel the net resource, passing each layer's
 * part to the coder registered for its type. TestCoder takes that role, under a type of its own
 * or, through ScopedCoder, under a real one, so a single int shows what arrived. Broken input is
 * judged by exact code and message, and in some tests by what the reader still holds afterwards.
 */
#include "krn/interpreter/krn/model_interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/utils/md5.h"
#include "support/own_model.h"

namespace krni {
namespace {

using nimbo_test::OwnDescription;
using nimbo_test::OwnModel;

// First line of a description; its fourth number is the version word. 4206624772 is 0xFABC0004, so
// the variants in the tests below that end in 770 and 771 are 0xFABC0002 and 0xFABC0003.
const char kV4[] = "1 3 1 4206624772";

// The start value -1 differs from the numbers the tests put on layer lines, so a parameter that
// was never read stands out.
struct ModelTestParam : LayerParam {
    int value = -1;
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ModelTestParam"); }
};

struct ModelTestResource : LayerResource {
    int value = 0;
};

// One int parameter (missing: fails as the real coders do) and one int of
// weights; a negative weight fails.
class TestCoder : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start, LayerParam** param) override {
        // Handed out before the check below, so the caller receives the record on failure as well.
        // The coder keeps no pointer to it, which leaves the freeing to the caller.
        auto* record = new ModelTestParam();
        *param = record;
        // Reading begins at token `start`, behind the blob names. "Erf e1 1 1 data mid 5" has the
        // 5 left there, while "Erf e1 1 1 data out" has nothing left and fails.
        ProtoTokenReader reader(tokens, start);
        if (!reader.HasNext()) {
            return Status(KRNERR_PARAM_ERR, "TestCoder param is invalid");
        }
        record->value = reader.ReadInt();
        return Status();
    }
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* record = new ModelTestResource();
        *resource = record;
        // No check for the end of the bytes is made here. A record cut off before this int is
        // expected to be reported by the reader as "model content is invalid".
        record->value = deserializer.GetInt();
        return record->value < 0 ? Status(KRNERR_MODEL_ERR, "negative weight") : Status();
    }
    // The writing half does nothing, as the tests here use this coder just for reading.
    Status SaveProto(std::ostream& output, LayerParam* param) override { return Status(); }
    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        return Status();
    }
};

// A layer type no model uses: binary records of it carry no type text.
constexpr LayerType kModelTestLayer = static_cast<LayerType>(9990);
TypeLayerInterpreterRegister<TestCoder> g_test_coder_register(kModelTestLayer);

// Puts `coder` (null: none) under `type` for one test and restores the
// registry afterwards, so that real coders of other tests stay untouched.
class ScopedCoder {
public:
    // Takes ownership of `coder`. The map is the one all readers share, so the old entry has to be
    // saved before it is replaced or erased.
    ScopedCoder(LayerType type, AbstractLayerInterpreter* coder) : type_(type) {
        auto& coders = ModelInterpreter::GetLayerInterpreterMap();
        auto found = coders.find(type);
        if (found != coders.end()) {
            saved_ = found->second;
            had_ = true;
        }
        if (coder) {
            coders[type] = std::shared_ptr<AbstractLayerInterpreter>(coder);
        } else {
            coders.erase(type);
        }
    }
    ~ScopedCoder() {
        auto& coders = ModelInterpreter::GetLayerInterpreterMap();
        if (had_) {
            // Puts the saved pointer back. A type that had no entry is erased instead, since
            // storing a null pointer would leave the key in the map.
            coders[type_] = saved_;
        } else {
            coders.erase(type_);
        }
    }

private:
    LayerType type_;
    // Kept apart from saved_ so that an entry holding a null pointer is not mistaken for no entry.
    bool had_ = false;
    std::shared_ptr<AbstractLayerInterpreter> saved_;
};

// A record in the older layout (type and name only) of the test layer.
void PutTestRecord(Serializer& serializer, const std::string& name, int value) {
    // The order is fixed by the reading side: type and name form the header, and the int after
    // them is what TestCoder::InterpretResource takes.
    serializer.PutInt(kModelTestLayer);
    serializer.PutString(name);
    serializer.PutInt(value);
}

// Writes the section that follows the weight records: a magic word, the number of constants, then
// a name and a raw buffer for each.
void PutConstants(Serializer& serializer, const std::vector<std::string>& names) {
    serializer.PutInt(static_cast<int>(g_version_magic_number));
    serializer.PutInt(static_cast<int>(names.size()));
    for (const auto& name : names) {
        serializer.PutString(name);
        // Eight bytes for dims {2}, that is two values of four bytes each.
        RawBuffer buffer(8, DimsVector{2});
        serializer.PutRaw(buffer);
    }
}

// The layer rows break the counts of a line. "Erf e1 1" ends before the output count; "Erf e1 2 1
// x prob" promises three blobs and lists two; -1 is no count. The last row is well formed and
// fails on its type alone, with a code of its own.
TEST(ModelInterpreterTest, RejectsMalformedDescriptions) {
    const std::string out = "prob";
    struct Case {
        std::string proto;
        int code;
        const char* message;
    };
    // In this version an input is a name, a dim count, the dims and a data type. "x 3 1 2" lacks a
    // dim, and "x 2 1 2 7" has a type beyond the highest one, 6. 65536 * 65536 is 2^32, and 65536
    // * 32768 is 2^31, one more than an int holds, so both products are refused.
    const Case cases[] = {
        {"", 0x1002, "proto content is empty"},
        {"\"\"\n\"\n\"", 0x1002, "proto content is empty"},
        {"\"1,2,3,4,5\"", 0x1002, "content line <= 5"},
        {OwnDescription(kV4, "x 3 1 2", out, {}), 0x1002, "get input dims error"},
        {OwnDescription(kV4, "x 2 1 2 7", out, {}), 0x1002, "get input dims error"},
        {OwnDescription(kV4, "x 2 65536 65536 0", out, {}), 0x1002, "get input dims error"},
        {OwnDescription("1 3 1", "x 65536 32768", out, {}), 0x1002, "get input dims error"},
        {OwnDescription("1 3 1 4206624771", "x 1 1 0", out, {}), 0x4001, "Do not support krn proto type"},
        {OwnDescription(kV4, "x", out, {}), 0x1002, "split input line error"},
        {OwnDescription(kV4, "x 1 1 0", "", {}), 0x1002, "split output line error"},
        {OwnDescription(kV4, "x 1 1 0", out, {"Erf e1 1"}), 0x1002, "split layer info error"},
        {OwnDescription(kV4, "x 1 1 0", out, {"Erf e1 2 1 x prob"}), 0x1002, "split layer info error"},
        {OwnDescription(kV4, "x 1 1 0", out, {"Erf e1 -1 1 prob"}), 0x1002, "split layer info error"},
        {OwnDescription(kV4, "x 1 1 0", out, {"NoSuchLayer n 1 1 x prob"}), 0x1000, "layer type is not supported"},
    };
    for (const Case& c : cases) {
        ModelInterpreter reader;
        std::string proto = c.proto;
        const Status status = reader.InterpretProto(proto);
        EXPECT_EQ(status.code(), c.code) << c.proto;
        EXPECT_EQ(status.message(), c.message) << c.proto;
    }
}

TEST(ModelInterpreterTest, ReadsInputsByVersion) {
    ModelInterpreter v4;
    // " : " separates inputs. "mask 2 8 8 3" has two dims, 8 and 8, and data type 3, int32. "x 0"
    // has no dims: it gets no shape entry but still a type, float.
    std::string proto = OwnDescription(kV4, "data 4 1 3 224 224 0 : mask 2 8 8 3 : x 0", "prob", {});
    ASSERT_EQ(v4.InterpretProto(proto), KRN_OK);
    const NetStructure& s4 = *v4.GetNetStructure();
    EXPECT_EQ(v4.version_magic_number(), 0xFABC0004u);
    EXPECT_EQ(s4.input_shapes.at("data"), (DimsVector{1, 3, 224, 224}));
    EXPECT_EQ(s4.input_shapes.at("mask"), (DimsVector{8, 8}));
    EXPECT_EQ(s4.input_shapes.count("x"), 0u);
    EXPECT_EQ(s4.input_data_types,
              (InputDataTypeMap{{"data", DATA_TYPE_FLOAT}, {"mask", DATA_TYPE_INT32}, {"x", DATA_TYPE_FLOAT}}));
    EXPECT_EQ(s4.outputs, (std::set<std::string>{"prob"}));
    EXPECT_TRUE(s4.layers.empty());

    ModelInterpreter v2;
    // The same input text under version word 0xFABC0002 has neither a dim count nor a type, so the
    // 4 in front and the 0 at the end are read as dims too.
    proto = OwnDescription("1 3 1 4206624770", "data 4 1 3 224 224 0", "prob", {});
    ASSERT_EQ(v2.InterpretProto(proto), KRN_OK);
    EXPECT_EQ(v2.GetNetStructure()->input_shapes.at("data"), (DimsVector{4, 1, 3, 224, 224, 0}));
    EXPECT_TRUE(v2.GetNetStructure()->input_data_types.empty());

    ModelInterpreter v0;
    // Without a fourth number on the first line the version is 0, and the numbers after the name
    // are again plain dims.
    proto = OwnDescription("1 3 1", "data 1 3 8 8", "a  b", {});
    ASSERT_EQ(v0.InterpretProto(proto), KRN_OK);
    EXPECT_EQ(v0.version_magic_number(), 0u);
    EXPECT_EQ(v0.GetNetStructure()->input_shapes.at("data"), (DimsVector{1, 3, 8, 8}));
    // Two blanks in a row make an empty output name.
    EXPECT_EQ(v0.GetNetStructure()->outputs, (std::set<std::string>{"", "a", "b"}));
}

TEST(ModelInterpreterTest, ReadsLayerLines) {
    ScopedCoder erf(LAYER_ERF, new TestCoder());
    ScopedCoder convolution(LAYER_CONVOLUTION, nullptr);

    // One layer with 300 outputs, which makes the line longer than 2047 characters. Its parameter,
    // 9, stands at the very end, so a reader that cuts the line there would lose outputs and the
    // value checked below.
    std::string long_line = "Erf wide 1 300 data";
    for (int i = 0; i < 300; ++i) {
        long_line += " output_blob_" + std::to_string(i);
    }
    long_line += " 9";
    ASSERT_GT(long_line.size(), 2047u);

    ModelInterpreter reader;
    // The double blank after "Erf" and the trailing blank must not produce empty pieces: the name
    // is still "e1" and the parameter still 5. The output line treats blanks differently, as the
    // test above shows.
    std::string proto = OwnDescription(kV4, "data 4 1 3 8 8 0", "prob",
                                       {"Erf  e1 1 1 data mid 5 ", "QuantizedConvolution qc 1 1 mid prob", long_line});
    ASSERT_EQ(reader.InterpretProto(proto), KRN_OK);
    const NetStructure& net = *reader.GetNetStructure();
    ASSERT_EQ(net.layers.size(), 3u);

    const LayerInfo& e1 = *net.layers[0];
    EXPECT_EQ(e1.type, LAYER_ERF);
    EXPECT_EQ(e1.type_str, "Erf");
    EXPECT_EQ(e1.name, "e1");
    EXPECT_EQ(e1.inputs, (std::vector<std::string>{"data"}));
    EXPECT_EQ(e1.outputs, (std::vector<std::string>{"mid"}));
    auto* param = dynamic_cast<ModelTestParam*>(e1.param.get());
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->value, 5);
    // TestCoder sets neither type nor name, so these come from the reader, which completes the
    // record after the coder has made it.
    EXPECT_EQ(param->type, "Erf");
    EXPECT_EQ(param->name, "e1");
    EXPECT_FALSE(param->quantized);

    // No coder: a base record, flagged by the prefix, which the text keeps.
    const LayerInfo& qc = *net.layers[1];
    EXPECT_EQ(qc.type, LAYER_CONVOLUTION);
    EXPECT_EQ(qc.type_str, "QuantizedConvolution");
    ASSERT_NE(qc.param, nullptr);
    // Compares the exact class; a dynamic_cast to LayerParam would also accept a derived record.
    EXPECT_EQ(typeid(*qc.param), typeid(LayerParam));
    EXPECT_TRUE(qc.param->quantized);

    EXPECT_EQ(net.layers[2]->outputs.size(), 300u);
    EXPECT_EQ(dynamic_cast<ModelTestParam*>(net.layers[2]->param.get())->value, 9);
    // The set counts a name once: data, mid and prob, plus the 300 outputs of the wide layer.
    EXPECT_EQ(net.blobs.size(), 303u);

    // Carriage returns are trimmed from the pieces.
    std::string crlf = proto;
    // The insertion moves the line feed from `at` to at + 1, so the search goes on at at + 2. From
    // at + 1 it would find the same line feed forever.
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.insert(at, "\r");
    }
    ModelInterpreter crlf_reader;
    ASSERT_EQ(crlf_reader.InterpretProto(crlf), KRN_OK);
    EXPECT_EQ(crlf_reader.GetNetStructure()->layers.size(), 3u);
    // Equal blob sets show that no name kept a carriage return at its end.
    EXPECT_EQ(crlf_reader.GetNetStructure()->blobs, net.blobs);
}

TEST(ModelInterpreterTest, CoderFailureEndsReading) {
    ScopedCoder erf(LAYER_ERF, new TestCoder());
    ModelInterpreter reader;
    std::string proto = OwnDescription(kV4, "data 1 1 0", "out", {"Erf e1 1 1 data out"});
    const Status status = reader.InterpretProto(proto);
    EXPECT_EQ(status.code(), KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "TestCoder param is invalid");
    // A layer whose coder fails is not added to the structure, although the coder had already
    // handed out a record.
    EXPECT_TRUE(reader.GetNetStructure()->layers.empty());
}

TEST(ModelInterpreterTest, ReadsBinaryModelsWithAndWithoutMagic) {
    auto records = [](Serializer& s) {
        PutTestRecord(s, "w1", 7);
        PutTestRecord(s, "w2", 8);
        PutConstants(s, {"c1", "c2"});
    };
    // Bit 29 of the count word is a writer's flag.
    for (const std::string& model :
         {OwnModel(2, records), OwnModel(2, records, false), OwnModel(2 | (1 << 29), records)}) {
        // The second model has no magic word and begins with its count, which the reader has to
        // tell apart. In the third, the flag bit must be masked off so that the count is 2 again.
        ModelInterpreter reader;
        std::string bytes = model;
        ASSERT_EQ(reader.InterpretModel(bytes), KRN_OK);
        const NetResource& resource = *reader.GetNetResource();
        ASSERT_EQ(resource.layer_resources.size(), 2u);
        EXPECT_EQ(dynamic_cast<ModelTestResource*>(resource.layer_resources.at("w2").get())->value, 8);
        ASSERT_EQ(resource.constants.size(), 2u);
        EXPECT_EQ(resource.constants.at("c1")->GetBytesSize(), 8);
        EXPECT_EQ(resource.constants.at("c1")->GetBufferDims(), (DimsVector{2}));
    }
}

// Bytes as the writer lays them out, written by hand: magic, one record of
// the test layer in the older layout ("w1", weight 7), then one constant "c"
// of one float 1.0 with dims [1].
TEST(ModelInterpreterTest, ReadsHandWrittenModel) {
    // Numbers are little-endian: 0xFABC0004 becomes 04 00 BC FA, and 9990, which is 0x2706,
    // becomes 06 27 00 00. The last four bytes are 0x3F800000, the float 1.0.
    const unsigned char bytes[] = {
        0x04, 0x00, 0xBC, 0xFA,                                      // magic
        0x01, 0x00, 0x00, 0x00,                                      // one record
        0x06, 0x27, 0x00, 0x00,                                      // type 9990
        0x02, 0x00, 0x00, 0x00, 'w',  '1',  0x07, 0x00, 0x00, 0x00,  // weight
        0x04, 0x00, 0xBC, 0xFA,                                      // constants: magic (ignored)
        0x01, 0x00, 0x00, 0x00,                                      // one constant
        0x01, 0x00, 0x00, 0x00, 'c',  0x04, 0x00, 0xBC, 0xFA,        // raw buffer: magic, float, 4 bytes, 1 dim [1]
        0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    };
    // The explicit size is needed because the bytes contain zeros, at which a string built from
    // the pointer alone would stop.
    std::string model(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    ModelInterpreter reader;
    ASSERT_EQ(reader.InterpretModel(model), KRN_OK);
    EXPECT_EQ(dynamic_cast<ModelTestResource*>(reader.GetNetResource()->layer_resources.at("w1").get())->value, 7);
    const RawBuffer& constant = *reader.GetNetResource()->constants.at("c");
    EXPECT_EQ(constant.GetBufferDims(), (DimsVector{1}));
    EXPECT_FLOAT_EQ(constant.data<float>()[0], 1.0f);
}

TEST(ModelInterpreterTest, RejectsMalformedBinaryModels) {
    constexpr LayerType kNoCoder = static_cast<LayerType>(9501);
    // Makes sure that 9501, a valid header type below 10000, has no coder. The case with 20000
    // fails earlier, on the header itself, and so cannot name a layer.
    ScopedCoder none(kNoCoder, nullptr);
    struct Case {
        std::string model;
        int code;
        const char* message;
    };
    // A count of 10000 is refused as such, before the lack of records matters. The truncated cases
    // show what the message can name: a missing header gives the bare text, a missing weight gives
    // layer and type. The last case ends inside the constant's buffer, after its first word.
    const Case cases[] = {
        {"", 0x6005, "model content is invalid"},
        {"ab", 0x6005, "model content is invalid"},
        {OwnModel(10000), 0x4001, "Error: model is illegal"},
        {OwnModel(1,
                  [](Serializer& s) {
                      s.PutInt(kNoCoder);
                      s.PutString("x");
                  }),
         0x6005,
         "Error: layer_interpreter is nil: layer x (type 9501) has a weight record, which this format does not hold "
         "for its kind"},
        // A type above 10000 is no header at all.
        {OwnModel(1, [](Serializer& s) { s.PutInt(20000); }), 0x6005,
         "Error: layer_interpreter is nil: weight record 1 has no layer header"},
        // Truncated: the second record is missing, or its weight is (named).
        {OwnModel(2, [](Serializer& s) { PutTestRecord(s, "w1", 1); }), 0x6005, "model content is invalid"},
        {OwnModel(1,
                  [](Serializer& s) {
                      s.PutInt(kModelTestLayer);
                      s.PutString("w1");
                  }),
         0x6005, "layer w1 (type 9990): model content is invalid"},
        // A coder's failure is passed on, naming the layer.
        {OwnModel(1, [](Serializer& s) { PutTestRecord(s, "w1", -1); }), 0x4000, "layer w1 (type 9990): negative weight"},
        // A constants count far beyond the bytes.
        {OwnModel(0,
                  [](Serializer& s) {
                      s.PutInt(0);
                      s.PutInt(0x7FFFFFFF);
                  }),
         0x6005, "model content is invalid"},
        {OwnModel(0,
                  [](Serializer& s) {
                      s.PutInt(0);
                      s.PutInt(1);
                      s.PutString("c");
                      s.PutInt(1);
                  }),
         0x6005, "model content is invalid"},
    };
    for (const Case& c : cases) {
        ModelInterpreter reader;
        std::string model = c.model;
        const Status status = reader.InterpretModel(model);
        EXPECT_EQ(status.code(), c.code) << c.message;
        // Several cases share one message, so the index of the case is printed instead.
        EXPECT_EQ(status.message(), c.message) << &c - cases;
    }
}

// A weight record its kind's coder cannot read is refused naming the layer
// and its kind, whatever the coder finds wrong or wherever the record ends:
// batch norm statistics whose variance holds fewer values than the mean
// named neither.
TEST(ModelInterpreterTest, AnUnreadableWeightRecordNamesItsLayerAndKind) {
    // No ScopedCoder is used here: the records go to the coders registered for these kinds. Each
    // function writes what follows the header, so the rest of the record can be cut or
    // contradictory.
    const struct {
        const char* kind;
        std::function<void(Serializer&)> record;
    } cases[] = {
        {"BatchNorm",
         [](Serializer& s) {
             s.PutString("");
             s.PutInt(0);
             nimbo_test::PutFloatBuffer(s, {1, 2, 3}, {3});
             nimbo_test::PutFloatBuffer(s, {1, 2}, {2});
             nimbo_test::PutFloatBuffer(s, {1}, {1});
         }},
        // Cut before the bias, after the data flag, before anything.
        {"Scale",
         [](Serializer& s) {
             s.PutString("l0");
             s.PutInt(1);
             nimbo_test::PutFloatBuffer(s, {1, 2}, {2});
         }},
        {"Gather", [](Serializer& s) { s.PutInt(1); }},
        {"Convolution", [](Serializer&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The header is the same valid one for all kinds, which leaves the body as the sole cause
        // of the failure.
        std::string model = OwnModel(1, [&](Serializer& s) {
            nimbo_test::PutLayerHeader(s, c.kind, "l0");
            c.record(s);
        });
        ModelInterpreter reader;
        const Status status = reader.InterpretModel(model);
        EXPECT_EQ(status, KRNERR_INVALID_CONTENT);
        EXPECT_EQ(status.message(), "layer l0 (" + std::string(c.kind) + "): model content is invalid");
    }
}

// Up to three trailing bytes are too few for a word and are ignored, and the old constants stay.
// From four bytes on a constants section is expected, magic word and count: eight zero bytes give
// a count of 0 and clear the constants, while four or seven end before the count is complete and
// fail.
TEST(ModelInterpreterTest, TrailingBytesDecideTheConstants) {
    struct Case {
        std::string tail;
        int code;
        size_t constants;
    };
    const Case cases[] = {
        {"", KRN_OK, 1},
        {std::string(3, '\0'), KRN_OK, 1},
        {std::string(8, '\0'), KRN_OK, 0},
        {std::string(4, '\0'), 0x6005, 1},
        {std::string(7, '\0'), 0x6005, 1},
    };
    for (const Case& c : cases) {
        ModelInterpreter reader;
        // Loaded into the same reader first, so that "kept" shows whether the second model
        // replaced the constants or left them.
        std::string first = OwnModel(0, [](Serializer& s) { PutConstants(s, {"kept"}); });
        ASSERT_EQ(reader.InterpretModel(first), KRN_OK);
        std::string second = OwnModel(0) + c.tail;
        EXPECT_EQ(reader.InterpretModel(second), c.code) << c.tail.size();
        EXPECT_EQ(reader.GetNetResource()->constants.size(), c.constants) << c.tail.size();
    }
}

TEST(ModelInterpreterTest, InterpretAppliesOptionsAndDigestsEntries) {
    ScopedCoder erf(LAYER_ERF, new TestCoder());
    const std::string proto =
        OwnDescription(kV4, "data 1 1 0", "pool1", {"Erf conv1 1 1 data c 1", "Erf pool1 1 1 c pool1 2"});
    const std::string model = OwnModel(1, [](Serializer& s) { PutTestRecord(s, "conv1", 3); });
    const std::string key = "secret key 0123456789";

    ModelInterpreter reader;
    // The order is description, model, two encryption markers, key, then options. In the
    // ExtraConfig text ";" separates layers and "," their entries. "skip" has no colon and is
    // passed over, and the second "conv1" does not change the first, so conv1 ends up with a and b
    // and without z.
    std::vector<std::string> params = {proto,         model, "", "", key, "ExtraConfig:conv1:a,b;pool1:c;skip;conv1:z",
                                       "ExtraConfig:"};
    ASSERT_EQ(reader.Interpret(params), KRN_OK);
    // The option that was applied is taken out of the caller's list, while "ExtraConfig:" with
    // nothing behind it stays. The digests below are made from this shortened list, hence six of
    // them.
    EXPECT_EQ(params, (std::vector<std::string>{proto, model, "", "", key, "ExtraConfig:"}));

    const auto& layers = reader.GetNetStructure()->layers;
    EXPECT_EQ(layers[0]->param->extra_config, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(layers[1]->param->extra_config, (std::set<std::string>{"c"}));

    // The key override's place holds the digest of the empty string.
    EXPECT_EQ(reader.GetParamsMd5(),
              (std::vector<std::string>{md5(proto), md5(model), md5(""), md5(""), md5(""), md5("ExtraConfig:")}));

    // A copy owns its records and shares the weights.
    auto copy = std::dynamic_pointer_cast<ModelInterpreter>(reader.Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetNetStructure()->layers[0]->param, layers[0]->param);
    // The cast also proves that the copied record kept its derived class.
    EXPECT_EQ(dynamic_cast<ModelTestParam*>(copy->GetNetStructure()->layers[1]->param.get())->value, 2);
    // Equal pointers: the copy refers to the same weight record.
    EXPECT_EQ(copy->GetNetResource()->layer_resources.at("conv1"),
              reader.GetNetResource()->layer_resources.at("conv1"));
    EXPECT_EQ(copy->GetParamsMd5(), reader.GetParamsMd5());
    EXPECT_EQ(copy->version_magic_number(), reader.version_magic_number());
}

TEST(ModelInterpreterTest, InterpretDeciphersEntriesInPlace) {
    const std::string proto = OwnDescription(kV4, "data 2 1 4 0", "data", {});
    const std::string model = OwnModel(0);
    const std::string key = "0123456789abcdef";
    // The model's marker is "unknown", so deciphering is tried and, having worked, its result is
    // used. Both entries are replaced by their plain text in the caller's list.
    std::vector<std::string> params = {nimbo_test::Encipher(proto, key), nimbo_test::Encipher(model, key),
                                       "proto_encryption_enabled", "model_encryption_unknown", key};
    ModelInterpreter reader;
    ASSERT_EQ(reader.Interpret(params), KRN_OK);
    EXPECT_EQ(params[0], proto);
    EXPECT_EQ(params[1], model);
    EXPECT_EQ(reader.GetNetStructure()->input_shapes.at("data"), (DimsVector{1, 4}));

    // Under another key the description empties and reading fails.
    params = {nimbo_test::Encipher(proto, key), model, "proto_encryption_enabled", "", "another key....."};
    ModelInterpreter wrong;
    EXPECT_EQ(wrong.Interpret(params).message(), "proto content is empty");

    // An empty list is read like one with an empty description: the message is the same, and no
    // entry is accessed that does not exist.
    std::vector<std::string> none;
    ModelInterpreter empty;
    EXPECT_EQ(empty.Interpret(none).message(), "proto content is empty");
}

// Nothing in this file registers ModelInterpreter, so this proves that its own registration is
// linked in and runs before the tests.
TEST(ModelInterpreterTest, OwnReaderIsRegisteredForModelType1) {
    std::unique_ptr<AbstractModelInterpreter> reader(CreateModelInterpreter(MODEL_TYPE_KRN));
    EXPECT_NE(dynamic_cast<ModelInterpreter*>(reader.get()), nullptr);
}

}  // namespace
}  // namespace krni
