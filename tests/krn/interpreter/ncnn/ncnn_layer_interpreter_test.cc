/*
 * Checks two steps of the ncnn coders: the pieces of a param line becoming an engine layer type
 * and param, and the bytes of an InnerProduct layer becoming weight and bias handles. Each case
 * hands a string of key=value pieces to Proto, or pieces plus bytes to Weights, and compares the
 * status, the type and the downcast param or resource. The getters under test at the top are what
 * the piece checks rest on: they fix how missing, empty and malformed values read. No model file
 * is needed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_model_interpreter.h"
#include "krn/utils/split_utils.h"
#include "ncnn_test_helper.h"

namespace krni {
namespace ncnn {
namespace {

using testing_ncnn::Coder;
using testing_ncnn::Proto;
using testing_ncnn::WeightBytes;

typedef std::vector<int> Ints;

TEST(NCNNParamUtilsTest, ValuesAndLists) {
    // Values stay text until a getter parses them. A number ends at the first character that does
    // not fit, so "1.5" read as an int is 1 and "2.5e1x" read as a float is 25. The default is for
    // absent keys: key 5 is present but empty and gives 0, not 4.
    ParamDict dict = {{0, "1.5"}, {1, "2.5e1x"}, {3, "3, 1 ,2,,5"}, {4, "2"}, {5, ""}};
    EXPECT_EQ(GetInt(dict, 0, 7), 1);
    EXPECT_EQ(GetInt(dict, 3, 7), 3);
    EXPECT_EQ(GetInt(dict, 9, 7), 7);
    EXPECT_FLOAT_EQ(GetFloat(dict, 1, 0.0f), 25.0f);
    EXPECT_FLOAT_EQ(GetFloat(dict, 5, 4.0f), 0.0f);
    // The string list keeps the leading count and drops blanks and empty pieces; the number lists
    // skip that first piece, so "3, 1 ,2,,5" gives 1, 2, 5. A bare "2" is a count with nothing
    // after it and gives an empty list.
    EXPECT_EQ(GetStrList(dict, 3), std::vector<std::string>({"3", "1", "2", "5"}));
    EXPECT_EQ(GetIntList(dict, 3), Ints({1, 2, 5}));
    EXPECT_EQ(GetFloatList(dict, 3), std::vector<float>({1, 2, 5}));
    EXPECT_TRUE(GetIntList(dict, 4).empty());
    EXPECT_TRUE(GetIntList(dict, 9).empty());
    EXPECT_TRUE(HasField(dict, 5));
    EXPECT_FALSE(HasField(dict, 9));
    // An axis read past the int range stays out of every rank.
    EXPECT_EQ(EngineAxis(GetInt({{0, "02222222222222"}}, 0, 0)), INT_MAX);
    // ncnn does not count the batch axis, so a non-negative axis moves up by one. A negative one
    // counts from the end and stays as it is.
    EXPECT_EQ(EngineAxis(1), 2);
    EXPECT_EQ(EngineAxis(-1), -1);
}

TEST(NCNNLayerInterpreterTest, Pooling) {
    // Keys 2 and 3 fill both directions unless 12 or 13 gives the second: "2=2 12=1" is strides 2,
    // 1 and "3=1 13=2" is pads 1, 1, 2, 2, the first direction's pair in front. With 4=1 the
    // kernel and pad on the line are dropped. Key 5 picks the padding: absent gives ceil_mode 1, 1
    // turns that to -1, and 2 or the unlisted 7 also set pad_type 0.
    const struct {
        const char* pieces;
        Ints kernels, strides, pads;
        int pad_type, ceil_mode;
    } cases[] = {
        {"1=3 2=2", {3, 3}, {2, 2}, {0, 0, 0, 0}, -1, 1},      {"1=3 2=2 12=1", {3, 3}, {2, 1}, {0, 0, 0, 0}, -1, 1},
        {"3=1", {0, 0}, {1, 1}, {1, 1, 1, 1}, -1, 1},          {"3=1 13=2", {0, 0}, {1, 1}, {1, 1, 2, 2}, -1, 1},
        {"4=1 1=3 3=1", {0, 0}, {1, 1}, {0, 0, 0, 0}, -1, -1}, {"1=2 5=1", {2, 2}, {1, 1}, {0, 0, 0, 0}, -1, -1},
        {"1=2 5=2", {2, 2}, {1, 1}, {0, 0, 0, 0}, 0, -1},      {"1=2 5=7", {2, 2}, {1, 1}, {0, 0, 0, 0}, 0, -1},
    };
    for (const auto& c : cases) {
        Proto proto("Pooling", c.pieces);
        ASSERT_EQ(proto.status, KRN_OK) << c.pieces;
        EXPECT_EQ(proto.type, LAYER_POOLING);
        auto* p = proto.As<PoolingLayerParam>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kernels, c.kernels) << c.pieces;
        EXPECT_EQ(p->kernels_declared, c.kernels) << c.pieces;
        EXPECT_EQ(p->strides, c.strides) << c.pieces;
        EXPECT_EQ(p->pads, c.pads) << c.pieces;
        EXPECT_EQ(p->pad_type, c.pad_type) << c.pieces;
        EXPECT_EQ(p->ceil_mode, c.ceil_mode) << c.pieces;
        // The 4=1 row is included here: global pooling shows in the param as kernels of 0, while
        // is_global stays 0.
        EXPECT_EQ(p->kernel_dim_indices, Ints({-1, -1}));
        EXPECT_EQ(p->is_global, 0);
    }
    Proto same_lower("Pooling", "1=2 5=3");
    EXPECT_EQ(same_lower.status, KRNERR_INVALID_NETCFG);
    EXPECT_EQ(same_lower.status.message(), "ncnn pool mod 3 SAME_LOWER is not supported now");
}

TEST(NCNNLayerInterpreterTest, InterpAndNormalize) {
    // The line gives height before width, the engine lists put width first, so scales 2.0 and 3.0
    // come out as 3, 2 and sizes 10 and 20 as 20, 10. One size without the other leaves the list
    // empty.
    Proto interp("Interp", "0=2 1=2.0 2=3.0");
    ASSERT_EQ(interp.status, KRN_OK);
    EXPECT_EQ(interp.type, LAYER_UPSAMPLE);
    auto* up = interp.As<UpsampleLayerParam>();
    EXPECT_EQ(up->mode, 2);
    EXPECT_EQ(up->scales, std::vector<float>({3.0f, 2.0f}));
    EXPECT_TRUE(up->sizes.empty());
    EXPECT_EQ(Proto("Interp", "0=2 1=2.0 2=3.0 3=10 4=20").As<UpsampleLayerParam>()->sizes, Ints({20, 10}));
    EXPECT_TRUE(Proto("Interp", "0=1 3=10").As<UpsampleLayerParam>()->sizes.empty());
    Proto cubic("Interp", "0=3");
    EXPECT_EQ(cubic.status, KRNERR_INVALID_NETCFG);
    EXPECT_EQ(cubic.status.message(), "Interp layer: unsupported resize_type");

    // Key 0 is the one value given, so the other fields checked here are what the coder fills in
    // by itself.
    Proto norm("Normalize", "0=1");
    ASSERT_EQ(norm.status, KRN_OK);
    EXPECT_EQ(norm.type, LAYER_NORMALIZE);
    auto* n = norm.As<NormalizeLayerParam>();
    EXPECT_EQ(n->across_spatial, 1);
    EXPECT_EQ(n->channel_shared, 0);
    EXPECT_FLOAT_EQ(n->epsilon, 0.0001f);
    EXPECT_EQ(n->axis, 1);
    EXPECT_EQ(n->p, 2);

    // The param is the valid one just read, so the error comes from saving as such and not from
    // its contents.
    std::ostringstream out;
    EXPECT_EQ(Coder("Normalize")->SaveProto(out, n), KRNERR_LAYER_ERR);
}

// The InnerProduct coder's weight step.
struct InnerProductWeights : testing_ncnn::Weights {
    InnerProductWeights(const std::string& pieces, const std::string& bytes)
        : testing_ncnn::Weights("InnerProduct", pieces, bytes) {}
    InnerProductLayerResource* fc() { return As<InnerProductLayerResource>(); }
};

TEST(NCNNLayerInterpreterTest, InnerProductWeights) {
    // Twelve weights over 4 outputs make an input length of 3.
    Proto proto("InnerProduct", "0=4 1=1 2=12");
    EXPECT_EQ(proto.type, LAYER_INNER_PRODUCT);
    auto* p = proto.As<InnerProductLayerParam>();
    EXPECT_EQ(p->num_output, 4);
    EXPECT_EQ(p->has_bias, 1);
    EXPECT_EQ(p->axis, 1);
    EXPECT_EQ(p->weight_data_size, 12);
    // The input length is known at shape time; a count no length fits is
    // refused with the line.
    for (const char* pieces : {"0=4 2=10", "0=0 2=4", "0=3 2=0"}) {
        ::testing::internal::CaptureStderr();
        // 10 is not a multiple of 4, 4 weights cannot belong to 0 outputs, and 3 outputs cannot
        // have 0 weights.
        Proto unfit("InnerProduct", pieces);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(unfit.status, KRNERR_PARAM_ERR) << pieces;
        EXPECT_EQ(unfit.status.message(), "ncnn inner product weight count does not fit its outputs") << pieces;
    }
    // Nothing for nothing is consistent, so it passes the same check.
    EXPECT_EQ(Proto("InnerProduct", "0=0 2=0").status, KRN_OK);

    // The first word selects the storage form. Three halves take 6 bytes and are padded to a
    // multiple of 4, and the handle keeps the padding: 8 bytes. Without 1=1 the bias stays empty.
    InnerProductWeights half("0=1 2=3", WeightBytes().Int(0x01306B47).Bytes(8, 1).str());
    ASSERT_EQ(half.status, KRN_OK);
    EXPECT_EQ(half.fc()->weight_handle.GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(half.fc()->weight_handle.GetBytesSize(), 8);
    EXPECT_EQ(half.fc()->bias_handle.GetBytesSize(), 0);

    // Five one-byte weights are padded to 8 in the same way.
    InnerProductWeights int8("0=1 2=5", WeightBytes().Int(0x000D4B38).Bytes(8, 1).str());
    EXPECT_EQ(int8.fc()->weight_handle.GetDataType(), DATA_TYPE_INT8);
    EXPECT_EQ(int8.fc()->weight_handle.GetBytesSize(), 8);

    // Table form: 256 floats, then one index byte per element.
    WeightBytes table;
    table.Int(0x12345678);
    for (int i = 0; i < 256; ++i) {
        table.Floats({static_cast<float>(i)});
    }
    // Each index is 9 and table entry 9 holds 9.0, so the last of the 300 expanded floats must be
    // 9.0.
    table.Bytes(300, 9);
    InnerProductWeights indexed("0=1 2=300", table.str());
    ASSERT_EQ(indexed.status, KRN_OK);
    EXPECT_EQ(indexed.fc()->weight_handle.GetDataType(), DATA_TYPE_FLOAT);
    ASSERT_EQ(indexed.fc()->weight_handle.GetDataCount(), 300);
    EXPECT_EQ(indexed.fc()->weight_handle.data<float>()[299], 9.0f);
    EXPECT_EQ(indexed.in.tellg(), 4 + 1024 + 300);

    // A zero word means plain floats. The bias has no word of its own: after weights 1 and 2 it
    // starts at once, with 3 and 4.
    InnerProductWeights biased("0=2 1=1 2=2", WeightBytes().Int(0).Floats({1, 2, 3, 4}).str());
    ASSERT_EQ(biased.status, KRN_OK);
    EXPECT_EQ(biased.fc()->bias_handle.data<float>()[1], 4.0f);

    // Counts the stream cannot hold, or that are negative, fail before any
    // allocation and leave the stream failed.
    for (const char* pieces : {"0=1 2=3", "0=1 2=-1", "0=1 2=2000000000", "0=-5 1=1 2=0"}) {
        // Only 8 bytes follow the word: three floats need 12, and 2000000000 floats need
        // 8000000000 bytes, more than 32 bits can count. The last row has no weights, so there it
        // is the bias count of -5 that fails.
        InnerProductWeights bad(pieces, WeightBytes().Int(0x0002C056).Floats({1, 2}).str());
        EXPECT_EQ(bad.status, KRNERR_INVALID_CONTENT) << pieces;
        EXPECT_EQ(bad.status.message(), "model content is invalid");
        EXPECT_FALSE(bad.in.good()) << pieces;
    }
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
