/*
 * Checks the text and binary coding of layers from the bottom up. The first tests cover the token
 * reader and writer alone, where damaged or short lines must give defaults instead of failures. A
 * small coder built on them then goes through the registry that maps a layer type to its coder,
 * and reads and saves both a layer line and its weights. The last tests look at the records that
 * follow int8 weights: what is read, what is filled in and what is refused. Reading and writing
 * must keep one field order, since neither format names its fields.
 */
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace krni {
namespace {

TEST(ProtoTokenReaderTest, ParsesIntegersAndFloatsLikeTheFiles) {
    struct IntCase {
        const char* token;
        int value;
    };
    // The longest numeric prefix counts: "1.9" stops at the dot and gives 1, while "a3" has no
    // such prefix and gives 0. Values outside the int range clamp to the nearer limit. The minimum
    // is spelled -2147483647 - 1 because 2147483648 does not fit an int.
    const IntCase ints[] = {
        {"3a", 3},         {"a3", 0},           {"", 0},
        {" -12", -12},     {"+7", 7},           {"1.9", 1},
        {"99999999999", 2147483647},            {"-99999999999", -2147483647 - 1},
        {"00042", 42},     {"-", 0},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(ProtoTokenReader::ParseInt(c.token), c.value) << '"' << c.token << '"';
    }

    struct FloatCase {
        const char* token;
        float value;
    };
    // "1e" has no exponent digits, so only the 1 counts; "+-1" has two signs and gives 0; "1e-60"
    // is too small for a float and becomes 0.
    const FloatCase floats[] = {
        {"0.5", 0.5f}, {"-1e-05", -1e-05f}, {"2.5x", 2.5f}, {"1e", 1.0f},  {".25", 0.25f},
        {"x1", 0.0f},  {"+-1", 0.0f},       {" 3", 3.0f},   {"1e-60", 0.0f},
    };
    for (const FloatCase& c : floats) {
        EXPECT_FLOAT_EQ(ProtoTokenReader::ParseFloat(c.token), c.value) << '"' << c.token << '"';
    }
    // Too large a float becomes infinity, unlike an int, which clamps.
    EXPECT_TRUE(std::isinf(ProtoTokenReader::ParseFloat("1e60")));
}

// Stream formatting where its six digits read back as the same float, all
// the digits a float needs where they do not: what is written reads back.
TEST(ProtoTokenReaderTest, WritesAndReadsBackWithStreamFormatting) {
    std::ostringstream out;
    WriteProtoToken(out, 0.2f);
    WriteProtoToken(out, 0.1234567f);
    WriteProtoToken(out, 1e-05f);
    WriteProtoToken(out, 1234567.0f);
    WriteProtoToken(out, 1.0f / 3.0f);
    WriteProtoToken(out, -3);
    WriteProtoTokenList(out, std::vector<int>{4, 5});
    // A list is written with its length first, so {4, 5} becomes "2 4 5", and each token is
    // followed by a space. With six digits 0.1234567 would come out as 0.123457, a different
    // float, so it gets nine; 0.2 reads back exactly and stays short.
    EXPECT_EQ(out.str(), "0.2 0.123456702 1e-05 1234567 0.333333343 -3 2 4 5 ");

    std::vector<std::string> tokens;
    std::istringstream split(out.str());
    for (std::string token; split >> token;) {
        tokens.push_back(token);
    }
    ProtoTokenReader reader(tokens, 0);
    for (float written : {0.2f, 0.1234567f, 1e-05f, 1234567.0f, 1.0f / 3.0f}) {
        // Exact comparison on purpose: EXPECT_FLOAT_EQ accepts a difference of a few units in the
        // last place, and the promise here is the same float.
        EXPECT_EQ(reader.ReadFloat(), written);
    }
    EXPECT_EQ(reader.ReadInt(), -3);
    EXPECT_EQ(reader.ReadIntList(), (std::vector<int>{4, 5}));
    EXPECT_FALSE(reader.HasNext());
}

TEST(ProtoTokenReaderTest, AbsentTokensKeepTheirValuesAndListsPadWithZeros) {
    const std::vector<std::string> tokens = {"Pooling", "pool1", "1", "1", "in", "out", "3", "7", "2.5"};
    ProtoTokenReader reader(tokens, 6);
    // Index 6 skips type, name, the two counts and the blob names. The list claims 3 values but
    // only 7 and 2.5 are left, so the third is 0. The index then stops at 9, the number of tokens,
    // not at 10.
    EXPECT_EQ(reader.ReadFloatList(), (std::vector<float>{7.0f, 2.5f, 0.0f}));
    EXPECT_EQ(reader.index(), 9);
    // At the end of the line a read returns the given fallback, or an empty list, and leaves the
    // index where it is.
    EXPECT_EQ(reader.ReadInt(-1), -1);
    EXPECT_FLOAT_EQ(reader.ReadFloat(1e-5f), 1e-5f);
    EXPECT_EQ(reader.ReadString("none"), "none");
    EXPECT_TRUE(reader.ReadIntList().empty());
    EXPECT_EQ(reader.index(), 9);

    const std::vector<std::string> damaged = {"2000000000"};
    ProtoTokenReader big(damaged, 0);
    // The count asks for two billion values and none follow. The cap keeps such a line from
    // allocating gigabytes of zeros.
    EXPECT_EQ(big.ReadIntList().size(), static_cast<size_t>(ProtoTokenReader::kMaxListSize));
    ProtoTokenReader negative(damaged, 0);
    // Here the count is an argument instead of a token; a negative one gives an empty list and
    // consumes nothing.
    EXPECT_TRUE(negative.ReadInts(-4).empty());
    EXPECT_EQ(negative.index(), 0);
    // A start before the first token counts as absent, so the fallback 9 comes back and tokens[-1]
    // is not touched.
    ProtoTokenReader before_start(damaged, -1);
    EXPECT_EQ(before_start.ReadInt(9), 9);

    // A list longer than the cap whose values are all on the line reads whole.
    std::vector<std::string> long_line = {"5000"};
    for (int i = 0; i < 5000; ++i) {
        long_line.push_back(std::to_string(i));
    }
    // One token after the list shows that the reader stops exactly behind the 5000 values.
    long_line.push_back("77");
    ProtoTokenReader long_list(long_line, 0);
    const std::vector<int> values = long_list.ReadIntList();
    ASSERT_EQ(values.size(), 5000u);
    EXPECT_EQ(values.back(), 4999);
    EXPECT_EQ(long_list.ReadInt(), 77);
}

// A coder in the shape every real coder takes, to check the conventions end
// to end: record stored first, absent values on a short line, refusals.
struct TestParam : public LayerParam {
    // These defaults equal the fallbacks that InterpretProto passes to the reader, so an empty
    // line gives the same record as a new TestParam. Keep the two in step.
    int group       = 1;
    float eps       = 1e-5f;
    std::vector<int> kernels;
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "TestParam"); }
};

