#include "krn/optimizer/net_optimizer_insert_reduced_precision_reformat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "optimizer_test_kit.h"
#include "support/test_graph.h"

namespace krni {
namespace {

using nimbo_test::TestGraphInterpreter;
using optimizer_test::ExpectReformat;
using optimizer_test::Layer;
using optimizer_test::LayerNames;
using optimizer_test::Pass;
using optimizer_test::ScopedDevice;
using optimizer_test::Snapshot;
typedef std::vector<std::string> Names;

// Convolutions and Gathers run in half on the device; everything else in float.
class ReducedPrecisionPassTest : public testing::Test {
protected:
    Status Run(DeviceType type, TestGraphInterpreter& graph) {
        ScopedDevice device(type);
        device->half_types = {LAYER_CONVOLUTION, LAYER_GATHER};
        NetworkConfig config;
        config.device_type = type;
        // Records the device; its answer depends on the processor.
        Pass("net_optimizer_insert_reduced_precision_reformat")->IsSupported(config);
        return Pass("net_optimizer_insert_reduced_precision_reformat")->Optimize(&graph.structure(), &graph.resource());
    }

    // The pass as the packed device runs it at precision 2 (bfloat16), on the
    // device the caller set up.
    Status RunAtLowPrecision(TestGraphInterpreter& graph) {
        NetworkConfig config;
        config.device_type = DEVICE_ARM;
        config.precision = PRECISION_LOW;
        EXPECT_TRUE(Pass("net_optimizer_insert_reduced_precision_reformat")->IsSupported(config));
        return Pass("net_optimizer_insert_reduced_precision_reformat")->Optimize(&graph.structure(), &graph.resource());
    }

    // A Gather whose data is a stored array of the type (or has no resource).
    static void AddGather(TestGraphInterpreter& graph, const std::string& name, const Names& inputs,
                          const Names& outputs, DataType data_type, bool with_resource = true) {
        auto param = std::make_shared<GatherLayerParam>();
        param->data_in_resource = true;
        graph.AddLayer(LAYER_GATHER, name, inputs, outputs, param);
        if (with_resource) {
            auto resource = std::make_shared<GatherLayerResource>();
            resource->data = RawBuffer(16, DimsVector{4});
            resource->data.SetDataType(data_type);
            graph.resource().layer_resources[name] = resource;
        }
    }

    TestGraphInterpreter g;
};

TEST_F(ReducedPrecisionPassTest, ModelInputReadInBothPrecisions) {
    g.AddInput("in", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    g.AddLayer(LAYER_RESHAPE, "plain", {"in"}, {"p"});
    ASSERT_EQ(Run(DEVICE_ARM, g), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"in_fp16_reformat__from_model_input__", "conv", "plain"}));
    const LayerInfo& reformat = Layer(g.structure(), "in_fp16_reformat__from_model_input__");
    ExpectReformat(reformat, DATA_TYPE_HALF, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4);
    EXPECT_EQ(reformat.outputs, Names{"in_fp16_reformat"});
    EXPECT_EQ(Layer(g.structure(), "conv").inputs, Names{"in"});
    EXPECT_EQ(Layer(g.structure(), "plain").inputs, Names{"in_fp16_reformat"});

