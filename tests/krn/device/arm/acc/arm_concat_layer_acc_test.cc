/*
 * Runs the ARM device's concatenation on small packed and plain blobs and checks values, pad lanes
 * and refusals. A test either fills an ArmLayerHarness (inputs, then the output, Init, Forward,
 * read back) or hands ready-made blobs to RunAcc where it needs combinations that do not fit
 * together. ExpectArmMatchesNaive takes a callback that describes the same network for the ARM and
 * the CPU harness, so the callback must add equal shapes and values whenever it is called.
 */
#include "krn/device/arm/acc/arm_concat_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// The name is part of the texts RefusedCalls expects ("layer join joins half and half"), so
// changing it here breaks those comparisons.
std::shared_ptr<ConcatLayerParam> ConcatAxis(int axis) {
    auto p = std::make_shared<ConcatLayerParam>();
    p->axis = axis;
    p->name = "join";
    return p;
}

// A blob of the ARM device in the format, sized by the device, values in NCHW order.
Blob* ConcatArmBlob(nimbo_test::BlobFactory& blobs, const DimsVector& dims, DataFormat format,
                    const std::vector<float>& values = {}) {
    Blob* blob = blobs.Make(dims);
    // Device type and format go into the descriptor before ArmBlobBytes is given the blob, because
    // a packed layout rounds channels up to four lanes: {1, 3, 1, 1} takes 4 floats, not 3. The
    // memory must exist before FillArmBlob writes to it.
    blob->GetBlobDesc().device_type = DEVICE_ARM;
    blob->GetBlobDesc().data_format = format;
    blobs.Allocate(blob, nimbo_test::ArmBlobBytes(blob));
    nimbo_test::FillArmBlob(blob, values);
    return blob;
}

// Both halves put stray numbers into the inputs' pad lanes and expect zeros in the output's. They
// differ in where the second input lands: at channel 4, a block boundary, in the first half, and
// at channel 3, inside a block, in the second.
TEST(ArmConcatTest, PackedChannelsCopyBlocksOrRepack) {
    // 4 + 3 channels: whole blocks are copied, but the last input's pad lane
    // does not come along.
    ArmLayerHarness aligned(LAYER_CONCAT, ConcatAxis(1));
    aligned.AddInput({1, 4, 1, 2}, DATA_TYPE_FLOAT, {0, 1, 2, 3, 4, 5, 6, 7});
    Blob* second = aligned.AddInput({1, 3, 1, 2}, DATA_TYPE_FLOAT, {10, 11, 12, 13, 14, 15});
    BlobData<float>(second)[3] = 99.0f;  // pixel 0, lane 3
    aligned.AddOutput();
    ASSERT_EQ(aligned.Init(), KRN_OK);
    ASSERT_EQ(aligned.Forward(), KRN_OK);
    EXPECT_EQ(aligned.OutputValues(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}));
    // The first input fills one block of 2 pixels by 4 lanes, so the second block starts at float
    // 8 and its pixel 0, lane 3 is float 11. OutputValues gave just the 14 channel values, so a
    // pad lane has to be read from the raw memory.
    EXPECT_EQ(BlobData<float>(aligned.output(0))[8 + 3], 0.0f);

    // 3 + 2 channels: unpacked and packed again, so pad lanes come out 0.
    ArmLayerHarness unaligned(LAYER_CONCAT, ConcatAxis(1));
    Blob* a = unaligned.AddInput({1, 3, 1, 1}, DATA_TYPE_FLOAT, {1, 2, 3});
    Blob* b = unaligned.AddInput({1, 2, 1, 1}, DATA_TYPE_FLOAT, {4, 5});
    BlobData<float>(a)[3] = 9.0f;
    // Two channels leave lanes 2 and 3 as padding. If blocks were copied whole here, the 9 in lane
    // 3 of the first input would sit where output channel 3, the value 4, belongs.
    BlobData<float>(b)[2] = BlobData<float>(b)[3] = 9.0f;
    unaligned.AddOutput();
    ASSERT_EQ(unaligned.Init(), KRN_OK);
    ASSERT_EQ(unaligned.Forward(), KRN_OK);
    // Five channels at one pixel take two blocks, 8 floats: 1 2 3 4, then 5 and three pad lanes.
    const float* out = BlobData<float>(unaligned.output(0));
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{1, 2, 3, 4, 5, 0, 0, 0}));
}

