/*
 * Checks the Metal layer that switches blobs between the NCHW and NC4HW4 layouts. ReformatRun ties
 * a layer record to one input and one output whose descriptors carry the matching formats, and
 * each test then calls Init and, where Init succeeds, Forward. The tests cover refused format
 * pairs and a wrong parameter type, the kernel, record and grid of a recorded dispatch, and the
 * values and padding that come out of real conversions in both directions.
 */
#include "krn/device/metal/acc/metal_reformat_layer_acc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/half.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;

// Both types are HALF for every run, even those on INT32 blobs. The kernels expected below follow
// the type of the blobs, not these two fields.
std::shared_ptr<ReformatLayerParam> ReformatOf(DataFormat from, DataFormat to) {
    auto param = std::make_shared<ReformatLayerParam>();
    param->src_fmt = from;
    param->dst_fmt = to;
    param->src_type = DATA_TYPE_HALF;
    param->dst_type = DATA_TYPE_HALF;
    return param;
}

// A reformat harness from `from` to `to` over one input of the type.
struct ReformatRun {
    ReformatRun(DataFormat from, DataFormat to, const DimsVector& dims, DataType type,
                const std::vector<float>& values = {})
        : harness(LAYER_REFORMAT, ReformatOf(from, to)) {
        harness.AddInput(dims, type, values, "", from);
        // The format has to be on the output's descriptor as well as in the layer record, and
        // before Init, since AddOutput is told only the name and the type.
        harness.AddOutput("", type)->GetBlobDesc().data_format = to;
    }
    MetalLayerHarness harness;
};

TEST(MetalReformatTest, OnlyTheTwoLayoutSwitchesAreAccepted) {
    // Equal source and destination formats leave nothing to convert, and Init must refuse them
    // instead of copying.
    for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
        ReformatRun run(format, format, {1, 3, 2, 2}, DATA_TYPE_FLOAT);
        // gtest allows one stderr capture at a time, so each CaptureStderr is closed by its
        // GetCapturedStderr before the next one starts.
        testing::internal::CaptureStderr();
        const Status status = run.harness.Init();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "MetalReformatLayerAcc::Init unsupport reformat type");
        const std::string line = "MetalReformatLayerAcc::Init Error: src_fmt: " + std::to_string(format) +
                                 ", dst_fmt: " + std::to_string(format) + ", src_type: 1, dst_type: 1";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    // Without its record (a bare LayerParam; the layer would refuse first).
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_METAL)->CreateLayerAcc(LAYER_REFORMAT));
    std::unique_ptr<Context> context(GetDevice(DEVICE_METAL)->CreateContext(0));
    BlobDesc desc;
    desc.device_type = DEVICE_METAL;
    desc.data_format = DATA_FORMAT_NC4HW4;
    desc.dims = {1, 3, 2, 2};
    Blob input(desc), output(desc);
    LayerParam bare;
    testing::internal::CaptureStderr();
    const Status status = acc->Init(context.get(), &bare, nullptr, {&input}, {&output});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: param is nil");
}