    // An input of integer values is never converted, whoever reads it.
    TestGraphInterpreter ints;
    ints.AddInput("ids", {1, 4});
    ints.structure().input_data_types["ids"] = DATA_TYPE_INT32;
    ints.AddLayer(LAYER_CONVOLUTION, "conv", {"ids"}, {"c"});
    ints.AddLayer(LAYER_RESHAPE, "plain", {"ids"}, {"p"});
    ASSERT_EQ(Run(DEVICE_ARM, ints), KRN_OK);
    EXPECT_EQ(LayerNames(ints.structure()), (Names{"conv", "plain"}));
}

TEST_F(ReducedPrecisionPassTest, IntegerOutputsAreNeverConverted) {
    g.AddInput("in", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    g.AddLayer(LAYER_ARG_MAX_OR_MIN, "argmax", {"c"}, {"idx"});
    AddGather(g, "gather", {"idx"}, {"gi"}, DATA_TYPE_INT32);
    g.AddLayer(LAYER_UNSQUEEZE, "unsqueeze", {"gi"}, {"u"});
    auto to_int = std::make_shared<CastLayerParam>();
    to_int->to = DATA_TYPE_INT32;
    g.AddLayer(LAYER_CAST, "cast_int", {"c"}, {"ci"}, to_int);
    auto to_float = std::make_shared<CastLayerParam>();
    to_float->to = DATA_TYPE_FLOAT;
    g.AddLayer(LAYER_CAST, "cast_float", {"c"}, {"cf"}, to_float);
    g.AddLayer(LAYER_CONVOLUTION, "sink", {"idx", "u", "ci", "cf"}, {"o"});
    ASSERT_EQ(Run(DEVICE_NAIVE, g), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"conv", "conv_fp16_reformat", "argmax", "gather", "unsqueeze",
                                                "cast_int", "cast_float", "cast_float_fp16_reformat", "sink"}));
    ExpectReformat(Layer(g.structure(), "conv_fp16_reformat"), DATA_TYPE_HALF, DATA_TYPE_FLOAT, DATA_FORMAT_AUTO,
                   DATA_FORMAT_AUTO);
    ExpectReformat(Layer(g.structure(), "cast_float_fp16_reformat"), DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_FORMAT_AUTO,
                   DATA_FORMAT_AUTO);
    EXPECT_EQ(Layer(g.structure(), "argmax").inputs, Names{"c_fp16_reformat"});
    EXPECT_EQ(Layer(g.structure(), "sink").inputs, (Names{"idx", "u", "ci", "cf_fp16_reformat"}));

    // A later network's float Unsqueeze of the same name is not taken for int32.
    TestGraphInterpreter next;
    next.AddInput("in", {1, 4});
    next.AddLayer(LAYER_UNSQUEEZE, "unsqueeze", {"in"}, {"u"});
    next.AddLayer(LAYER_CONVOLUTION, "conv", {"u"}, {"o"});
    ASSERT_EQ(Run(DEVICE_NAIVE, next), KRN_OK);
    EXPECT_EQ(LayerNames(next.structure()), (Names{"unsqueeze", "unsqueeze_fp16_reformat", "conv"}));
}

// A Gather of stored float data runs in float although its type runs in half:
// it needs half data converted in and its result converted out.
TEST_F(ReducedPrecisionPassTest, FloatDataGatherRunsInFloat) {
    g.AddInput("in", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    AddGather(g, "gather", {"c"}, {"gf"}, DATA_TYPE_FLOAT);
    g.AddLayer(LAYER_CONVOLUTION, "conv2", {"gf"}, {"o"});
    ASSERT_EQ(Run(DEVICE_ARM, g), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()),
              (Names{"conv", "conv_fp16_reformat", "gather", "gather_fp16_reformat", "conv2"}));
    EXPECT_EQ(Layer(g.structure(), "gather").inputs, Names{"c_fp16_reformat"});
    ExpectReformat(Layer(g.structure(), "gather_fp16_reformat"), DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4,
                   DATA_FORMAT_NC4HW4);
    EXPECT_EQ(Layer(g.structure(), "conv2").inputs, Names{"gf_fp16_reformat"});
}

// A Gather without its records has a failing type step: the pass goes on
// with its output taken as float (its Init refuses the model later), and a
// network of one layer is left alone.
TEST_F(ReducedPrecisionPassTest, GatherWithoutItsRecordsIsTakenAsFloat) {
    g.AddInput("in", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    g.AddLayer(LAYER_RESHAPE, "plain", {"in"}, {"p"});
    AddGather(g, "gather", {"c"}, {"gf"}, DATA_TYPE_FLOAT, false);
    g.AddLayer(LAYER_RESHAPE, "plain_gf", {"gf"}, {"o"});
    testing::internal::CaptureStderr();
    Status status = Run(DEVICE_ARM, g);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, KRN_OK);
    EXPECT_EQ(Layer(g.structure(), "plain_gf").inputs, Names{"gf_fp16_reformat"});

    TestGraphInterpreter one;
    one.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    ASSERT_EQ(Run(DEVICE_ARM, one), KRN_OK);
    EXPECT_EQ(LayerNames(one.structure()), Names{"conv"});
}