// The rows share these blobs, so the axis decides whether the extents fit: two inputs of {1, 4, 2,
// 2} give 8 channels along axis 1, as packed_out has, but height 4 against its 2 along axis 2. The
// rows refused for a type or a format use axis 1 with fitting extents, so nothing else can be the
// cause.
TEST(ArmConcatTest, RefusedCalls) {
    nimbo_test::BlobFactory blobs;
    Blob* packed = ConcatArmBlob(blobs, {1, 4, 2, 2}, DATA_FORMAT_NC4HW4);
    Blob* packed_out = ConcatArmBlob(blobs, {1, 8, 2, 2}, DATA_FORMAT_NC4HW4);
    Blob* plain = ConcatArmBlob(blobs, {1, 4, 2, 2}, DATA_FORMAT_NCHW);
    Blob* plain_out = ConcatArmBlob(blobs, {1, 8, 2, 2}, DATA_FORMAT_NCHW);
    Blob* half = blobs.Make({1, 4, 2, 2}, DATA_TYPE_HALF);
    half->GetBlobDesc().data_format = DATA_FORMAT_NC8HW8;
    // Empty dims make a scalar. OneScalarIsACopy shows axis 0 with one input accepted, and each
    // scalar row below changes one thing about that call: the axis, the output's dims or the
    // number of inputs.
    Blob* scalar = ConcatArmBlob(blobs, {}, DATA_FORMAT_NC4HW4);
    Blob* scalar_out = ConcatArmBlob(blobs, {}, DATA_FORMAT_NC4HW4);
    const struct {
        int axis;
        std::vector<Blob*> inputs;
        Blob* output;
        int code;
        const char* message;
    } cases[] = {
        {1, {}, packed_out, KRNERR_LAYER_ERR, "Concat layer has no input"},
        // One input is a copy: its extent must be the output's.
        {1, {packed}, packed_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
        {4, {plain, plain}, plain_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
        {5, {packed, packed}, packed_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
        {-1, {packed, packed}, packed_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
        // Extents that do not add up to the output's.
        {2, {packed, packed}, packed_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
        // Types are refused when the acceleration is made (Init), the one
        // type test.
        {1, {half, half}, packed_out, KRNERR_LAYER_ERR,
         "ARM Concat: layer join joins half and half, which no packed kernel does"},
        {1, {packed, half}, packed_out, KRNERR_LAYER_ERR,
         "ARM Concat: layer join joins float and half, which no packed kernel does"},
        {1, {plain, packed}, packed_out, KRNERR_LAYER_ERR, "Unsupported data format in concat"},
        // A scalar is copied along the axes of a one-element list, into a
        // scalar.
        {1, {scalar}, scalar_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
        {0, {scalar}, ConcatArmBlob(blobs, {1}, DATA_FORMAT_NC4HW4), KRNERR_PARAM_ERR, "Concat layer param invalid"},
        {0, {scalar, scalar}, scalar_out, KRNERR_PARAM_ERR, "Concat layer param invalid"},
    };
    for (const auto& c : cases) {
        // The shared pointer from ConcatAxis lives until the end of this full expression, which
        // keeps the raw pointer valid during RunAcc. Storing the result of get() in a variable
        // first would leave it dangling.
        const Status status =
            nimbo_test::RunAcc(LAYER_CONCAT, ConcatAxis(c.axis).get(), nullptr, c.inputs, {c.output}, DEVICE_ARM);
        // The code alone does not tell the refusals apart: KRNERR_LAYER_ERR stands for no input,
        // for a type and for a format. The message shows which check stopped the call.
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    // The blobs fit along axis 1, so the absent parameter record is the only reason to refuse.
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_CONCAT, nullptr, nullptr, {packed, packed}, {packed_out}, DEVICE_ARM).message(),
              "Error: param is nil");
}

// Each channel into the output's scale of the channel it lands in, for one
// input (a copy) or two, against hand values and the CPU device.
TEST(ArmConcatTest, Int8RequantisesChannelByChannel) {
    // input_scales has one list per input, so its length also sets the number of inputs. A list
    // holds one scale for the whole tensor or one per channel, and out_scales counts its channels
    // over the joined output. The values in want are stored int8 numbers, not real ones.
    struct Case {
        const char* what;
        std::vector<std::vector<float>> input_scales;
        std::vector<float> out_scales;
        std::vector<float> want;
    };
    // A stored value q becomes q * input scale / output scale, rounded. In the first case the
    // second input's 3 gives 3 * 0.25 / 0.5 = 1.5, stored as 2. In the second case output channel
    // 3 is the second input's channel 1 and gives -3 * 0.5 / 0.25 = -6; with the output scale of
    // channel 1 it would be -3.
    const Case cases[] = {
        {"per-channel and per-tensor inputs", {{0.5f, 0.5f}, {0.25f}}, {0.5f}, {3, -3, 2, -2}},
        {"per-channel inputs into per-channel scales", {{0.5f, 1.0f}, {0.25f, 0.5f}}, {1.0f, 0.5f, 0.5f, 0.25f},
         {2, -6, 2, -6}},
        {"a copy, per-tensor into per-channel", {{0.5f}}, {0.5f, 0.25f}, {3, -6}},
        {"a copy, per-channel into per-tensor", {{0.5f, 0.25f}}, {0.5f}, {3, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the base harness, so one description serves both the run against hand values and
        // the comparison with the CPU device.
        const auto build = [&](LayerHarness& h) {
            for (const std::vector<float>& scales : c.input_scales) {
                h.AddInt8Input({1, 2, 1, 1}, {3, -3}, scales);
            }
            // The output brings its own scales, the target of the requantisation, so it is made
            // with MakeInt8 and not by a plain AddOutput().
            h.AddOutput(h.blobs.MakeInt8({}, {}, c.out_scales, {0}, "joined"));
        };
        ArmLayerHarness h(LAYER_CONCAT, ConcatAxis(1));
        build(h);
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(h.OutputValues(), c.want);
        nimbo_test::ExpectArmMatchesNaive(LAYER_CONCAT, ConcatAxis(1), build);
    }
}

// Every axis, one input (a copy) or three, float and bfloat16 packed and
// plain, against the CPU device; and blobs of one dim, packed (a batch of one
// channel each) and plain.
TEST(ArmConcatTest, MatchesTheCpuDevice) {
    // Axis 1 joins 3, 5 and 8 channels to 16, with the second input starting inside a block. The
    // other axes use the middle shape and lengthen the joined dim by the input's index: on axis 2
    // the heights 2, 3 and 4 join to 9.
    const std::vector<DimsVector> shapes = {{1, 3, 2, 3}, {1, 5, 2, 3}, {1, 8, 2, 3}};
    for (size_t inputs : {1, 3}) {
        for (int axis = 0; axis < 4; ++axis) {
            for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16, DATA_TYPE_INT8}) {
                for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
                    // The int8 branch below passes no format on, so a plain pass would repeat the
                    // packed one.
                    if (type == DATA_TYPE_INT8 && format == DATA_FORMAT_NCHW) continue;
                    SCOPED_TRACE(testing::Message()
                                 << inputs << " inputs, axis " << axis << " type " << type << " format " << format);
                    nimbo_test::ExpectArmMatchesNaive(LAYER_CONCAT, ConcatAxis(axis), [&](LayerHarness& h) {
                        // Null when the harness is not the ARM one; the inputs are then added
                        // without a format argument.
                        auto* arm = dynamic_cast<ArmLayerHarness*>(&h);
                        for (size_t k = 0; k < inputs; ++k) {
                            // Inputs differ only along the axis.
                            DimsVector dims = shapes[axis == 1 ? k : 1];
                            if (axis != 1) dims[axis] += static_cast<int>(k);
                            const size_t count = dims[0] * dims[1] * dims[2] * dims[3];
                            // The seed depends on k alone: both devices get the same numbers,
                            // while the inputs of one run differ, so swapped inputs would be
                            // noticed.
                            std::vector<float> values = nimbo_test::RandomFloats(count, 11 + k, -3.0f, 3.0f);
                            if (type == DATA_TYPE_INT8) {
                                // The range -3 to 3 becomes at most 120 in magnitude, cut to whole
                                // numbers, so the conversion to int8_t below cannot overflow.
                                for (float& v : values) v = static_cast<float>(static_cast<int>(v * 40));
                                h.AddInt8Input(dims, std::vector<int8_t>(values.begin(), values.end()), {1.0f});
                            } else if (arm) {
                                arm->AddInput(dims, type, values, "", format);
                            } else {
                                h.AddInput(dims, type, values);
                            }
                        }
                        if (type == DATA_TYPE_INT8) {
                            // Input and output scales are both 1, so values keep their numbers and
                            // this pass checks where they land; Int8RequantisesChannelByChannel
                            // covers the scaling.
                            h.AddOutput(h.blobs.MakeInt8({}, {}, {1.0f}, {0}, "joined"));
                        } else if (Blob* out = h.AddOutput("", type); arm && format == DATA_FORMAT_NCHW) {
                            // The initialiser of the if adds the output on both devices, whatever
                            // the condition says. In a packed pass the format AddOutput gave it
                            // stays.
                            out->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
                        }
                    });
                }
            }
        }
        for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
            SCOPED_TRACE(testing::Message() << inputs << " inputs of one dim, format " << format);
            nimbo_test::ExpectArmMatchesNaive(LAYER_CONCAT, ConcatAxis(0), [&](LayerHarness& h) {
                auto* arm = dynamic_cast<ArmLayerHarness*>(&h);
                for (size_t k = 0; k < inputs; ++k) {
                    // Lengths 5, 6 and 7 join to 18 values along axis 0, the one axis these blobs
                    // have.
                    const std::vector<float> values = nimbo_test::RandomFloats(5 + k, 21 + k, -3.0f, 3.0f);
                    if (arm) {
                        arm->AddInput({5 + static_cast<int>(k)}, DATA_TYPE_FLOAT, values, "", format);
                    } else {
                        h.AddInput({5 + static_cast<int>(k)}, DATA_TYPE_FLOAT, values);
                    }
                }
                if (Blob* out = h.AddOutput(); arm) {
                    out->GetBlobDesc().data_format = format;
                }
            });
        }
    }
}

// One input of no dims (a reduction to a scalar) is a copy of the blob as
// the device lays it out, in every type and format the device keeps it in;
// int8 is requantised into the output's scale.
TEST(ArmConcatTest, OneScalarIsACopy) {
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16, DATA_TYPE_INT8}) {
        for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " format " << format);
            nimbo_test::ExpectArmMatchesNaive(LAYER_CONCAT, ConcatAxis(0), [&](LayerHarness& h) {
                auto* arm = dynamic_cast<ArmLayerHarness*>(&h);
                if (type == DATA_TYPE_INT8) {
                    // -37 * 0.5 / 0.25 = -74, a whole number within int8, so neither rounding nor
                    // saturation plays a part.
                    h.AddInt8Input({}, {-37}, {0.5f});
                    h.AddOutput(h.blobs.MakeInt8({}, {}, {0.25f}, {0}, "copy"));
                    return;
                }
                if (arm) {
                    // -2.75 needs few mantissa bits and is exact in bfloat16 too, so the copy can
                    // be compared without a rounding step.
                    arm->AddInput({}, type, {-2.75f}, "", format);
                } else {
                    h.AddInput({}, type, {-2.75f});
                }
                if (Blob* out = h.AddOutput("", type); arm) {
                    out->GetBlobDesc().data_format = format;
                }
            });
        }
    }
    // The packed scalar's pad lanes come out 0.
    ArmLayerHarness h(LAYER_CONCAT, ConcatAxis(0));
    Blob* scalar = h.AddInput({}, DATA_TYPE_FLOAT, {3.5f}, "", DATA_FORMAT_NC4HW4);
    // A packed scalar takes one block of four floats with its value in lane 0, so lane 2 is
    // padding.
    BlobData<float>(scalar)[2] = 9.0f;
    h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const float* out = BlobData<float>(h.output(0));
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{3.5f, 0, 0, 0}));
}

}  // namespace
}  // namespace krni
