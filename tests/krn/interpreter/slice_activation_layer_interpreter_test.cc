/*
 * Exercises the coders for strided slice, ELU, hard swish, grid sample and sub, fetched by layer
 * type from ModelInterpreter's map. Read wraps parameter tokens in a complete layer line and
 * returns the status with the parsed record; Save turns a record back into text, so chaining the
 * two checks a round trip. Weights travel separately as binary records through Serializer and
 * Deserializer, and of these coders only Sub's has any. The coders must be registered in the map
 * before a test asks for them.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"

namespace krni {
namespace {

// The map keeps ownership, so callers must not delete the result. A type without a registered
// coder gives null.
AbstractLayerInterpreter* Coder(LayerType type) {
    auto& coders = ModelInterpreter::GetLayerInterpreterMap();
    auto found   = coders.find(type);
    return found == coders.end() ? nullptr : found->second.get();
}

// Status and record are returned together because a failed read can still leave a record, holding
// the lists completed before the failure. The record is freed with this struct, so pointers cast
// from it must not outlive it.
struct ReadResult {
    Status status;
    std::unique_ptr<LayerParam> param;
};

// Reads `params` as the parameter tokens of a one-input, one-output layer line.
ReadResult Read(LayerType type, const std::vector<std::string>& params) {
    std::vector<std::string> tokens = {"Layer", "layer1", "1", "1", "in", "out"};
    tokens.insert(tokens.end(), params.begin(), params.end());
    // Starts as null so that a coder which creates no record is recognisable afterwards.
    LayerParam* raw = nullptr;
    ReadResult result;
    // The six fixed tokens (kind, name, two counts, one input, one output) put the first parameter
    // at index 6. A line with more inputs or outputs would need a larger start index.
    result.status = Coder(type)->InterpretProto(tokens, 6, &raw);
    // Ownership is taken whatever the status is, so a record left by a failed read is freed as
    // well.
    result.param.reset(raw);
    return result;
}

std::string Save(LayerType type, LayerParam* param) {
    std::ostringstream out;
    // EXPECT is required here: the fatal ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_EQ(Coder(type)->SaveProto(out, param), KRN_OK);
    return out.str();
}

// Shared by the test for coders without weights and the one for refused saves. A type added here
// must meet the expectations of both, or be skipped by name as Sub is in the first.
const LayerType kCoderTypes[] = {LAYER_STRIDED_SLICE, LAYER_STRIDED_SLICE_V2, LAYER_ELU,
                                 LAYER_HARDSWISH,     LAYER_GRIDSAMPLE,       LAYER_SUB};

TEST(SliceActivationLayerInterpreterTest, StridedSliceReversesEachListAndWritesItBack) {
    // Each list is preceded by its count: 2 | 0 1, 2 | 5 6, 2 | 1 1. The record holds the lists
    // reversed, so begins 0 1 become {1, 0}, and saving reverses them again to restore the line.
    ReadResult read = Read(LAYER_STRIDED_SLICE, {"2", "0", "1", "2", "5", "6", "2", "1", "1"});
    ASSERT_EQ(read.status, KRN_OK);
    auto* p = dynamic_cast<StrideSliceLayerParam*>(read.param.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->begins, (std::vector<int>{1, 0}));
    EXPECT_EQ(p->ends, (std::vector<int>{6, 5}));
    EXPECT_EQ(p->strides, (std::vector<int>{1, 1}));
    EXPECT_EQ(Save(LAYER_STRIDED_SLICE, p), "2 0 1 2 5 6 2 1 1 ");

    // Three lists only: the tokens after the strides count are ignored.
    read = Read(LAYER_STRIDED_SLICE, {"2", "0", "1", "2", "5", "6", "0", "2", "1", "2"});
    ASSERT_EQ(read.status, KRN_OK);
    // Assigning to read freed the previous record, so p has to be fetched again before use.
    p = dynamic_cast<StrideSliceLayerParam*>(read.param.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ends, (std::vector<int>{6, 5}));
    EXPECT_TRUE(p->strides.empty());
}

TEST(SliceActivationLayerInterpreterTest, StridedSliceV2KeepsLineOrder) {
    // The same tokens as in the previous test, but this layer has a fourth list: the 0 is now the
    // count of axes, and 2 1 2 supplies two strides.
    const std::vector<std::string> tokens = {"2", "0", "1", "2", "5", "6", "0", "2", "1", "2"};
    ReadResult read = Read(LAYER_STRIDED_SLICE_V2, tokens);
    ASSERT_EQ(read.status, KRN_OK);
    auto* p = dynamic_cast<StrideSliceV2LayerParam*>(read.param.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->begins, (std::vector<int>{0, 1}));
    EXPECT_EQ(p->ends, (std::vector<int>{5, 6}));
    EXPECT_TRUE(p->axes.empty());
    EXPECT_EQ(p->strides, (std::vector<int>{1, 2}));
    EXPECT_EQ(Save(LAYER_STRIDED_SLICE_V2, p), "2 0 1 2 5 6 0 2 1 2 ");

    // A negative count is an empty list; the next token is the next count.
    read = Read(LAYER_STRIDED_SLICE_V2, {"-2", "1", "5", "0", "0"});
    ASSERT_EQ(read.status, KRN_OK);
    p = dynamic_cast<StrideSliceV2LayerParam*>(read.param.get());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->begins.empty());
    // The -2 consumes no values, so the 1 after it is the count of ends and 5 is their value; the
    // two zeros stand for axes and strides.
    EXPECT_EQ(p->ends, (std::vector<int>{5}));
    EXPECT_TRUE(p->axes.empty());
    EXPECT_TRUE(p->strides.empty());
}

TEST(SliceActivationLayerInterpreterTest, ShortSliceLinesFailAndKeepTheCompletedLists) {
    struct Case {
        LayerType type;
        std::vector<std::string> tokens;
        std::vector<int> begins;  // what the record holds after the failure
        std::vector<int> ends;
    };
    // A list is stored once all its values are present. In 2 0 1 2 5 the begins are complete and
    // kept as {1, 0}, while the ends lack a value and stay empty. An empty list still needs its
    // count, so 2 0 1 2 5 6 fails for want of the strides count. The count 2000000000 would mean
    // about 8 GB of ints, so it has to be checked against the remaining tokens first.
    const Case cases[] = {
        // A value missing inside the first list: no list is stored.
        {LAYER_STRIDED_SLICE_V2, {"3", "0", "1"}, {}, {}},
        // The line ends before a count.
        {LAYER_STRIDED_SLICE_V2, {"1", "7"}, {7}, {}},
        {LAYER_STRIDED_SLICE_V2, {"0", "0", "0"}, {}, {}},
        {LAYER_STRIDED_SLICE, {}, {}, {}},
        {LAYER_STRIDED_SLICE, {"2", "0", "1", "2", "5"}, {1, 0}, {}},
        {LAYER_STRIDED_SLICE, {"2", "0", "1", "2", "5", "6"}, {1, 0}, {6, 5}},
        // A damaged count is refused by the tokens the line holds, not allocated.
        {LAYER_STRIDED_SLICE, {"2000000000", "1"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.tokens.size() << " tokens");
        ReadResult read = Read(c.type, c.tokens);
        EXPECT_EQ(read.status, KRNERR_PARAM_ERR);
        if (c.type == LAYER_STRIDED_SLICE) {
            EXPECT_EQ(read.status.message(), "StrideSliceLayerInterpreter param is invalid");
            // The two layers use different record classes, so each branch needs its own cast. A
            // non-null result also shows that the record was handed over despite the error.
            auto* p = dynamic_cast<StrideSliceLayerParam*>(read.param.get());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->begins, c.begins);
            EXPECT_EQ(p->ends, c.ends);
            EXPECT_TRUE(p->strides.empty());
        } else {
            EXPECT_EQ(read.status.message(), "StrideSliceV2LayerInterpreter param is invalid");
            auto* p = dynamic_cast<StrideSliceV2LayerParam*>(read.param.get());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->begins, c.begins);
            EXPECT_EQ(p->ends, c.ends);
            EXPECT_TRUE(p->axes.empty());
            EXPECT_TRUE(p->strides.empty());
        }
    }

    // Four zero counts form a complete line of empty lists; the three zeros in the cases above
    // fail because the last count is absent.
    ReadResult empty = Read(LAYER_STRIDED_SLICE_V2, {"0", "0", "0", "0"});
    EXPECT_EQ(empty.status, KRN_OK);
}

TEST(SliceActivationLayerInterpreterTest, ScalarTokensAreOptionalAndWrittenBack) {
    struct Case {
        LayerType type;
        std::vector<std::string> tokens;
        std::string saved;
    };
    // A missing token takes its default and is then written out, so grid sample "1 1" saves as "1
    // 1 0 ". Surplus tokens are ignored: ELU reads 0.2 and leaves the 9.
    const Case cases[] = {
        {LAYER_ELU, {}, "1 "},
        {LAYER_ELU, {"0.2", "9"}, "0.2 "},
        {LAYER_HARDSWISH, {"0.5"}, "0.5 0 "},
        {LAYER_HARDSWISH, {"0.2", "0.5"}, "0.2 0.5 "},
        {LAYER_GRIDSAMPLE, {}, "2 0 0 "},
        {LAYER_GRIDSAMPLE, {"1", "1"}, "1 1 0 "},
        {LAYER_SUB, {}, "1 "},
        {LAYER_SUB, {"0"}, "0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.tokens.size() << " tokens");
        ReadResult read = Read(c.type, c.tokens);
        ASSERT_EQ(read.status, KRN_OK);
        ASSERT_NE(read.param, nullptr);
        EXPECT_EQ(Save(c.type, read.param.get()), c.saved);
    }

    auto hard_swish = Read(LAYER_HARDSWISH, {"0.5"});
    auto* h         = dynamic_cast<HardSwishLayerParam*>(hard_swish.param.get());
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->alpha, 0.5f);
    EXPECT_FLOAT_EQ(h->beta, 0.0f);
    // The broadcast fields have no token in a hard swish line, which holds just alpha and beta, so
    // they keep the values of a fresh record.
    EXPECT_EQ(h->input0_broadcast_type, -1);
    EXPECT_EQ(h->input1_broadcast_type, -1);
    EXPECT_EQ(h->weight_input_index, 1);

    auto grid_sample = Read(LAYER_GRIDSAMPLE, {"1", "1"});
    auto* g          = dynamic_cast<GridSampleLayerParam*>(grid_sample.param.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->mode, 1);
    EXPECT_EQ(g->pad_type, 1);
    EXPECT_EQ(g->align_corners, 0);

    auto sub = Read(LAYER_SUB, {});
    auto* s  = dynamic_cast<MultidirBroadcastLayerParam*>(sub.param.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->weight_input_index, 1);
    EXPECT_EQ(s->input0_broadcast_type, -1);
}

TEST(SliceActivationLayerInterpreterTest, SubConstantIsOneRawRecordAndRoundTrips) {
    // Three floats occupy 12 bytes, matching the dims 3 x 1. Setting the last element checks that
    // the payload is read to its end.
    RawBuffer values(3 * sizeof(float), DimsVector{3, 1});
    values.data<float>()[2] = 2.5f;
    std::ostringstream written;
    Serializer writer(written);
    writer.PutRaw(values);
    writer.PutInt(77);  // the next record's first word: must stay unread

    std::istringstream in(written.str());
    Deserializer reader(in);
    LayerResource* raw = nullptr;
    ASSERT_EQ(Coder(LAYER_SUB)->InterpretResource(reader, &raw), KRN_OK);
    // The coder hands back a raw pointer that the caller must free.
    std::unique_ptr<LayerResource> resource(raw);
    auto* r = dynamic_cast<EltwiseLayerResource*>(resource.get());
    ASSERT_NE(r, nullptr);
    // The stream holds no name and no separate shape, so both stay empty after reading.
    EXPECT_TRUE(r->name.empty());
    EXPECT_EQ(r->constant.GetDataType(), DATA_TYPE_FLOAT);
    EXPECT_EQ(r->constant.GetBufferDims(), (DimsVector{3, 1}));
    ASSERT_EQ(r->constant.GetDataCount(), 3);
    EXPECT_FLOAT_EQ(r->constant.data<float>()[2], 2.5f);
    EXPECT_TRUE(r->constant_shape.empty());
    EXPECT_EQ(reader.GetInt(), 77);

    r->constant_shape = {3};  // never stored
    std::ostringstream saved;
    Serializer saver(saved);
    MultidirBroadcastLayerParam param;
    ASSERT_EQ(Coder(LAYER_SUB)->SaveResource(saver, &param, r), KRN_OK);
    // The expected bytes are those written above without the last 4, which are the int 77.
    // Equality therefore also shows that constant_shape added nothing.
    EXPECT_EQ(saved.str(), written.str().substr(0, written.str().size() - 4));

    std::ostringstream refused_out;
    Serializer refused_saver(refused_out);
    // A plain LayerResource is not an EltwiseLayerResource, so it is refused with the same status
    // and message as a null pointer.
    LayerResource other;
    for (LayerResource* wrong : {static_cast<LayerResource*>(nullptr), &other}) {
        Status refused = Coder(LAYER_SUB)->SaveResource(refused_saver, &param, wrong);
        EXPECT_EQ(refused, KRNERR_NULL_PARAM);
        EXPECT_EQ(refused.message(), "invalid layer res to save");
    }
    // Both refused saves share this stream, so one check covers the two of them.
    EXPECT_TRUE(refused_out.str().empty());
}

TEST(SliceActivationLayerInterpreterTest, CodersWithoutWeightsReadAndWriteNoBytes) {
    std::istringstream in(std::string("\x04\x00\x00\x00", 4));
    Deserializer reader(in);
    std::ostringstream out;
    Serializer writer(out);
    // A resource of a foreign class must be ignored by coders that store no weights, and so must
    // the null parameter record passed with it.
    EltwiseLayerResource any;
    for (LayerType type : kCoderTypes) {
        // Sub would try to read a raw record from these four bytes and disturb the shared stream.
        if (type == LAYER_SUB) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "type " << type);
        LayerResource* resource = nullptr;
        EXPECT_EQ(Coder(type)->InterpretResource(reader, &resource), KRN_OK);
        EXPECT_EQ(resource, nullptr);
        EXPECT_EQ(Coder(type)->SaveResource(writer, nullptr, &any), KRN_OK);
        EXPECT_EQ(Coder(type)->SaveResource(writer, nullptr, nullptr), KRN_OK);
    }
    // The int can still be read as 4 only if none of the coders in the loop took a byte from the
    // shared reader.
    EXPECT_EQ(reader.GetInt(), 4);
    EXPECT_TRUE(out.str().empty());
}

TEST(SliceActivationLayerInterpreterTest, SaveProtoRefusesMissingOrForeignRecords) {
    LayerParam plain;
    GridSampleLayerParam grid_sample;
    for (LayerType type : kCoderTypes) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // The foreign record must not be of the class the coder expects. A grid sample record
        // serves for the other types; grid sample itself gets a plain LayerParam.
        LayerParam* foreign = type == LAYER_GRIDSAMPLE ? &plain : static_cast<LayerParam*>(&grid_sample);
        std::ostringstream out;
        for (LayerParam* wrong : {static_cast<LayerParam*>(nullptr), foreign}) {
            Status refused = Coder(type)->SaveProto(out, wrong);
            EXPECT_EQ(refused, KRNERR_NULL_PARAM);
            EXPECT_EQ(refused.message(), type == LAYER_GRIDSAMPLE ? "invalid grid sample layer param to save"
                                                                  : "invalid layer param to save");
        }
        EXPECT_TRUE(out.str().empty());
    }
    // HardSwish's record is a broadcast record, so Sub's coder writes it too.
    HardSwishLayerParam hard_swish;
    hard_swish.weight_input_index = 0;
    // Sub writes just weight_input_index, so alpha and beta of the hard swish record do not appear
    // in the line.
    EXPECT_EQ(Save(LAYER_SUB, &hard_swish), "0 ");
}

TEST(SliceActivationLayerInterpreterTest, CopyKeepsClassAndEveryField) {
    StrideSliceV2LayerParam slice;
    slice.name = "slice1";
    slice.extra_config.insert("opt");
    slice.axes    = {1, 2};
    slice.strides = {1};
    // The result comes back as a base pointer; the cast below succeeds only if Copy created an
    // object of the derived class rather than a bare LayerParam.
    std::shared_ptr<LayerParam> copy = slice.Copy();
    auto* s = dynamic_cast<StrideSliceV2LayerParam*>(copy.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "slice1");
    EXPECT_EQ(s->extra_config.count("opt"), 1u);
    EXPECT_EQ(s->axes, slice.axes);
    EXPECT_EQ(s->strides, slice.strides);

    HardSwishLayerParam hard_swish;
    hard_swish.beta                  = 0.5f;
    hard_swish.input0_broadcast_type = 2;
    // Calling through a base reference requires Copy to be virtual. One checked field belongs to
    // hard swish and the other to its broadcast part, so both levels of the record must be copied.
    copy   = static_cast<LayerParam&>(hard_swish).Copy();
    auto* h = dynamic_cast<HardSwishLayerParam*>(copy.get());
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->beta, 0.5f);
    EXPECT_EQ(h->input0_broadcast_type, 2);
}

}  // namespace
}  // namespace krni