// Which blobs hold floats follows the layers' own type steps, whatever the
// kind: a Flatten of int32 ids, though its kind runs in the reduced type,
// gives ids that are never converted; its float twin is.
TEST_F(ReducedPrecisionPassTest, BlobsOfIntegerValuesFollowTheTypeSteps) {
    ScopedDevice device(DEVICE_ARM);
    device->bfloat16_types = {LAYER_FLATTEN};
    g.AddInput("ids", {1, 4, 2, 2});
    g.structure().input_data_types["ids"] = DATA_TYPE_INT32;
    g.AddInput("in", {1, 4, 2, 2});
    g.AddLayer(LAYER_FLATTEN, "flat_ids", {"ids"}, {"fi"}, std::make_shared<FlattenLayerParam>());
    g.AddLayer(LAYER_PERMUTE, "perm_ids", {"fi"}, {"pi"});
    g.AddLayer(LAYER_FLATTEN, "flat", {"in"}, {"f"}, std::make_shared<FlattenLayerParam>());
    g.AddLayer(LAYER_PERMUTE, "perm", {"f"}, {"p"});
    ASSERT_EQ(RunAtLowPrecision(g), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"flat_ids", "perm_ids", "flat", "flat_bfp16_reformat", "perm"}));
    EXPECT_EQ(Layer(g.structure(), "perm_ids").inputs, Names{"fi"});
}

// Precision 2 on the packed device: the same pass in bfloat16, by the
// bfloat16 record (a type the record gives half only runs in float), and
// nowhere else.
TEST_F(ReducedPrecisionPassTest, LowPrecisionConvertsBfloat16OnThePackedDevice) {
    ScopedDevice device(DEVICE_ARM);
    device->bfloat16_types = {LAYER_CONVOLUTION};
    device->half_types = {LAYER_PERMUTE};
    auto pass = Pass("net_optimizer_insert_reduced_precision_reformat");
    NetworkConfig config;
    config.device_type = DEVICE_NAIVE;
    config.precision = PRECISION_LOW;
    EXPECT_FALSE(pass->IsSupported(config));
    config.precision = PRECISION_HIGH;
    EXPECT_FALSE(pass->IsSupported(config));
    config.device_type = DEVICE_ARM;
    EXPECT_FALSE(pass->IsSupported(config));
    config.precision = PRECISION_LOW;
    ASSERT_TRUE(pass->IsSupported(config));

    g.AddInput("in", {1, 4, 8, 8});
    g.AddLayer(LAYER_CONVOLUTION, "conv", {"in"}, {"c"});
    g.AddLayer(LAYER_PERMUTE, "perm", {"c"}, {"p"});
    g.AddLayer(LAYER_CONVOLUTION, "conv2", {"p", "in"}, {"o"});
    g.AddLayer(LAYER_PERMUTE, "perm_in", {"in"}, {"q"});
    ASSERT_EQ(pass->Optimize(&g.structure(), &g.resource()), KRN_OK);
    EXPECT_EQ(LayerNames(g.structure()), (Names{"in_bfp16_reformat__from_model_input__", "conv", "conv_bfp16_reformat",
                                                "perm", "perm_bfp16_reformat", "conv2", "perm_in"}));
    ExpectReformat(Layer(g.structure(), "in_bfp16_reformat__from_model_input__"), DATA_TYPE_BFP16, DATA_TYPE_FLOAT,
                   DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4);
    ExpectReformat(Layer(g.structure(), "conv_bfp16_reformat"), DATA_TYPE_BFP16, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4,
                   DATA_FORMAT_NC4HW4);
    ExpectReformat(Layer(g.structure(), "perm_bfp16_reformat"), DATA_TYPE_FLOAT, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4,
                   DATA_FORMAT_NC4HW4);
    EXPECT_EQ(Layer(g.structure(), "perm").inputs, Names{"c_bfp16_reformat"});
    EXPECT_EQ(Layer(g.structure(), "conv2").inputs, (Names{"p_bfp16_reformat", "in"}));
    EXPECT_EQ(Layer(g.structure(), "perm_in").inputs, Names{"in_bfp16_reformat"});
}

}  // namespace
}  // namespace krni
