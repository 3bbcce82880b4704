/*
 * These tests cover elementwise layers whose two operands may differ in shape, or where one
 * operand is a constant held by the resource. BroadcastRun adds the inputs and the output while it
 * is constructed, so a test only has to call Init and then RunOne to get the dispatch. The
 * operands are bound at indices 0 and 1, the output at 2 and a record of 22 words at 3, and most
 * checks read that record. Where the words alone can't prove the result, the same layer is also
 * compared with the naive CPU device. Refusals are taken from Init, or from the acceleration
 * called directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::MetalLayerHarness;

// The index says which operand place a constant takes: 0 for the first, 1 for the second. It
// matters only with a constant; for two inputs the record holds -1 in its place, even though the
// default here is 1.
std::shared_ptr<MultidirBroadcastLayerParam> BroadcastParam(int weight_input_index = 1) {
    auto param = std::make_shared<MultidirBroadcastLayerParam>();
    param->weight_input_index = weight_input_index;
    return param;
}

// A float constant of the dims, stored with them or (bare) without.
std::shared_ptr<EltwiseLayerResource> BroadcastConstant(const DimsVector& dims, bool bare = false) {
    const int count = DimsVectorUtils::Count(dims);
    auto resource = std::make_shared<EltwiseLayerResource>();
    // Without dims the buffer carries only its length, 32 bytes for eight floats, and the layer
    // has to work out the shape from the count.
    resource->constant = bare ? RawBuffer(count * 4) : RawBuffer(count * 4, dims);
    // Values from 0.5 to 2.0 keep the constant away from zero, since the division test also uses
    // it as a divisor.
    const std::vector<float> values = nimbo_test::RandomFloats(static_cast<size_t>(count), 11, 0.5f, 2.0f);
    std::memcpy(resource->constant.data<char>(), values.data(), values.size() * sizeof(float));
    return resource;
}

// The binding's buffer when it is the blob's.
bool BroadcastBoundTo(const mtl_standin::Dispatch& dispatch, NSUInteger index, Blob* blob) {
    return dispatch.buffers.at(index).buffer == mtl_standin::Bridge<MTLBuffer>(blob->GetHandle().base);
}

// Operand order follows the order of the dims list. Construction stops short of Init, so a test
// can still expect Init to fail.
struct BroadcastRun : nimbo_test::MetalDispatchProbe {
    BroadcastRun(LayerType type, std::shared_ptr<LayerParam> param, std::shared_ptr<LayerResource> resource,
                 const std::vector<DimsVector>& inputs)
        : MetalDispatchProbe(type, std::move(param), std::move(resource)) {
        uint32_t seed = 1;
        for (const DimsVector& dims : inputs) {
            harness.AddInput(dims, DATA_TYPE_FLOAT,
                             nimbo_test::RandomFloats(static_cast<size_t>(DimsVectorUtils::Count(dims)), seed++));
        }
        harness.AddOutput();
    }
    // The one dispatch of a Forward.
    mtl_standin::Dispatch RunOne() {
        std::vector<mtl_standin::Dispatch> dispatches = Run();
        // ASSERT_EQ can't be used in a function that returns a value. When nothing was dispatched
        // the caller therefore gets an empty Dispatch, and its first lookup of a binding throws.
        EXPECT_EQ(dispatches.size(), 1u);
        return dispatches.empty() ? mtl_standin::Dispatch() : dispatches[0];
    }
};

TEST(MetalBroadcastTest, EqualShapesRunTheNormalKernel) {
    BroadcastRun run(LAYER_MUL, BroadcastParam(), nullptr, {{1, 5, 3, 4}, {1, 5, 3, 4}});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch d = run.RunOne();
    EXPECT_EQ(d.kernel, "mul_normal");
    // Words 0 to 7 are width, height, area and slices of input and output. Words 8 and 9 are the
    // operands' broadcast types, 0 for no broadcast, then come batch 1 and -1 for no constant.
    // Words 12 and 13 count the values per channel, 4 * 3 = 12. The last eight are each operand's
    // dims after the batch, filled with 1 up to four: 5, 3, 4, 1.
    EXPECT_EQ(d.buffers.at(3).Words(), (std::vector<int32_t>{4, 3, 12, 2, 4, 3, 12, 2, 0, 0, 1, -1, 12, 12, 5, 3,
                                                             4, 1, 5, 3, 4, 1}));
    EXPECT_TRUE(BroadcastBoundTo(d, 0, run.harness.input(0)));
    EXPECT_TRUE(BroadcastBoundTo(d, 1, run.harness.input(1)));
    EXPECT_TRUE(BroadcastBoundTo(d, 2, run.harness.output(0)));
    const MTLSize grid = nimbo_test::DispatchGrid(d);
    // The area 12 is the width, the two slices of five channels the height, and the single image
    // the depth.
    EXPECT_EQ(grid.width, 12u);
    EXPECT_EQ(grid.height, 2u);
    EXPECT_EQ(grid.depth, 1u);
}

TEST(MetalBroadcastTest, AChannelConstantIsPackedWithTheOutputsRank) {
    struct Case {
        const char* name;
        DimsVector stored;
        bool bare;
        int weight_input_index;
    };
    // Four ways to give eight values for eight channels. All must end in the same packed form, and
    // the last row moves it to the first operand's place.
    const Case cases[] = {
        {"stored (1, 8, 1, 1)", {1, 8, 1, 1}, false, 1},
        // Words 18-20 read the packed (1, 8, 1, 1), not the stored (8, 1, 1).
        {"stored (8, 1, 1)", {8, 1, 1}, false, 1},
        {"eight values without dims", {8}, true, 1},
        {"constant first", {1, 8, 1, 1}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BroadcastRun run(LAYER_DIV, BroadcastParam(c.weight_input_index), BroadcastConstant(c.stored, c.bare),
                         {{1, 8, 4, 4}});
        ASSERT_EQ(run.harness.Init(), KRN_OK);
        const mtl_standin::Dispatch d = run.RunOne();
        EXPECT_EQ(d.kernel, "div_broadcast");
        const std::vector<int32_t> words = d.buffers.at(3).Words();
        ASSERT_EQ(words.size(), 22u);
        // The operand number 0 or 1 picks the words below: the constant's are found by adding it,
        // the input's by adding 1 minus it.
        const int constant = c.weight_input_index == 0 ? 0 : 1;
        EXPECT_EQ(words[11], c.weight_input_index);
        // The constant has 1 * 1 value per channel, while the input, checked below, has 4 * 4 =
        // 16.
        EXPECT_EQ(words[12 + constant], 1);
        // Each operand has four dims words starting at 14, so a constant in second place is read
        // from words 18 to 20 and one in first place from 14 to 16.
        EXPECT_EQ(std::vector<int32_t>(words.begin() + 14 + constant * 4, words.begin() + 17 + constant * 4),
                  (std::vector<int32_t>{8, 1, 1}));
        EXPECT_EQ(words[12 + 1 - constant], 16);
        EXPECT_EQ(words[8 + constant], 2);  // one value per channel
        EXPECT_EQ(words[8 + 1 - constant], 0);
        // Two slices of one position: eight halves, bound in the constant's place.
        const mtl_standin::Binding& packed = d.buffers.at(static_cast<NSUInteger>(constant));
        EXPECT_EQ(packed.Data().size(), 16u);
        // Division depends on the order: a constant in first place gives constant / input. Both
        // places are therefore checked, one for not being the input's buffer and the other for
        // being it.
        EXPECT_FALSE(BroadcastBoundTo(d, static_cast<NSUInteger>(constant), run.harness.input(0)));
        EXPECT_TRUE(BroadcastBoundTo(d, static_cast<NSUInteger>(1 - constant), run.harness.input(0)));
    }
}

// A constant of the output's dims with a batch of its own is packed image
// by image: the kernel reads each item's own.
TEST(MetalBroadcastTest, AConstantOfABatchOfItsOwnAgreesWithTheCpuDevice) {
    // Six channels fill one slice and half of another, and the second image must start on a new
    // slice. Packed straight through, its first channel would land in the third lane of the first
    // image's second slice, and every later channel would be shifted too.
    nimbo_test::ExpectDeviceMatchesNaive(
        DEVICE_METAL, LAYER_ADD, BroadcastParam(),
        [](nimbo_test::LayerHarness& h) {
            // The fixed seed makes each call of this setup feed the same 72 = 2 * 6 * 2 * 3
            // values.
            h.AddInput({2, 6, 2, 3}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(72, 5));
            h.AddOutput();
        },
        BroadcastConstant({2, 6, 2, 3}));
}

TEST(MetalBroadcastTest, FiveDimChannelRowsTakeTypeNine) {
    auto param = BroadcastParam();
    BroadcastRun run(LAYER_MUL, param, nullptr, {{2, 8, 3, 4, 5}, {2, 8, 1, 1, 5}});
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch d = run.RunOne();
    EXPECT_EQ(d.kernel, "mul_broadcast");
    const std::vector<int32_t> words = d.buffers.at(3).Words();
    ASSERT_EQ(words.size(), 22u);
    // The last two of the five dims are folded into one width, 4 * 5 = 20, which leaves 3 as the
    // height.
    EXPECT_EQ(words[0], 20);
    EXPECT_EQ(words[4], 20);
    EXPECT_EQ(words[1], 3);
    EXPECT_EQ(words[8], 0);
    // The second operand keeps batch, channels and the last dim but has 1 for the two between.
    // That is type 9 in its type word, while the full-sized first operand stays at 0.
    EXPECT_EQ(words[9], 9);
    // With five dims the fourth dims word of each operand is in use and holds the last dim, 5.
    // Word 13 then counts 1 * 1 * 5 = 5 values per channel for the second operand.
    EXPECT_EQ(words[17], 5);
    EXPECT_EQ(words[21], 5);
    EXPECT_EQ(words[13], 5);
    // The layer's own record keeps the type its shape inference gave.
    EXPECT_NE(dynamic_cast<MultidirBroadcastLayerParam*>(run.harness.layer()->GetAccParam())->input1_broadcast_type,
              9);
    // The record can't show that the kernel repeats each row of five over all 3 * 4 rows, so the
    // values are compared as well: 960 in the first input and 80 in the second.
    nimbo_test::ExpectDeviceMatchesNaive(DEVICE_METAL, LAYER_MUL, param, [](nimbo_test::LayerHarness& h) {
        h.AddInput({2, 8, 3, 4, 5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(960, 3, -2.0f, 2.0f));
        h.AddInput({2, 8, 1, 1, 5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(80, 4, -2.0f, 2.0f));
        h.AddOutput();
    });
}

// An input of fewer dims keeps its own: its writer and its other readers go
// by them. The kernels read it as widened to the output's rank, which holds
// its values in the same places only while both keep one channel.
TEST(MetalBroadcastTest, InputsOfLowerRankKeepTheirDims) {
    // Widened to (1, 1, 1, 5), the row of five still has one channel, so its values stay where
    // they are and Init accepts it.
    BroadcastRun row(LAYER_MINIMUM, BroadcastParam(), nullptr, {{5}, {2, 3, 4, 5}});
    ASSERT_EQ(row.harness.Init(), KRN_OK);
    EXPECT_EQ(row.harness.input(0)->GetBlobDesc().dims, (DimsVector{5}));
    nimbo_test::ExpectDeviceMatchesNaive(
        DEVICE_METAL, LAYER_MINIMUM, BroadcastParam(), [](nimbo_test::LayerHarness& h) {
            h.AddInput({5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(5, 1));
            h.AddInput({2, 3, 4, 5}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(120, 2));
            h.AddOutput();
        });

    // By its own dims this blob has 4 channels, but widened to (1, 3, 4, 5) it would have 3. Its
    // values would then be looked for in the wrong lanes, so Init must refuse it.
    BroadcastRun planes(LAYER_MINIMUM, BroadcastParam(), nullptr, {{3, 4, 5}, {2, 3, 4, 5}});
    testing::internal::CaptureStderr();
    const Status status = planes.harness.Init();
    // The captured text is dropped: the error is expected, and the status message carries what is
    // checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_NE(status.message().find("reads an operand of dims [3, 4, 5] against an output of 4 dims"),
              std::string::npos)
        << status.description();
    // A refusal must not leave the widened dims behind in the blob.
    EXPECT_EQ(planes.harness.input(0)->GetBlobDesc().dims, (DimsVector{3, 4, 5}));
}

TEST(MetalBroadcastTest, RefusedOperands) {
    // One input without a constant: refused when it is made, not at every Forward.
    MetalLayerHarness single(LAYER_MUL, BroadcastParam());
    single.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
    single.AddOutput();
    testing::internal::CaptureStderr();
    Status status = single.Init();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalMultidirBroadcastLayerAcc invalid inputs count");
    EXPECT_NE(log.find("Error: MetalMultidirBroadcastLayerAcc invalid inputs count"), std::string::npos) << log;

    // No parameter: the acceleration alone (the layer needs it for its shape).
    MetalLayerHarness blobs(LAYER_MUL);
    Blob* a = blobs.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
    Blob* b = blobs.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
    Blob* out = blobs.AddOutput();
    // The harness only supplies blobs here. No layer runs its shape step, so the output's dims
    // have to be set by hand.
    out->GetBlobDesc().dims = {1, 4, 2, 2};
    // This parameter exists but is of the base type, and the acceleration reports it as nil.
    LayerParam bare;
    status = nimbo_test::RunAcc(LAYER_MUL, &bare, nullptr, {a, b}, {out}, DEVICE_METAL);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: layer param is nil");
}

}  // namespace
}  // namespace krni
