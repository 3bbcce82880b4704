/*
 * Checks the Metal normalize and layer norm accelerations by the kernel they pick, the parameter
 * words they bind and the grid or groups they dispatch, and by the status and message of what they
 * refuse. Accepted cases go through a probe: inputs and output are added, Init infers shapes and
 * prepares the blobs, and Run returns the recorded dispatches. Refusals are provoked at three
 * stages, when the acceleration is made, at Reshape and at Forward, since parameters and dims can
 * change after a successful Init. Stderr is captured around many of the refusals, and some tests
 * also search the captured log for the message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;
using nimbo_test::MetalWordFloat;

// Axis 1, the channels, is the default because it is the axis the kernels serve; the refusal test
// passes 2 instead.
std::shared_ptr<NormalizeLayerParam> NormalizeOf(int p, int axis = 1) {
    auto param = std::make_shared<NormalizeLayerParam>();
    param->p = p;
    param->axis = axis;
    param->epsilon = 1e-6f;
    return param;
}

// count is the number of trailing dims normalized together, so 2 on [2, 3, 4, 5] covers the last
// two, 4 * 5 = 20 elements.
std::shared_ptr<LayerNormLayerParam> NormLayer(int count) {
    auto param = std::make_shared<LayerNormLayerParam>();
    param->reduce_dims_size = count;
    param->eps = 1e-4f;
    return param;
}

TEST(MetalNormTest, NormalizeKernelNamesRecordAndGrid) {
    struct Case {
        int p, channels;
        const char* kernel;
    };
    // Up to four channels fit one slice, and the kernel name carries their exact number. Beyond
    // that the common kernel is named by the remainder of channels over four: 8 gives 0, 5 gives 1
    // and 7 gives 3. The leading number is p.
    const Case cases[] = {
        {2, 4, "normaliz_2_axis_1_slice_1_channel_4"}, {2, 3, "normaliz_2_axis_1_slice_1_channel_3"},
        {2, 8, "normaliz_2_axis_1_common_channel_0"},  {2, 5, "normaliz_2_axis_1_common_channel_1"},
        {1, 7, "normaliz_1_axis_1_common_channel_3"},  {1, 1, "normaliz_1_axis_1_slice_1_channel_1"},
    };
    for (const Case& c : cases) {
        nimbo_test::MetalDispatchProbe probe(LAYER_NORMALIZE, NormalizeOf(c.p));
        // The data needs 2 * channels * 3 * 5 = 30 * channels values.
        probe.harness.AddInput({2, c.channels, 3, 5}, DATA_TYPE_FLOAT,
                               nimbo_test::RandomFloats(static_cast<size_t>(30 * c.channels), 3, 0.5f, 2.0f));
        probe.harness.AddOutput();
        ASSERT_EQ(probe.harness.Init(), KRN_OK) << c.kernel;
        const std::vector<mtl_standin::Dispatch> dispatches = probe.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].kernel, c.kernel);
        const std::vector<int32_t> words = dispatches[0].buffers.at(2).Words();
        ASSERT_EQ(words.size(), 6u);
        // Width, height, their product, the slices of four channels rounded up, and the batch.
        // Five channels give (5 + 3) / 4 = 2 slices.
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 5),
                  (std::vector<int32_t>{5, 3, 15, (c.channels + 3) / 4, 2}));
        // The sixth word carries the bits of a float, so it is decoded before it is compared with
        // epsilon.
        EXPECT_EQ(MetalWordFloat(words[5]), 1e-6f);
        const MTLSize grid = DispatchGrid(dispatches[0]);
        // One thread per spatial position, 3 * 5 = 15, and one layer of the grid per batch. The
        // slices do not enlarge the grid: 8 channels dispatch the same size as 4.
        EXPECT_EQ(grid.width, 15u);
        EXPECT_EQ(grid.height, 1u);
        EXPECT_EQ(grid.depth, 2u);
    }
}

TEST(MetalNormTest, NormalizeRefusesAnotherAxisAndEndsItsEncoder) {
    // Refused when the layer is made: by the acceleration made on its own,
    // and by the largest- and smallest-value norms the CPU and packed devices
    // compute but no Metal kernel does.
    for (const bool across_spatial : {false, true}) {
        // Breaks one condition at a time. With across_spatial set the axis stays at the accepted
        // 1, otherwise the axis is 2, so the message shows which check refused.
        std::shared_ptr<NormalizeLayerParam> param = NormalizeOf(2, across_spatial ? 1 : 2);
        param->across_spatial = across_spatial ? 1 : 0;
        nimbo_test::BlobFactory blobs;
        testing::internal::CaptureStderr();
        const Status init = nimbo_test::RunAcc(LAYER_NORMALIZE, param.get(), nullptr, {blobs.Make({1, 4, 2, 2})},
                                               {blobs.Make({1, 4, 2, 2})}, DEVICE_METAL);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(init, KRNERR_LAYER_ERR);
        EXPECT_EQ(init.message(), across_spatial ? "MetalNormalizeLayerAcc do not support across_spatial"
                                                 : "MetalNormalizeLayerAcc do not support axis!=1");
    }
    // The two extremes of int select the largest-value and smallest-value norms. The layer's name
    // is set because the message quotes it.
    for (const int p : {INT_MAX, INT_MIN}) {
        std::shared_ptr<NormalizeLayerParam> param = NormalizeOf(p);
        param->name = "nz";
        MetalLayerHarness refused(LAYER_NORMALIZE, param);
        refused.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
        refused.AddOutput();
        testing::internal::CaptureStderr();
        const Status init = refused.Init();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(init, KRNERR_LAYER_ERR);
        EXPECT_EQ(init.message(), std::string("Metal Normalize: layer nz divides by the ") +
                                      (p == INT_MAX ? "largest" : "smallest") +
                                      " value, which no Metal kernel computes");
    }
    // A parameter changed after Init is refused at Forward, the encoder ended.
    MetalLayerHarness h(LAYER_NORMALIZE, NormalizeOf(2, 1));
    h.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT);
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // Edits the parameter the layer already holds, without another Init or Reshape, so the refusal
    // can only come from Forward reading it again.
    dynamic_cast<NormalizeLayerParam*>(h.layer()->GetAccParam())->axis = 2;
    // The counters are taken just before Forward, so the checks below measure the difference and
    // not what Init had already used.
    const mtl_standin::Counts before = mtl_standin::CurrentCounts();
    testing::internal::CaptureStderr();
    Status status;
    const std::vector<mtl_standin::Dispatch> dispatches = h.RecordForward(&status);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalNormalizeLayerAcc do not support axis!=1");
    EXPECT_NE(log.find("MetalNormalizeLayerAcc do not support axis!=1"), std::string::npos) << log;
    EXPECT_TRUE(dispatches.empty());
    // The encoder was taken and ended, and its buffer committed.
    EXPECT_EQ(mtl_standin::CurrentCounts().encoders, before.encoders + 1);
    EXPECT_GT(mtl_standin::CurrentCounts().commits, before.commits);

    // The axis is put back first, or its refusal could hide the one for across_spatial. With both
    // fields restored Forward succeeds on the same layer, which shows that a refusal leaves no
    // lasting failure behind.
    dynamic_cast<NormalizeLayerParam*>(h.layer()->GetAccParam())->axis = 1;
    dynamic_cast<NormalizeLayerParam*>(h.layer()->GetAccParam())->across_spatial = 1;
    EXPECT_EQ(h.Forward().message(), "MetalNormalizeLayerAcc do not support across_spatial");
    dynamic_cast<NormalizeLayerParam*>(h.layer()->GetAccParam())->across_spatial = 0;
    EXPECT_EQ(h.Forward(), KRN_OK);
}

// A layer norm over the data's trailing `count` dims, scale and bias constants.
struct LayerNormRun : nimbo_test::MetalDispatchProbe {
    LayerNormRun(const DimsVector& dims, int count) : MetalDispatchProbe(LAYER_LAYER_NORM, NormLayer(count)) {
        // The scale and bias cover exactly the normalized dims: for [2, 3, 4, 5] and a count of 2
        // they are [4, 5]. count must not exceed the rank, or the iterator would start before the
        // first dim.
        const DimsVector weights(dims.end() - count, dims.end());
        const size_t n = static_cast<size_t>(DimsVectorUtils::Count(weights));
        harness.AddInput(dims, DATA_TYPE_FLOAT,
                         nimbo_test::RandomFloats(static_cast<size_t>(DimsVectorUtils::Count(dims)), 5, -2.0f, 2.0f));
        for (const char* name : {"scale", "bias"}) {
            const std::vector<float> values = nimbo_test::RandomFloats(n, 6, -1.0f, 1.0f);
            // Registers the values as a constant and then adds an input under the same name, which
            // is how the layer gets scale and bias as constant blobs. The order makes scale input
            // 1 and bias input 2.
            harness.AddConstant(name, weights, DATA_TYPE_FLOAT, values);
            harness.AddInput(weights, DATA_TYPE_FLOAT, values, name);
        }
        harness.AddOutput();
    }
};

TEST(MetalNormTest, LayerNormRecordGroupsAndConstantBlobs) {
    struct Case {
        int count, inner, outer;
    };
    // inner is the size of one normalized group and outer the number of groups: 4 * 5 = 20 and 2 *
    // 3 = 6 for two dims, all 120 elements in a single group for four.
    for (const Case& c : {Case{2, 20, 6}, Case{4, 120, 1}}) {
        LayerNormRun run({2, 3, 4, 5}, c.count);
        ASSERT_EQ(run.harness.Init(), KRN_OK) << c.count;
        // Scale and bias were added as float; after Init they must be half precision Metal blobs
        // in plain NCHW order.
        for (size_t i = 1; i < 3; ++i) {
            const BlobDesc& desc = run.harness.input(i)->GetBlobDesc();
            EXPECT_EQ(desc.data_format, DATA_FORMAT_NCHW);
            EXPECT_EQ(desc.device_type, DEVICE_METAL);
            EXPECT_EQ(desc.data_type, DATA_TYPE_HALF);
        }
        EXPECT_EQ(run.harness.input(0)->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
        EXPECT_EQ(run.harness.output(0)->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
        const std::vector<mtl_standin::Dispatch> dispatches = run.Run();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0].kernel, "layer_norm");
        const std::vector<int32_t> words = dispatches[0].buffers.at(4).Words();
        ASSERT_EQ(words.size(), 13u);
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 12),
                  (std::vector<int32_t>{5, 4, 20, 1, 5, 4, 20, 1, 0, 2, c.inner, c.outer}));
        EXPECT_EQ(MetalWordFloat(words[12]), 1e-4f);
        EXPECT_EQ(dispatches[0].group_size.width, 32u);
        // There is one threadgroup per normalized group, stacked along depth, so six for a count
        // of 2 and one for a count of 4.
        EXPECT_EQ(dispatches[0].groups.depth, static_cast<NSUInteger>(c.outer));
        EXPECT_EQ(dispatches[0].groups.width * dispatches[0].groups.height, 1u);
        for (NSUInteger index = 0; index < 4; ++index) {
            EXPECT_TRUE(dispatches[0].buffers.at(index).buffer) << index;
        }
    }
}

TEST(MetalNormTest, LayerNormRefusesEmptyGroups) {
    LayerNormRun run({2, 3, 4, 5}, 2);
    ASSERT_EQ(run.harness.Init(), KRN_OK);
    // A batch of zero leaves 0 * 3 = 0 groups. Init has succeeded before this, so the failure
    // belongs to Reshape alone.
    run.harness.SetInputDims(0, {0, 3, 4, 5});
    testing::internal::CaptureStderr();
    Status status = run.harness.Reshape();
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(status.message(), "Error: blob count is zero");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error: blob count is zero"), std::string::npos) << log;
    // An output of no element leaves the layer nothing to dispatch.
    mtl_standin::ScopedRecorder recorder;
    EXPECT_EQ(run.harness.Forward(), KRN_OK);
    EXPECT_TRUE(recorder.dispatches().empty());
}

TEST(MetalNormTest, MissingParametersFailInit) {
    struct Case {
        LayerType type;
        size_t inputs;
    };
    for (const Case& c : {Case{LAYER_NORMALIZE, 1}, Case{LAYER_LAYER_NORM, 3}}) {
        MetalLayerHarness blobs(c.type);
        // The harness only supplies blobs here and is never initialized. Layer norm gets three
        // inputs for its data, scale and bias, so that a short input list is not what fails.
        std::vector<Blob*> inputs;
        for (size_t i = 0; i < c.inputs; ++i) {
            inputs.push_back(blobs.AddInput({1, 4, 2, 2}, DATA_TYPE_FLOAT));
        }
        Blob* output = blobs.AddOutput();
        output->GetBlobDesc().dims = {1, 4, 2, 2};
        // The pointer passed is not null. A plain LayerParam is not of the type the acceleration
        // needs, and it is reported as nil just the same.
        LayerParam bare;
        const Status status = nimbo_test::RunAcc(c.type, &bare, nullptr, inputs, {output}, DEVICE_METAL);
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.type;
        EXPECT_EQ(status.message(), "Error: layer param is nil") << c.type;
    }
}

}  // namespace
}  // namespace krni