TEST(MetalReformatTest, KernelRecordAndGridFollowTheOutput) {
    struct Case {
        DataFormat from;
        DataType type;
        DimsVector dims;
        const char* kernel;
        // All values describe the output. Dims beyond the height fold into the width, so [2, 3, 2,
        // 4, 5] gives width 4 * 5 = 20, height 2 and size 40.
        std::vector<int32_t> shape;  // width, height, size, channel, slice, batch
        // Size by slices by batch, in both directions: five channels need 2 slices, so [1, 5, 3,
        // 4] runs 12 x 2 x 1.
        MTLSize grid;
    };
    const Case cases[] = {
        {DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, {1, 5, 3, 4}, "nchw_buffer_nc4hw4_buffer", {4, 3, 12, 5, 2, 1},
         MTLSizeMake(12, 2, 1)},
        {DATA_FORMAT_NC4HW4, DATA_TYPE_HALF, {2, 3, 2, 4, 5}, "nc4hw4_buffer_nchw_buffer", {20, 2, 40, 3, 1, 2},
         MTLSizeMake(40, 1, 2)},
        {DATA_FORMAT_NCHW, DATA_TYPE_INT32, {1, 4, 2, 2}, "nchw_buffer_nc4hw4_buffer_int32", {2, 2, 4, 4, 1, 1},
         MTLSizeMake(4, 1, 1)},
        {DATA_FORMAT_NC4HW4, DATA_TYPE_INT32, {1, 6, 1, 3}, "nc4hw4_buffer_nchw_buffer_int32", {3, 1, 3, 6, 2, 1},
         MTLSizeMake(3, 2, 1)},
    };
    for (const Case& c : cases) {
        mtl_standin::ScopedSettings settings;
        // Groups of one thread let the grid be compared position by position.
        settings.SetThreadExecutionWidth(1);
        const DataFormat to = c.from == DATA_FORMAT_NCHW ? DATA_FORMAT_NC4HW4 : DATA_FORMAT_NCHW;
        ReformatRun run(c.from, to, c.dims, c.type);
        // A float input stays float (the harness would store halves).
        run.harness.input(0)->GetBlobDesc().data_type = c.type;
        ASSERT_EQ(run.harness.Init(), KRN_OK) << c.kernel;
        EXPECT_EQ(run.harness.output(0)->GetBlobDesc().data_type, c.type) << c.kernel;
        // Started after Init, so that only the dispatches of Forward are counted.
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(run.harness.Forward(), KRN_OK) << c.kernel;
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        const mtl_standin::Dispatch d = recorder.dispatches()[0];
        EXPECT_EQ(d.kernel, c.kernel);
        std::vector<int32_t> words = c.shape;
        // The record holds floats here but Words() returns integers, so each float is compared by
        // its bits: 1.0f becomes 0x3f800000. With the six shape words and the closing zero the
        // record has 15 words.
        for (float lane : {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
            int32_t word;
            std::memcpy(&word, &lane, sizeof(word));
            words.push_back(word);
        }
        words.push_back(0);
        EXPECT_EQ(d.buffers.at(2).Words(), words) << c.kernel;
        const MTLSize grid = DispatchGrid(d);
        EXPECT_EQ(grid.width, c.grid.width) << c.kernel;
        EXPECT_EQ(grid.height, c.grid.height) << c.kernel;
        EXPECT_EQ(grid.depth, c.grid.depth) << c.kernel;
    }
}

TEST(MetalReformatTest, BothDirectionsReturnTheValuesExactly) {
    for (DataType type : {DATA_TYPE_HALF, DATA_TYPE_INT32}) {
        // Five channels leave the second slice with one used lane and three pad lanes, which is
        // what the padding check below needs. The 210 values are 2 * 5 * 3 * 7.
        const DimsVector dims = {2, 5, 3, 7};
        std::vector<float> values = nimbo_test::RandomFloats(210, 31, -100.0f, 100.0f);
        for (float& v : values) {
            // Values are first rounded to what the type can hold, so that the comparisons can ask
            // for equality. INT32 truncates towards zero, -12.7 to -12; the others go to the
            // nearest half and back.
            v = type == DATA_TYPE_INT32 ? static_cast<float>(static_cast<int>(v))
                                        : half_float::half::HalfBitsToFloat(half_float::half::FloatToHalfBitsNearestEven(v));
        }
        ReformatRun pack(DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4, dims, type, values);
        ASSERT_EQ(pack.harness.Init(), KRN_OK);
        // Pad lanes come out zero whatever the buffer held.
        Blob* packed = pack.harness.output(0);
        std::shared_ptr<MTLBuffer> buffer = mtl_standin::Bridge<MTLBuffer>(packed->GetHandle().base);
        // A non-zero fill before Forward makes a pad lane the kernel failed to write show up as
        // 0x5a instead of passing by luck.
        std::memset(buffer->contents(), 0x5a, buffer->length());
        ASSERT_EQ(pack.harness.Forward(), KRN_OK);
        EXPECT_EQ(pack.harness.OutputValues(), values);
        const size_t element = type == DATA_TYPE_INT32 ? 4 : 2;
        const auto* bytes = static_cast<const unsigned char*>(buffer->contents());
        for (size_t n = 0; n < 2; ++n) {
            for (size_t i = 0; i < 21; ++i) {
                for (size_t lane = 1; lane < 4; ++lane) {
                    // Each batch has 2 slices of 21 positions with 4 lanes, and n * 2 + 1 picks
                    // its second slice, where lane 0 is channel 4 and lanes 1 to 3 are padding.
                    // For n = 1, i = 0, lane = 1 this is element (3 * 21 + 0) * 4 + 1 = 253, so
                    // byte 506 for halves and 1012 for INT32.
                    const size_t at = (((n * 2 + 1) * 21 + i) * 4 + lane) * element;
                    EXPECT_EQ(bytes[at], 0) << n << " " << i << " " << lane;
                }
            }
        }
        // The way back starts from the same values, not from the packed buffer, so an error in one
        // direction cannot cancel one in the other.
        ReformatRun unpack(DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, dims, type, values);
        ASSERT_EQ(unpack.harness.Init(), KRN_OK);
        ASSERT_EQ(unpack.harness.Forward(), KRN_OK);
        EXPECT_EQ(unpack.harness.OutputValues(), values);
    }
}

}  // namespace
}  // namespace krni
