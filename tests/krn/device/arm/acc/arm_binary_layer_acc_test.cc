/*
 * Checks the elementwise ARM kernels with two or more operands against the reference device and
 * against hand-worked results. Inputs come as blobs, as a constant in the layer resource, or as a
 * constant blob, and their shapes are chosen to reach the direct broadcast paths as well as the
 * general one. Other tests drive the shared base class through a probe, look at the raw padding
 * lanes, and check what Init and Forward refuse. Layouts are sometimes set by hand, because blocks
 * of four channels are wanted whatever the rank.
 */
#include "krn/device/arm/acc/arm_binary_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// Values away from zero with both signs, so division stays finite.
std::vector<float> BinaryTestValues(const DimsVector& dims, int seed) {
    std::vector<float> values(DimsVectorUtils::Count(dims));
    for (size_t i = 0; i < values.size(); ++i) {
        // k runs from 0 to 22, so magnitudes lie between 0.5 and 1.875 in steps of 1/16, negative
        // for odd k. The seed shifts the start: seed 0 begins with 0.5 and seed 1 with k = 13,
        // which is -1.3125.
        const int k = static_cast<int>((i * 7 + seed * 13) % 23);
        values[i] = (k % 2 ? -1.0f : 1.0f) * (0.5f + 0.0625f * k);
    }
    return values;
}

// The index names the side that a constant from the resource takes: 0 computes c op x and 1
// computes x op c. This matters for Sub and Div.
std::shared_ptr<MultidirBroadcastLayerParam> BroadcastParam(int weight_input_index = 1) {
    auto param = std::make_shared<MultidirBroadcastLayerParam>();
    param->weight_input_index = weight_input_index;
    return param;
}

std::shared_ptr<EltwiseLayerResource> ConstantOf(const DimsVector& dims, const std::vector<float>& values) {
    auto resource = std::make_shared<EltwiseLayerResource>();
    resource->constant = nimbo_test::BlobFactory::Buffer(values);
    // The buffer is made from a flat list, so its shape has to be added. The shape decides how the
    // constant broadcasts: five values could belong to channels or to a row.
    resource->constant.SetBufferDims(dims);
    return resource;
}

TEST(ArmBinaryTest, MatchesTheReferenceOnEveryBroadcastKind) {
    struct Shapes {
        const char* kind;
        std::vector<DimsVector> inputs;  // C stands in as -1
    };
    const std::vector<Shapes> table = {
        {"equal", {{1, -1, 3, 5}, {1, -1, 3, 5}}},
        {"single", {{2, -1, 3, 4}, {1, 1, 1, 1}}},
        {"channel", {{2, -1, 3, 4}, {1, -1, 1, 1}}},
        {"channel first", {{1, -1, 1, 1}, {2, -1, 3, 4}}},
        {"chw", {{2, -1, 3, 4}, {1, -1, 3, 4}}},
        {"chw first", {{1, -1, 3, 4}, {2, -1, 3, 4}}},
        {"hw", {{2, -1, 3, 4}, {1, 1, 3, 4}}},
        {"w first", {{1, 1, 1, 4}, {1, -1, 3, 4}}},
        {"w against one channel", {{1, 1, 1, 5}, {1, 1, 3, 5}}},
        {"general c and hw", {{1, -1, 1, 1}, {1, 1, 3, 4}}},
        {"general batch", {{2, 1, 3, 4}, {2, -1, 3, 4}}},
        {"rank 2", {{3, -1}, {1, -1}}},
        {"rank 5", {{1, -1, 2, 3, 2}, {1, 1, 2, 1, 2}}},
        {"three inputs", {{2, -1, 3, 4}, {1, -1, 1, 1}, {2, -1, 3, 4}}},
        {"three inputs general", {{1, -1, 1, 1}, {1, 1, 3, 4}, {1, 1, 1, 4}}},
    };
    // Sub and Div depend on the order of operands, so they reveal a kernel that swaps sides when
    // the smaller operand comes first. Add, Mul and Maximum would not.
    const LayerType ops[] = {LAYER_ADD, LAYER_SUB, LAYER_MUL, LAYER_DIV, LAYER_MAXIMUM};
    // 3 leaves a partial block of four, 5 a full block and a partial one, and 8 two full blocks.
    for (const int channels : {3, 5, 8}) {
        for (const Shapes& row : table) {
            for (const LayerType op : ops) {
                SCOPED_TRACE(testing::Message() << row.kind << ", C " << channels << ", type " << op);
                ExpectArmMatchesNaive(op, BroadcastParam(), [&](LayerHarness& h) {
                    // The seed restarts whenever the lambda runs, so each harness gets the same
                    // values, while the inputs within one run differ from each other.
                    int seed = 0;
                    // The dims are copied on purpose: the -1 is replaced in the copy, and the
                    // table row keeps it for the next channel count and operation.
                    for (DimsVector dims : row.inputs) {
                        for (int& d : dims) {
                            d = d < 0 ? channels : d;
                        }
                        // Blocks of four channels whatever the rank.
                        const std::vector<float> values = BinaryTestValues(dims, seed++);
                        // The lambda fills both kinds of harness. Only the ARM one is given the
                        // blocked layout; the reference gets the same values in its default
                        // layout.
                        if (auto* arm = dynamic_cast<ArmLayerHarness*>(&h)) {
                            arm->AddInput(dims, DATA_TYPE_FLOAT, values, "", DATA_FORMAT_NC4HW4);
                        } else {
                            h.AddInput(dims, DATA_TYPE_FLOAT, values);
                        }
                    }
                    Blob* out = h.AddOutput();
                    if (dynamic_cast<ArmLayerHarness*>(&h)) {
                        // The output must use the layout of the inputs. Left alone, the layout
                        // could depend on the rank, and ranks 2 and 5 appear in the table.
                        out->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
                    }
                });
            }
        }
    }
}

