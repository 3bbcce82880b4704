#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/device/cross_device_rows.h"
#include "krn/utils/bfp16.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/test_values.h"

// Bfloat16 on the packed device (0x20) through the public API: blobs the
// model itself makes bfloat16, and low precision over NCHW network inputs.

namespace krni {
namespace {

using nimbo_test::DeviceRun;
using nimbo_test::NcnnInstance;
using nimbo_test::WeightBytes;

// A model's own Cast from float to bfloat16: made at every precision, and
// every Forward gives the input truncated to bfloat16. The CPU device, which
// has no bfloat16 cast, refuses the model when the instance is made.
TEST(ArmBfloat16NetworkTest, ModelsOwnCastToBfloat16Forwards) {
    const std::string proto =
        nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 5 1 1 0", "out", {"Cast cast 1 1 data out 4"});
    const std::vector<float> values = {3.0078125f, -1.7f, 0.1f, 1e30f, -0.0f};
    testing::internal::CaptureStderr();
    const NcnnInstance cpu =
        nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, proto, nimbo_test::OwnModel(0), DEVICE_NAIVE);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cpu.instance);
    EXPECT_EQ(cpu.status.message(), "layer cast (Cast): unsupport data type to cast");
    for (Precision precision : {PRECISION_NORMAL, PRECISION_HIGH, PRECISION_LOW}) {
        SCOPED_TRACE(precision);
        NcnnInstance made =
            nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, proto, nimbo_test::OwnModel(0), DEVICE_ARM, precision);
        ASSERT_TRUE(made.instance) << made.status.description();
        const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, {{"data", values}});
        ASSERT_EQ(run.status, KRN_OK) << run.status.description();
        std::vector<float> expected;
        for (float value : values) {
            expected.push_back(bfp16_struct(value));
        }
        EXPECT_EQ(run.outputs.at("out"), expected);
    }
}

// The cast beside float data, or read by a kind that computes: at float
// precision its blob is float, holding the truncated values, as every float
// blob there is (it stayed bfloat16: a Sigmoid computed in bfloat16, giving
// 0.2929688 for 0.2942150, an Add was made and failed every forward, "Binary
// layer's inputs and output differ in data type", a Concat was refused). At
// low precision the cast writes bfloat16, and the Concat is refused when made,
// as the reformat into bfloat16 finds the cast's blob already is.
TEST(ArmBfloat16NetworkTest, ACastToBfloat16IsFloatAtFloatPrecision) {
    const std::vector<float> data = {-0.875f, -0.2f, 0.45f, 1.7f};
    const std::vector<float> in1 = {0.25f, -1.0f, 2.5f, 0.0625f};
    // The data truncated to bfloat16: -0.875, -0.19921875, 0.44921875, 1.6953125.
    const struct {
        const char* layer;
        std::vector<float> out;
    } cases[] = {
        {"Sigmoid s 1 1 c out", {0.29421497f, 0.45035938f, 0.61045347f, 0.84492153f}},
        {"Add s 2 1 c in1 out", {-0.625f, -1.19921875f, 2.94921875f, 1.7578125f}},
        {"Concat s 2 1 c in1 out 1",
         {-0.875f, -0.19921875f, 0.44921875f, 1.6953125f, 0.25f, -1.0f, 2.5f, 0.0625f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const std::string proto =
            nimbo_test::OwnDescription("1 3 2 4206624772", "data 4 1 1 2 2 0 : in1 4 1 1 2 2 0", "out",
                                       {"Cast cast 1 1 data c 4", c.layer});
        NcnnInstance made =
            nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, proto, nimbo_test::OwnModel(0), DEVICE_ARM, PRECISION_HIGH);
        ASSERT_TRUE(made.instance) << made.status.description();
        const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, {{"data", data}, {"in1", in1}});
        ASSERT_EQ(run.status, KRN_OK) << run.status.description();
        const std::vector<float>& out = run.outputs.at("out");
        ASSERT_EQ(out.size(), c.out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.out[i], 1e-6f) << i;
        }
    }
    const std::string joined = nimbo_test::OwnDescription(
        "1 3 2 4206624772", "data 4 1 1 2 2 0 : in1 4 1 1 2 2 0", "out",
        {"Cast cast 1 1 data c 4", "Concat join 2 1 c in1 out 1"});
    testing::internal::CaptureStderr();
    const NcnnInstance low =
        nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, joined, nimbo_test::OwnModel(0), DEVICE_ARM, PRECISION_LOW);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(low.instance);
    EXPECT_EQ(low.status.message(),
              "layer join (Concat) reads blob c through a reformat the device cannot make: layer "
              "cast_bfp16_reformat (Reformat of c into c_bfp16_reformat): ArmReformatLayerAcc blob does "
              "not match reformat type");
}

// Low precision with NCHW network inputs (data_format 0) computes what the
// CPU device does: an input a bfloat16 layer reads is packed in bfloat16, in
// a convolution net, through a Flatten that reads it as it is, and beside a
// float layer that reads it too.
TEST(ArmBfloat16NetworkTest, LowPrecisionOverNchwInputsAgreesWithTheCpuDevice) {
    const std::string head = "Input data 0 1 data 0=6 1=6 2=5";
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string weights;
    } models[] = {
        {"convolution net",
         {head, "Convolution c1 1 1 data a 0=8 1=3 4=1 5=1 6=360", "ReLU r 1 1 a b", "Pooling p 1 1 b c 0=0 1=2 2=2",
          "Convolution c2 1 1 c out 0=3 1=1 5=1 6=24"},
         WeightBytes()
             .Filter(nimbo_test::RandomFloats(360, 81, -0.5f, 0.5f))
             .Floats(nimbo_test::RandomFloats(8, 82))
             .Filter(nimbo_test::RandomFloats(24, 83, -0.5f, 0.5f))
             .Floats(nimbo_test::RandomFloats(3, 84))
             .str()},
        {"flatten into an inner product",
         {head, "Flatten f 1 1 data a", "InnerProduct fc 1 1 a out 0=4 1=1 2=720"},
         WeightBytes()
             .Filter(nimbo_test::RandomFloats(720, 85, -0.2f, 0.2f))
             .Floats(nimbo_test::RandomFloats(4, 86))
             .str()},
        {"input read in bfloat16 and in float",
         {head, "Split s 1 2 data d0 d1", "Convolution c 1 1 d0 o0 0=2 1=1 5=1 6=10", "Permute p 1 1 d1 o1 0=3"},
         WeightBytes()
             .Filter(nimbo_test::RandomFloats(10, 87, -0.5f, 0.5f))
             .Floats(nimbo_test::RandomFloats(2, 88))
             .str()},
    };
    for (const auto& model : models) {
        SCOPED_TRACE(model.name);
        const std::string param = cross_device::Net(model.lines);
        const DeviceRun reference = nimbo_test::RunNcnn(param, model.weights, DEVICE_NAIVE);
        ASSERT_EQ(reference.status, KRN_OK) << reference.status.description();
        NetworkConfig config;
        config.device_type = DEVICE_ARM;
        config.precision = PRECISION_LOW;
        config.data_format = DATA_FORMAT_NCHW;
        NcnnInstance made = nimbo_test::CreateModelInstance(MODEL_TYPE_NCNN, param, model.weights, config);
        ASSERT_TRUE(made.instance) << made.status.description();
        const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance);
        EXPECT_EQ(nimbo_test::DescribeDisagreement(reference, run, DEVICE_ARM, PRECISION_LOW), "");
    }
}

}  // namespace
}  // namespace krni