// Zero points and scales are filled only when the weights are int8; otherwise both stay empty.
struct TestResource : public LayerResource {
    RawBuffer weight_handle;
    RawBuffer zero_point_handle;
    RawBuffer scale_handle;
};

// The read and save methods mirror each other: group, eps, kernels on the line, and weights, zero
// points, scales in the stream. A field added or moved on one side must change on the other too.
class TestLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new TestParam();
        *param  = p;
        ProtoTokenReader reader(tokens, start_index);
        p->group   = reader.ReadInt(1);
        p->eps     = reader.ReadFloat(1e-5f);
        p->kernels = reader.ReadIntList();
        return Status();
    }
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        // Ownership passes to the caller before anything is read, so when GetQuantizationRecords
        // fails the caller can still free the record.
        auto* r   = new TestResource();
        *resource = r;
        deserializer.GetRaw(r->weight_handle);
        // No layer param is at hand here, so the data type of the weights decides whether more
        // records follow. SaveResource decides by the param's quantized flag instead; for int8
        // weights the flag has to be set, or the next read looks for records that were not
        // written.
        if (r->weight_handle.GetDataType() == DATA_TYPE_INT8) {
            return GetQuantizationRecords(deserializer, r->zero_point_handle, r->scale_handle);
        }
        return Status();
    }
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // The cast gives null for a null pointer as well as for another class, so both are refused
        // before a token is written.
        auto* p = dynamic_cast<TestParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->group);
        WriteProtoToken(output_stream, p->eps);
        WriteProtoTokenList(output_stream, p->kernels);
        return Status();
    }
    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        auto* r = dynamic_cast<TestResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        serializer.PutRaw(r->weight_handle);
        if (param && param->quantized) {
            PutQuantizationRecords(serializer, r->zero_point_handle, r->scale_handle);
        }
        return Status();
    }
};

