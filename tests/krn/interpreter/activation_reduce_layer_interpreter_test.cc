/*
 * Drives the text and binary coders of activation, reduce, cast, arg, top-k, histogram and HDR
 * guide layers through the helpers of testing_coders. Parameter checks go from a token line to a
 * LayerParam, then to text for comparison, then back to a token line that must read the same
 * again. Resource checks go from a stream of raw buffers to a LayerResource and back to identical
 * bytes. The remaining checks cover the path from a type's text to its coder, and what a coder
 * returns, logs and leaves behind when it refuses. Each test builds its own records and streams,
 * so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_param/histogram_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

// The record's fields the coder reads, as text, so one table covers every class.
template <typename T>
std::function<std::string(LayerParam*)> Fields(std::function<std::string(T&)> show) {
    // The closure holds its own copy of show, so it stays usable after Fields returns.
    return [show](LayerParam* param) {
        // The cast gives null both for a null param and for a record of another class, so either
        // one shows up as a text mismatch in the table, not as a crash.
        auto* typed = dynamic_cast<T*>(param);
        return typed ? show(*typed) : std::string("<wrong class>");
    };
}

// Every value is followed by a comma, the last one too: {3, 0} gives "3,0," and an empty vector
// gives "". Expected texts in the table must keep that trailing comma.
std::string Join(const std::vector<int>& values) {
    std::string text;
    for (int v : values) text += std::to_string(v) + ",";
    return text;
}

// Table rows fill this struct by position, so a change to the order of its members must be made in
// every row as well.
struct TokenCase {
    LayerType type;
    std::string tokens;
    std::string fields;  // what Fields shows after reading
    std::string saved;   // what SaveProto writes back
    std::function<std::string(LayerParam*)> show;
};

TEST(ActivationReduceLayerInterpreterTest, TokensReadAndWrittenBack) {
    // Expected and read values both pass through std::to_string, which prints six decimals, so
    // 0.2f is "0.200000" on both sides. The saved column is the coder's own text and has "0.2"
    // instead.
    auto two_floats = [](float a, float b) { return std::to_string(a) + " " + std::to_string(b); };
    auto hard_sigmoid = Fields<HardSigmoidLayerParam>([&](auto& p) { return two_floats(p.alpha, p.beta); });
    auto selu = Fields<SeluLayerParam>([&](auto& p) { return two_floats(p.alpha, p.gamma); });
    auto clip = Fields<ClipLayerParam>([&](auto& p) { return two_floats(p.min, p.max); });
    auto softmax = Fields<SoftmaxLayerParam>([](auto& p) { return std::to_string(p.axis); });
    auto log_softmax = Fields<LogSoftmaxLayerParam>([](auto& p) { return std::to_string(p.axis); });
    // The line carries only `to`. Showing `from` as well checks that reading leaves it 0, so "3"
    // shows as "3,0,".
    auto cast = Fields<CastLayerParam>([](auto& p) { return Join({p.to, p.from}); });
    auto arg = Fields<ArgMaxOrMinLayerParam>([](auto& p) {
        return Join({p.mode, p.axis, p.keep_dims, p.select_last_index});
    });
    auto topk = Fields<TopKLayerParam>([](auto& p) { return Join({p.axis, p.largest, p.sorted, p.k}); });
    // The first token is keep_dims and the rest are axes, so "0 2 3" shows as "0,0,|2,3,". The bar
    // separates flags from axes, and all_reduce stays 0 even when no axis is given.
    auto reduce = Fields<ReduceLayerParam>([](auto& p) {
        return Join({p.keep_dims, p.all_reduce}) + "|" + Join(p.axes);
    });
    auto histogram = Fields<HistogramLayerParam>([](auto& p) { return std::to_string(p.bin_count); });

    // Saved text spells out values the line left out and ends each with a space: an empty
    // ArgMaxOrMin line comes back as "0 0 1 0 ". Surplus tokens are dropped, as with the third
    // value of the Clip line "0 6 9".
    const TokenCase cases[] = {
        {LAYER_HARDSIGMOID, "0.2 0.5", two_floats(0.2f, 0.5f), "0.2 0.5 ", hard_sigmoid},
        {LAYER_HARDSIGMOID, "", two_floats(1, 0), "1 0 ", hard_sigmoid},
        {LAYER_SELU, "1.67326 1.0507", two_floats(1.67326f, 1.0507f), "1.67326 1.0507 ", selu},
        {LAYER_SELU, "", two_floats(0, 0), "0 0 ", selu},
        // Absent bounds read 0, not the constructor's +-FLT_MAX.
        {LAYER_CLIP, "", two_floats(0, 0), "0 0 ", clip},
        {LAYER_CLIP, "-1", two_floats(-1, 0), "-1 0 ", clip},
        {LAYER_CLIP, "0 6 9", two_floats(0, 6), "0 6 ", clip},
        {LAYER_SOFTMAX, "", "1", "1 ", softmax},
        {LAYER_SOFTMAX, "-1", "-1", "-1 ", softmax},
        {LAYER_LOGSOFTMAX, "2", "2", "2 ", log_softmax},
        {LAYER_CAST, "3", "3,0,", "3 ", cast},
        // Stored as given; the layer refuses it.
        {LAYER_CAST, "9", "9,0,", "9 ", cast},
        {LAYER_ARG_MAX_OR_MIN, "1 -1", "1,-1,1,0,", "1 -1 1 0 ", arg},
        {LAYER_ARG_MAX_OR_MIN, "", "0,0,1,0,", "0 0 1 0 ", arg},
        {LAYER_TOPK, "", "-1,1,1,-1,", "-1 1 1 -1 ", topk},
        {LAYER_TOPK, "1 0 0 5", "1,0,0,5,", "1 0 0 5 ", topk},
        {LAYER_REDUCE_MEAN, "1 1", "1,0,|1,", "1 1 ", reduce},
        {LAYER_REDUCE_MEAN, "0 2 3", "0,0,|2,3,", "0 2 3 ", reduce},
        {LAYER_REDUCE_SUM, "1", "1,0,|", "1 ", reduce},
        {LAYER_HISTOGRAM, "256", "256", "256 ", histogram},
        {LAYER_HISTOGRAM, "", "0", "0 ", histogram},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.tokens + "'");
        std::shared_ptr<LayerParam> param;
        // ASSERT leaves the whole test, so a failed read also skips the rows after it.
        ASSERT_EQ(ReadLine(c.type, c.tokens, param), KRN_OK);
        EXPECT_EQ(c.show(param.get()), c.fields);
        const std::string saved = SavedLine(c.type, param.get());
        EXPECT_EQ(saved, c.saved);
        // What was written reads back to the same fields.
        ASSERT_EQ(ReadLine(c.type, saved, param), KRN_OK);
        // For an empty Softmax line the axis shows as 1, is saved as "1 " and must show as 1
        // again, so a default survives being written out explicitly.
        EXPECT_EQ(c.show(param.get()), c.fields);
    }

    // The defaults of records built in code.
    EXPECT_EQ(ClipLayerParam().min, -FLT_MAX);
    EXPECT_EQ(ClipLayerParam().max, FLT_MAX);
    // A constructed record has k 0, while an empty TopK line reads k as -1; the two defaults are
    // separate.
    EXPECT_EQ(TopKLayerParam().k, 0);
}

// Several spellings may share one layer type, so the text is first turned into the type and the
// coder is then looked up by that type.
TEST(ActivationReduceLayerInterpreterTest, TypeTextsReachTheirCoders) {
    const std::pair<const char*, LayerType> names[] = {
        {"Softmax", LAYER_SOFTMAX},
        {"SoftmaxCaffe", LAYER_SOFTMAX},
        {"Softmax_nhwc", LAYER_SOFTMAX},
        {"ReduceSum", LAYER_REDUCE_SUM},
        {"Reduce_Sum", LAYER_REDUCE_SUM},
        {"ReduceL1", LAYER_REDUCE_L1},
        {"ReduceL2", LAYER_REDUCE_L2},
        {"ReduceLogSum", LAYER_REDUCE_LOG_SUM},
        {"ReduceLogSumExp", LAYER_REDUCE_LOG_SUM_EXP},
        {"ReduceMax", LAYER_REDUCE_MAX},
        {"ReduceMean", LAYER_REDUCE_MEAN},
        {"ReduceMin", LAYER_REDUCE_MIN},
        {"ReduceProd", LAYER_REDUCE_PROD},
        {"ReduceSumSquare", LAYER_REDUCE_SUM_SQUARE},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.first);
        ASSERT_EQ(GlobalConvertLayerType(name.first), name.second);
        ASSERT_NE(Coder(name.second), nullptr);
    }
    for (LayerType type : {LAYER_REDUCE_SUM, LAYER_REDUCE_MIN}) {
        EXPECT_NE(ReadParam<ReduceLayerParam>(type, "0 1"), nullptr);
    }
}

TEST(ActivationReduceLayerInterpreterTest, RefusalsWriteNothing) {
    struct Refusal {
        LayerType type;
        int code;
        std::string message;
    };
    const Refusal refusals[] = {
        {LAYER_HARDSIGMOID, KRNERR_NULL_PARAM, "invalid layer param to save"},
        {LAYER_SELU, KRNERR_NULL_PARAM, "invalid layer param to save"},
        {LAYER_CLIP, KRNERR_NULL_PARAM, "invalid clip param to save"},
        {LAYER_SOFTMAX, KRNERR_NULL_PARAM, "invalid layer param to save"},
        {LAYER_LOGSOFTMAX, KRNERR_NULL_PARAM, "invalid layer param to save"},
        {LAYER_CAST, KRNERR_NULL_PARAM, "invalid layer param to save"},
        {LAYER_TOPK, KRNERR_NULL_PARAM, "invalid topk param to save"},
        {LAYER_REDUCE_MAX, KRNERR_NULL_PARAM, "invalid layer param to save"},
        {LAYER_HISTOGRAM, KRNERR_NULL_PARAM, "invalid layer param to save"},
        // Silent, with the layers' status.
        {LAYER_ARG_MAX_OR_MIN, KRNERR_PARAM_ERR, "Error: param is nil"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.type);
        // A record of another class; TopK's for ArgMaxOrMin, ArgMaxOrMin's for the rest.
        std::unique_ptr<LayerParam> other(r.type == LAYER_ARG_MAX_OR_MIN ? static_cast<LayerParam*>(new TopKLayerParam)
                                                                         : new ArgMaxOrMinLayerParam);
        std::ostringstream out;
        ::testing::internal::CaptureStderr();
        Status status = Coder(r.type)->SaveProto(out, other.get());
        // Googletest allows one stderr capture at a time, so each must be ended before the next
        // row starts another.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, r.code);
        EXPECT_EQ(status.message(), r.message);
        EXPECT_TRUE(out.str().empty());
        // Compares two bools: the log must be empty for ArgMaxOrMin and must hold something for
        // every other row.
        EXPECT_EQ(log.empty(), r.type == LAYER_ARG_MAX_OR_MIN) << log;
    }

    // A reduce line without keep_dims is refused and keeps the defaults.
    std::shared_ptr<LayerParam> param;
    ::testing::internal::CaptureStderr();
    // Unlike the Softmax or Clip coders, which accept an empty line, the reduce coder needs at
    // least its first token.
    Status status = ReadLine(LAYER_REDUCE_MEAN, "", param);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "ReduceOpLayerInterpreter: invalid layer param");
    // The failed read still leaves a record in param, so callers have to go by the status, not by
    // whether the pointer is set.
    auto* reduce = dynamic_cast<ReduceLayerParam*>(param.get());
    ASSERT_NE(reduce, nullptr);
    EXPECT_EQ(reduce->keep_dims, 0);
    EXPECT_TRUE(reduce->axes.empty());
}

TEST(ActivationReduceLayerInterpreterTest, HdrGuideResourceIsSixRecords) {
    std::vector<RawBuffer> records;
    for (int i = 0; i < 6; ++i) {
        // Sizes run 4, 8, up to 24, so records assigned to the wrong fields cannot compare equal.
        records.push_back(Buffer(DATA_TYPE_FLOAT, 4 * (i + 1)));
    }
    records.push_back(Buffer(DATA_TYPE_INT8, 3));  // not the layer's
    ResourceReading reading(Records(records));
    ASSERT_EQ(reading.Read(LAYER_HDRGUIDE), KRN_OK);
    auto* r = dynamic_cast<HdrGuideLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    // Listed in stream order: entry i must be the field filled from records[i].
    const RawBuffer* read[] = {&r->ccm_weight, &r->ccm_bias,          &r->shifts,
                               &r->slopes,     &r->projection_weight, &r->projection_bias};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(SameBytes(*read[i], records[i])) << i;
    }
    // Reading on from the same deserializer must yield the seventh record, which shows that the
    // coder consumed exactly six.
    RawBuffer next;
    reading.deserializer.GetRaw(next);
    EXPECT_TRUE(SameBytes(next, records[6]));
    EXPECT_EQ(SavedResource(LAYER_HDRGUIDE, nullptr, r), Records({records.begin(), records.begin() + 6}));

    // No parameters with or without tokens; another resource is refused.
    std::shared_ptr<LayerParam> param;
    EXPECT_EQ(ReadLine(LAYER_HDRGUIDE, "1 2 3", param), KRN_OK);
    // A null param beside KRN_OK is the normal result for this layer, not a failure.
    EXPECT_EQ(param, nullptr);
    LayerResource other;
    ::testing::internal::CaptureStderr();
    // A plain LayerResource is not the class this coder saves, so the helper reports "<refused>"
    // in place of bytes.
    EXPECT_EQ(SavedResource(LAYER_HDRGUIDE, nullptr, &other), "<refused>");
    ::testing::internal::GetCapturedStderr();

    // The other coders of these families have no weights.
    for (LayerType type : {LAYER_CLIP, LAYER_CAST, LAYER_TOPK, LAYER_REDUCE_SUM, LAYER_HISTOGRAM}) {
        // The stream does hold a valid record, so a coder that read one by mistake would move the
        // position away from 0.
        ResourceReading none(Records({records[0]}));
        ASSERT_EQ(none.Read(type), KRN_OK);
        EXPECT_EQ(none.resource, nullptr);
        EXPECT_EQ(none.in.tellg(), 0);
    }
}

}  // namespace
}  // namespace krni