TEST(ArmBinaryTest, ConstantOperandsTakeTheirSideAndShape) {
    struct Case {
        LayerType type;
        int weight_input_index;
        DimsVector constant_dims;
        std::vector<float> constant;
        DimsVector input_dims;
        std::vector<float> input;
        std::vector<float> expected;
    };
    // For the first channel 10 - 1 is 9 and 10 - 2 is 8. With index 1 the same numbers give -9 and
    // -8, so a wrong side shows up as a flipped sign.
    const std::vector<Case> cases = {
        // c - x, then x - c, per channel.
        {LAYER_SUB, 0, {1, 3, 1, 1}, {10, 20, 30}, {1, 3, 1, 2}, {1, 2, 3, 4, 5, 6}, {9, 8, 17, 16, 25, 24}},
        {LAYER_SUB, 1, {1, 3, 1, 1}, {10, 20, 30}, {1, 3, 1, 2}, {1, 2, 3, 4, 5, 6}, {-9, -8, -17, -16, -25, -24}},
        // One value halves everything.
        {LAYER_DIV, 1, {1}, {2}, {1, 5, 1, 1}, {2, 4, -6, 1, 0}, {1, 2, -3, 0.5f, 0}},
        // A one-dimensional output with a constant of as many values.
        {LAYER_MUL, 1, {5}, {1, 2, 3, 4, 5}, {5}, {2, 2, 2, 2, 2}, {2, 4, 6, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.weight_input_index);
        ArmLayerHarness h(c.type, BroadcastParam(c.weight_input_index), ConstantOf(c.constant_dims, c.constant));
        h.AddInput(c.input_dims, DATA_TYPE_FLOAT, c.input, "", DATA_FORMAT_NC4HW4);
        h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // Exact equality is fine, since the inputs and results are small whole numbers or halves
        // that float holds exactly.
        EXPECT_EQ(h.OutputValues(), c.expected);
    }
}

// A constant input blob is packed in the output's rank and layout.
TEST(ArmBinaryTest, ConstantInputBlobsMatchTheReference) {
    // Shapes align from the last dimension, so {5, 1, 1} means the same as {1, 5, 1, 1}, one value
    // per channel. If it were aligned from the front, the 5 would land on the batch. {1, 1, 2, 3}
    // holds one value per position instead.
    for (const DimsVector& constant_dims : {DimsVector{1, 5, 1, 1}, DimsVector{5, 1, 1}, DimsVector{1, 1, 2, 3}}) {
        SCOPED_TRACE(testing::Message() << "constant of rank " << constant_dims.size());
        const std::vector<float> constant = BinaryTestValues(constant_dims, 3);
        ExpectArmMatchesNaive(LAYER_MUL, BroadcastParam(), [&](LayerHarness& h) {
            h.AddInput({2, 5, 2, 3}, DATA_TYPE_FLOAT, BinaryTestValues({2, 5, 2, 3}, 1));
            h.AddInput(constant_dims, DATA_TYPE_FLOAT, constant, "input1");
            // The name ties the constant to the input blob added just above, so both must have the
            // same dims and values.
            h.AddConstant("input1", constant_dims, DATA_TYPE_FLOAT, constant);
            h.AddOutput();
        });
    }
}

// With a single input blob and no constant in the resource, x is used on both sides: Add gives 2x
// and Sub gives 0.
TEST(ArmBinaryTest, OneInputIsBothOperands) {
    const std::vector<float> x = {-2, -0.5f, 0, 1.5f, 3};
    for (const LayerType type : {LAYER_ADD, LAYER_SUB}) {
        ArmLayerHarness h(type, BroadcastParam());
        h.AddInput({1, 5, 1, 1}, DATA_TYPE_FLOAT, x);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(out[i], type == LAYER_ADD ? 2 * x[i] : 0.0f) << i;
        }
    }
}