// Behaves like its base; only its type differs, which lets a dynamic_cast tell which registration
// is in the map.
class OtherLayerInterpreter : public TestLayerInterpreter {};

// The replacement test below uses 9002, a separate key, so it cannot displace this coder whatever
// order the tests run in.
constexpr LayerType kTestLayer = static_cast<LayerType>(9001);
REGISTER_LAYER_INTERPRETER(TestLayerInterpreter, kTestLayer);

TEST(LayerInterpreterTest, ShortLineKeepsAbsentValuesAndSaveRoundTrips) {
    auto& coders = ModelInterpreter::GetLayerInterpreterMap();
    ASSERT_EQ(coders.count(kTestLayer), 1u);
    AbstractLayerInterpreter* coder = coders[kTestLayer].get();
    ASSERT_NE(dynamic_cast<TestLayerInterpreter*>(coder), nullptr);

    LayerParam* raw = nullptr;
    // Only "4" stands behind index 6: it becomes group, while eps and kernels keep their
    // fallbacks.
    EXPECT_EQ(coder->InterpretProto({"Test", "t1", "1", "1", "in", "out", "4"}, 6, &raw), KRN_OK);
    std::unique_ptr<LayerParam> param(raw);
    auto* p = dynamic_cast<TestParam*>(param.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->group, 4);
    EXPECT_FLOAT_EQ(p->eps, 1e-5f);
    EXPECT_TRUE(p->kernels.empty());

    p->kernels = {3, 3};
    std::ostringstream out;
    EXPECT_EQ(coder->SaveProto(out, p), KRN_OK);
    EXPECT_EQ(out.str(), "4 1e-05 2 3 3 ");

    LayerParam plain;
    Status refused = coder->SaveProto(out, &plain);
    EXPECT_EQ(refused, KRNERR_NULL_PARAM);
    EXPECT_EQ(refused.message(), "invalid layer param to save");
    // The temporary Serializer lives until the end of the full expression, and dereferencing its
    // pointer gives the lvalue that the non-const reference parameter needs.
    EXPECT_EQ(coder->SaveResource(*std::make_unique<Serializer>(out), p, nullptr).message(),
              "invalid layer res to save");
}

TEST(LayerInterpreterTest, LaterRegistrationReplacesTheCoder) {
    constexpr LayerType type = static_cast<LayerType>(9002);
    TypeLayerInterpreterRegister<TestLayerInterpreter> first(type);
    TypeLayerInterpreterRegister<OtherLayerInterpreter> second(type);
    EXPECT_NE(dynamic_cast<OtherLayerInterpreter*>(ModelInterpreter::GetLayerInterpreterMap()[type].get()), nullptr);
    // A null coder is refused and the one registered before stays in place.
    EXPECT_EQ(ModelInterpreter::RegisterLayerInterpreter(type, nullptr), KRNERR_NULL_PARAM);
    EXPECT_NE(ModelInterpreter::GetLayerInterpreterMap()[type], nullptr);
}