// Hard swish through the base, as its own acceleration will set it up.
class HardSwishBinaryProbe : public ArmBinaryLayerAcc {
public:
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override {
        RETURN_ON_NEQ(ArmBinaryLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
        // Set after the base Init, so that nothing it assigns can overwrite these fields. If the
        // base fails, its status is returned before they are touched.
        op_type_ = BINARY_OP_HARDSWISH;
        alpha_ = 0.2f;
        beta_ = 0.5f;
        return Status();
    }
};

TEST(ArmBinaryTest, HardSwishOfOneInput) {
    const std::vector<float> x = {-4, -2.5f, -1, 0, 1, 2.5f, 4, 6};
    ArmLayerHarness h(LAYER_ADD, BroadcastParam());
    h.AddInput({1, 8, 1, 1}, DATA_TYPE_FLOAT, x);
    h.AddOutput();
    // The harness with its Add layer only serves to shape and allocate the blobs. The probe is
    // then run on them directly and writes the output that is read back.
    ASSERT_EQ(h.Init(), KRN_OK);
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    HardSwishBinaryProbe acc;
    auto param = std::make_shared<HardSwishLayerParam>();
    ASSERT_EQ(acc.Init(context.get(), param.get(), nullptr, {h.input(0)}, {h.output(0)}), KRN_OK);
    ASSERT_EQ(acc.Forward({h.input(0)}, {h.output(0)}), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    for (size_t i = 0; i < x.size(); ++i) {
        // Recomputes x * clamp(0.2 * x + 0.5, 0, 1) in double. At -2.5 the factor reaches 0, at 1
        // it is 0.7, and from 2.5 upward it stays at 1, so 6 gives 6. The tolerance allows for 0.2
        // not being exact in float.
        const double t = std::min(std::max(0.2 * x[i] + 0.5, 0.0), 1.0);
        EXPECT_NEAR(out[i], x[i] * t, 1e-6) << x[i];
    }
}

TEST(ArmBinaryTest, Bfloat16TruncatesAndDivisionByZeroIsNotAFailure) {
    ArmLayerHarness add(LAYER_ADD, BroadcastParam());
    add.AddInput({1, 1, 1, 2}, DATA_TYPE_BFP16, {1.0f, 2.0f});
    // The bfloat16 step at 1 is 0.0078125, so adding 0.00390625 is lost when the result is cut
    // back to 1. In the second lane, 2 + 0.5 fits exactly.
    add.AddInput({1, 1, 1, 2}, DATA_TYPE_BFP16, {0.00390625f, 0.5f});
    add.AddOutput("", DATA_TYPE_BFP16);
    ASSERT_EQ(add.Init(), KRN_OK);
    ASSERT_EQ(add.Forward(), KRN_OK);
    EXPECT_EQ(add.OutputValues(), std::vector<float>({1.0f, 2.5f}));

    ArmLayerHarness div(LAYER_DIV, BroadcastParam());
    div.AddInput({1, 3, 1, 1}, DATA_TYPE_FLOAT, {1, -1, 0});
    div.AddInput({1, 3, 1, 1}, DATA_TYPE_FLOAT, {0, 0, 0});
    div.AddOutput();
    ASSERT_EQ(div.Init(), KRN_OK);
    // Division follows the IEEE rules: 1 / 0, -1 / 0 and 0 / 0 give infinity, minus infinity and
    // NaN, and the status is still a success.
    ASSERT_EQ(div.Forward(), KRN_OK);
    const std::vector<float> out = div.OutputValues();
    EXPECT_EQ(out[0], INFINITY);
    EXPECT_EQ(out[1], -INFINITY);
    EXPECT_TRUE(std::isnan(out[2]));
}

// The pad lane of a 3-channel output is 0 on both paths, though the direct
// path computes 0 / 0 there.
TEST(ArmBinaryTest, PadLanesComeOutZeroOnBothPaths) {
    // Runs Div on inputs filled with 2 and returns the fourth float of the output, which is the
    // padding lane of the first position. It is read from the raw data because the unpacked values
    // would not include it.
    const auto pad_lane = [](const std::vector<DimsVector>& shapes) {
        ArmLayerHarness h(LAYER_DIV, BroadcastParam());
        for (const DimsVector& dims : shapes) {
            h.AddInput(dims, DATA_TYPE_FLOAT, std::vector<float>(DimsVectorUtils::Count(dims), 2.0f));
        }
        h.AddOutput();
        EXPECT_EQ(h.Init(), KRN_OK);
        EXPECT_EQ(h.Forward(), KRN_OK);
        return reinterpret_cast<const float*>(nimbo_test::BlobFactory::Data(h.output(0)))[3];
    };
    EXPECT_EQ(pad_lane({{1, 3, 1, 1}, {1, 3, 1, 1}}), 0.0f);
    // The operands vary along different axes, channels in one and width in the other. Neither has
    // the shape of the {1, 3, 1, 2} output, so this call takes the general path.
    EXPECT_EQ(pad_lane({{1, 3, 1, 1}, {1, 1, 1, 2}}), 0.0f);
}

TEST(ArmBinaryTest, RefusesWhatItCannotRead) {
    // No MultidirBroadcastLayerParam.
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    ArmLayerHarness sized(LAYER_ADD, BroadcastParam());
    sized.AddInput({1, 2, 1, 1});
    sized.AddOutput();
    ASSERT_EQ(sized.Init(), KRN_OK);
    // A plain LayerParam is not null, yet it is reported as nil, because the kernel looks for the
    // broadcast record and does not find one.
    LayerParam bare;
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(LAYER_ADD));
    Status status = acc->Init(context.get(), &bare, nullptr, {sized.input(0)}, {sized.output(0)});
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: param is nil");

    // The general path's scratch comes from the context: without one it is
    // refused as every other workspace user refuses, nothing written.
    ArmLayerHarness general(LAYER_DIV, BroadcastParam());
    general.AddInput({1, 3, 1, 1});
    // Paired with the 3-channel input above, this shape cannot use a direct path, so scratch
    // memory is needed.
    general.AddInput({1, 1, 1, 2});
    general.AddOutput();
    ASSERT_EQ(general.Init(), KRN_OK);
    std::unique_ptr<AbstractLayerAcc> orphan(GetDevice(DEVICE_ARM)->CreateLayerAcc(LAYER_DIV));
    auto general_param = BroadcastParam();
    const std::vector<Blob*> operands = {general.input(0), general.input(1)};
    // Init accepts the null context, since scratch is only requested once Forward runs. The
    // failure therefore appears in the next call.
    ASSERT_EQ(orphan->Init(nullptr, general_param.get(), nullptr, operands, {general.output(0)}), KRN_OK);
    testing::internal::CaptureStderr();
    status = orphan->Forward(operands, {general.output(0)});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(status.message(), "arm workspace allocation failed");

    // An operand wider than the output, and an output of rank 7.
    struct Case {
        DimsVector in0, in1, out;
        const char* message;
    };
    // In the first case 8 channels do not fit an output of 3. In the second the operand has rank 5
    // against an output of rank 4, and is refused although its extra dimension is 1. In the third
    // the shapes agree and only the rank of 7 is too high.
    const Case cases[] = {
        {{1, 8, 1, 1}, {1, 3, 1, 1}, {1, 3, 1, 1}, "Error: Binary layer's operand does not broadcast to the output"},
        {{1, 3, 1, 1, 1}, {1, 3, 1, 1}, {1, 3, 1, 1}, "Error: Binary layer's operand does not broadcast to the output"},
        {{1, 2, 1, 1, 1, 1, 2}, {1, 2, 1, 1, 1, 1, 2}, {1, 2, 1, 1, 1, 1, 2},
         "Error: Binary layer's rank above 6 not supported"},
    };
    for (const Case& c : cases) {
        ArmLayerHarness h(LAYER_ADD, BroadcastParam());
        h.AddInput(c.in0, DATA_TYPE_FLOAT, {}, "", DATA_FORMAT_NC4HW4);
        h.AddInput(c.in1, DATA_TYPE_FLOAT, {}, "", DATA_FORMAT_NC4HW4);
        h.AddOutput();
        // The harness is not initialized here, so nothing infers the output shape. Writing it by
        // hand allows combinations that shape inference would not produce.
        h.output(0)->GetBlobDesc().dims = c.out;
        h.output(0)->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
        std::unique_ptr<AbstractLayerAcc> add(GetDevice(DEVICE_ARM)->CreateLayerAcc(LAYER_ADD));
        auto param = BroadcastParam();
        testing::internal::CaptureStderr();
        // Unlike the missing context above, these shapes are already refused by Init, so Forward
        // is not called.
        status = add->Init(context.get(), param.get(), nullptr, {h.input(0), h.input(1)}, {h.output(0)});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

}  // namespace
}  // namespace krni