// The size is in bytes, not elements: 64 * 4 bytes of DATA_TYPE_FLOAT hold 64 scales.
RawBuffer Typed(int bytes, DataType type) {
    RawBuffer buffer(bytes);
    buffer.SetDataType(type);
    return buffer;
}

// The stream holds weights and then scales directly, without zero points. Reading must notice the
// float record and make one int8 zero per scale, 64 here; saving then writes all three records.
TEST(LayerInterpreterTest, ScalesAloneGetZeroPointsAndAreWrittenInTheFullForm) {
    std::ostringstream weights_out;
    Serializer writer(weights_out);
    writer.PutRaw(Typed(64 * 9, DATA_TYPE_INT8));
    RawBuffer scales = Typed(64 * 4, DATA_TYPE_FLOAT);
    // Marking the last scale shows that the whole record arrives, not just its start.
    scales.data<float>()[63] = 0.5f;
    writer.PutRaw(scales);

    TestLayerInterpreter coder;
    std::istringstream in(weights_out.str());
    Deserializer reader(in);
    LayerResource* raw = nullptr;
    ASSERT_EQ(coder.InterpretResource(reader, &raw), KRN_OK);
    std::unique_ptr<LayerResource> resource(raw);
    auto* r = dynamic_cast<TestResource*>(resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->zero_point_handle.GetDataType(), DATA_TYPE_INT8);
    ASSERT_EQ(r->zero_point_handle.GetBytesSize(), 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(r->zero_point_handle.data<int8_t>()[i], 0);
    }
    EXPECT_FLOAT_EQ(r->scale_handle.data<float>()[63], 0.5f);

    TestParam quantized;
    quantized.quantized = true;
    std::ostringstream packed;
    Serializer packer(packed);
    ASSERT_EQ(coder.SaveResource(packer, &quantized, r), KRN_OK);
    std::istringstream back(packed.str());
    Deserializer back_reader(back);
    // Read as raw records and not through the coder, which accepts the short form too and would
    // hide zero points that were not written.
    RawBuffer weights, zero_points, read_scales;
    back_reader.GetRaw(weights);
    back_reader.GetRaw(zero_points);
    back_reader.GetRaw(read_scales);
    EXPECT_EQ(zero_points.GetDataType(), DATA_TYPE_INT8);
    EXPECT_EQ(zero_points.GetBytesSize(), 64);
    EXPECT_EQ(read_scales.GetDataType(), DATA_TYPE_FLOAT);
    EXPECT_EQ(read_scales.GetDataCount(), 64);
}

TEST(LayerInterpreterTest, QuantizationRecordsOfOtherTypesFail) {
    std::ostringstream out;
    Serializer writer(out);
    RawBuffer zero_points = Typed(4, DATA_TYPE_INT8);
    // A nonzero value tells zero points that were read from zeros that were filled in.
    zero_points.data<int8_t>()[1] = 3;
    writer.PutRaw(zero_points);
    writer.PutRaw(Typed(16, DATA_TYPE_FLOAT));
    writer.PutRaw(Typed(16, DATA_TYPE_INT32));

    std::istringstream in(out.str());
    Deserializer reader(in);
    RawBuffer zero_point, scale;
    ASSERT_EQ(GetQuantizationRecords(reader, zero_point, scale), KRN_OK);
    EXPECT_EQ(zero_point.data<int8_t>()[1], 3);
    EXPECT_EQ(scale.GetDataCount(), 4);

    // The first call took two records, so this one meets the int32 record, which is neither zero
    // points nor scales. On failure both outputs must stay empty.
    RawBuffer untouched_zero, untouched_scale;
    Status status = GetQuantizationRecords(reader, untouched_zero, untouched_scale);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(untouched_zero.GetBytesSize(), 0);
    EXPECT_EQ(untouched_scale.GetBytesSize(), 0);
}

}  // namespace
}  // namespace krni
