/*
 * Checks how the Metal split, flatten, gather and strided slice accelerations encode their work:
 * the kernel they pick, the parameter words they bind and the grid they dispatch over. The
 * dispatch tests build a layer in a harness, call Init, run Forward while a recorder is alive, and
 * compare the captured dispatches with literal records. Refusals of bad resources and slice
 * records go through SliceGatherAccInit, which calls the acceleration's Init directly on blobs
 * whose dims the test chooses. One test runs a small graph on the CPU and Metal devices and
 * compares both the results and the order of kernels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/instance.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/acc/metal_gather_layer_acc.h"
#include "krn/device/metal/acc/metal_stride_slice_layer_acc.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"
#include "support/ncnn_net.h"
#include "support/test_graph.h"

// Records, kernels, grids and refusals of the split, flatten, gather and
// strided slice accelerations, and a Gather inside a Metal network; their
// values are judged against the CPU device in the parity table.

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;
using nimbo_test::MetalDispatchProbe;

// Values run from -30 to 58 and repeat after 89 elements: element 0 is -30, element 88 is 58 and
// element 89 is -30 again. They are small whole numbers, which half floats hold exactly, so
// results that passed through half storage can be compared for equality.
std::vector<float> SliceGatherRamp(const DimsVector& dims) {
    std::vector<float> values(static_cast<size_t>(DimsVectorUtils::Count(dims)));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(i % 89) - 30.0f;
    }
    return values;
}

// The three sides are compared separately, so a failure shows which side differs and for which
// kernel.
void ExpectSliceGatherGrid(const mtl_standin::Dispatch& dispatch, MTLSize grid) {
    const MTLSize actual = DispatchGrid(dispatch);
    EXPECT_EQ(actual.width, grid.width) << dispatch.kernel;
    EXPECT_EQ(actual.height, grid.height) << dispatch.kernel;
    EXPECT_EQ(actual.depth, grid.depth) << dispatch.kernel;
}

// Gives an empty vector when the record is too short for the range. The comparison with the
// expected words then fails, where an unchecked copy would read past the end.
std::vector<int32_t> SliceGatherWords(const std::vector<int32_t>& words, size_t first, size_t count) {
    return first + count <= words.size() ? std::vector<int32_t>(words.begin() + first, words.begin() + first + count)
                                         : std::vector<int32_t>();
}

// The lists are stored as given, with no check of length or range, so the refusal tests can build
// invalid records too. Entries run from the innermost axis outwards: for four dims, entry 0 is W
// and entry 3 is N.
std::shared_ptr<StrideSliceLayerParam> SliceRecordOf(std::vector<int> begins, std::vector<int> ends,
                                                     std::vector<int> strides) {
    auto param = std::make_shared<StrideSliceLayerParam>();
    param->begins = std::move(begins);
    param->ends = std::move(ends);
    param->strides = std::move(strides);
    return param;
}

// Entry i of begins, ends and strides belongs to axes[i]. Axes may be left out, be negative or
// come in any order; one that is not listed keeps begin 0 and stride 1 in the kernel's record.
std::shared_ptr<StrideSliceV2LayerParam> SliceV2RecordOf(std::vector<int> begins, std::vector<int> ends,
                                                         std::vector<int> axes, std::vector<int> strides) {
    auto param = std::make_shared<StrideSliceV2LayerParam>();
    param->begins = std::move(begins);
    param->ends = std::move(ends);
    param->axes = std::move(axes);
    param->strides = std::move(strides);
    return param;
}

// Each flag says that its operand is held by the layer resource. When just one flag is set, the
// other operand comes from input 0, so the type of that blob depends on the flags: float data or
// int32 indices.
std::shared_ptr<GatherLayerParam> GatherRecordOf(int axis, bool data_in_resource, bool indices_in_resource) {
    auto param = std::make_shared<GatherLayerParam>();
    param->axis = axis;
    param->data_in_resource = data_in_resource;
    param->indices_in_resource = indices_in_resource;
    return param;
}

// A raw buffer of the bytes of the values, with the dims and type given.
template <typename T>
RawBuffer GatherBufferOf(const std::vector<T>& values, DimsVector dims, DataType data_type) {
    // The byte size follows the number of values, not the dims. A test can therefore declare {4,
    // 4} over twelve floats and get a buffer that is shorter than its shape.
    RawBuffer buffer(static_cast<int>(values.size() * sizeof(T)), std::move(dims));
    // An empty vector may have a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!values.empty()) {
        std::memcpy(buffer.data<char>(), values.data(), values.size() * sizeof(T));
    }
    buffer.SetDataType(data_type);
    return buffer;
}

// Init of the type's Metal acceleration on host blobs of the dims (the first
// `int32_inputs` of them int32), with no layer in between.
Status SliceGatherAccInit(LayerType type, LayerParam* param, LayerResource* resource,
                          const std::vector<DimsVector>& inputs, const DimsVector& output, size_t int32_inputs = 0) {
    // The output dims come from the caller and are not inferred from the record, so a test can
    // claim an output that the slice or gather would not produce and see whether Init notices.
    nimbo_test::BlobFactory blobs;
    std::vector<Blob*> in;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // With int32_inputs at 1 and a single input, that input is an index blob; with the default
        // 0 every input is float data.
        in.push_back(blobs.Make(inputs[i], i < int32_inputs ? DATA_TYPE_INT32 : DATA_TYPE_FLOAT));
    }
    Blob* out = blobs.Make(output);
    AbstractDevice* device = GetDevice(DEVICE_METAL);
    std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(type));
    std::unique_ptr<Context> context(device->CreateContext(0));
    // The failures are expected, so their log text is captured and dropped; callers judge the
    // returned status and its message.
    testing::internal::CaptureStderr();
    const Status status = acc->Init(context.get(), param, resource, in, {out});
    testing::internal::GetCapturedStderr();
    return status;
}

TEST(MetalSplitVTest, OneDispatchAndOneCommitRequestPerOutput) {
    // Offsets are counted in channels or rows along the split axis. Extents are counted in quads
    // of four channels when the axis is 1, and in plain rows when it is 2.
    struct Case {
        DimsVector dims;
        int axis;
        std::vector<int> slices;
        const char* kernel;
        std::vector<int32_t> record;
        std::vector<int32_t> offsets, extents;
        std::vector<MTLSize> grids;
    };
    // The first case splits 12 channels into 4, 5 and 3: the offsets are the running sums 0, 4 and
    // 9, and the extents round up to 1, 2 and 1 quads. Its record starts with 4 x 4 = 16 pixels, 3
    // input quads and batch 1. The second splits 6 rows into 2 and 4: width 4, axis extent 6, and
    // 2 batches x 2 quads = 4 outer steps, which is also the grid's depth.
    const Case cases[] = {
        {{1, 12, 4, 4},
         1,
         {4, 5, 3},
         "splitv_axis_1_common",
         {16, 3, 1, 0, 0, 0},
         {0, 4, 9},
         {1, 2, 1},
         {MTLSizeMake(16, 1, 1), MTLSizeMake(16, 2, 1), MTLSizeMake(16, 1, 1)}},
        {{2, 8, 6, 4},
         2,
         {2, 4},
         "splitv_common",
         {4, 6, 4, 0, 0, 0},
         {0, 2},
         {2, 4},
         {MTLSizeMake(4, 2, 4), MTLSizeMake(4, 4, 4)}},
    };
    for (const Case& c : cases) {
        auto param = std::make_shared<SplitVLayerParam>();
        param->axis = c.axis;
        param->slices = c.slices;
        MetalLayerHarness h(LAYER_SPLITV, param);
        mtl_standin::ScopedSettings settings;
        settings.SetThreadExecutionWidth(1);
        h.AddInput(c.dims, DATA_TYPE_FLOAT, SliceGatherRamp(c.dims));
        for (size_t i = 0; i < c.slices.size(); ++i) {
            h.AddOutput();
        }
        ASSERT_EQ(h.Init(), KRN_OK);
        mtl_standin::ScopedRecorder recorder;
        // The counter is read before and right after Forward, ahead of the forward-end hook, so a
        // commit requested by that hook cannot be counted as one of the layer's.
        const uint64_t requests = h.context_object()->commitCount();
        ASSERT_EQ(h.layer()->Forward(), KRN_OK);
        EXPECT_EQ(h.context_object()->commitCount() - requests, c.slices.size()) << c.kernel;
        ASSERT_EQ(h.context()->OnInstanceForwardEnd(), KRN_OK);
        ASSERT_EQ(h.context()->Synchronize(), KRN_OK);
        const std::vector<mtl_standin::Dispatch> d = recorder.dispatches();
        ASSERT_EQ(d.size(), c.slices.size()) << c.kernel;
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_EQ(d[i].kernel, c.kernel);
            // Every output of a split shares this record; what tells the outputs apart is the
            // offset in buffer 3 and the extent in buffer 4.
            EXPECT_EQ(d[i].buffers.at(2).Words(), c.record) << c.kernel;
            EXPECT_EQ(d[i].buffers.at(3).Words(), std::vector<int32_t>{c.offsets[i]}) << c.kernel << " output " << i;
            EXPECT_EQ(d[i].buffers.at(4).Words(), std::vector<int32_t>{c.extents[i]}) << c.kernel << " output " << i;
            ExpectSliceGatherGrid(d[i], c.grids[i]);
            // The input was given as float values, yet the layer's outputs are half blobs on the
            // device.
            EXPECT_EQ(h.output(i)->GetBlobDesc().data_type, DATA_TYPE_HALF);
        }
    }
}

// Covers the type check inside Forward. The message alone would not show when the refusal happens,
// so the encoder count is checked as well.
TEST(MetalSplitVTest, AnInt32InputIsRefusedBeforeAnyEncoder) {
    auto param = std::make_shared<SplitVLayerParam>();
    param->axis = 1;
    param->slices = {4, 4};
    MetalLayerHarness h(LAYER_SPLITV, param);
    h.AddInput({1, 8, 2, 2});
    h.AddOutput();
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // The type is changed after Init has succeeded, so the refusal can come only from Forward.
    h.input(0)->GetBlobDesc().data_type = DATA_TYPE_INT32;
    mtl_standin::ScopedRecorder recorder;
    testing::internal::CaptureStderr();
    const Status status = h.layer()->Forward();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "MetalSplitVLayerAcc: DataType must be float or half");
    EXPECT_EQ(recorder.counts().encoders, 0u);
}

// Flattening {1, 3, 4, 5} from axis 1 gives 3 x 4 x 5 = 60 channels of one pixel, which is 15
// quads. The grid follows that output and not the 4 x 5 input plane.
TEST(MetalFlattenTest, TheReshapeRecordOnTheOutputGrid) {
    auto param = std::make_shared<FlattenLayerParam>();
    param->axis = 1;
    MetalDispatchProbe probe(LAYER_FLATTEN, param);
    probe.harness.AddInput({1, 3, 4, 5}, DATA_TYPE_FLOAT, SliceGatherRamp({1, 3, 4, 5}));
    probe.harness.AddOutput();
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    const std::vector<mtl_standin::Dispatch> d = probe.Run();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kernel, "reshape_common_nchw");
    // The first five words describe the input: width 5, height 4, plane 20, 1 quad and 3 channels.
    // The next five describe the output in the same order: 1, 1, 1, 15 quads and 60 channels. The
    // last word is the batch.
    EXPECT_EQ(d[0].buffers.at(2).Words(), (std::vector<int32_t>{5, 4, 20, 1, 3, 1, 1, 1, 15, 60, 1}));
    ExpectSliceGatherGrid(d[0], MTLSizeMake(1, 15, 1));
}

// Covers both sources of each operand. Data is read as half whichever way it arrives, while
// indices stay int32.
TEST(MetalGatherTest, OperandsFromTheInputsOrTheResource) {
    // Data from input 0, constant indices.
    auto indices = std::make_shared<GatherLayerResource>();
    indices->indices = GatherBufferOf(std::vector<int32_t>{2, 0}, {2}, DATA_TYPE_INT32);
    MetalDispatchProbe input_probe(LAYER_GATHER, GatherRecordOf(1, false, true), indices);
    MetalLayerHarness& from_input = input_probe.harness;
    from_input.AddInput({2, 3, 4}, DATA_TYPE_FLOAT, SliceGatherRamp({2, 3, 4}));
    from_input.AddOutput();
    ASSERT_EQ(from_input.Init(), KRN_OK);
    std::vector<mtl_standin::Dispatch> d = input_probe.Run();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kernel, "gather_common_nchw");
    // The words are the inner size, the axis extent, the number of indices and the outer size.
    // Gathering axis 1 of {2, 3, 4} with two indices gives 4, 3, 2 and 2, and the grid is inner x
    // indices x outer.
    EXPECT_EQ(d[0].buffers.at(3).Words(), (std::vector<int32_t>{4, 3, 2, 2, 0, 0}));
    ExpectSliceGatherGrid(d[0], MTLSizeMake(4, 2, 2));
    // Two int32 indices take 8 bytes, so the constants are bound at four bytes each.
    EXPECT_EQ(d[0].buffers.at(1).Data().size(), 8u);
    EXPECT_EQ(from_input.input(0)->GetBlobDesc().data_type, DATA_TYPE_HALF);
    // The data keeps its plain NCHW order. Gathering along the channels picks single channels,
    // which do not line up with the groups of four in a packed blob.
    EXPECT_EQ(from_input.input(0)->GetBlobDesc().data_format, DATA_FORMAT_NCHW);
    EXPECT_EQ(from_input.output(0)->GetBlobDesc().data_type, DATA_TYPE_HALF);

    // Constant data (float, or half as stored), indices from input 0.
    const std::vector<float> ramp = SliceGatherRamp({5, 6});
    std::vector<uint16_t> halves(ramp.size());
    std::vector<float> floats = ramp;
    // The ramp is const, so the conversion is given a mutable copy.
    ConvertFromFloatToHalf(floats.data(), halves.data(), static_cast<int>(ramp.size()));
    for (DataType data_type : {DATA_TYPE_FLOAT, DATA_TYPE_HALF}) {
        auto data = std::make_shared<GatherLayerResource>();
        data->data = data_type == DATA_TYPE_FLOAT ? GatherBufferOf(ramp, {5, 6}, data_type)
                                                  : GatherBufferOf(halves, {5, 6}, data_type);
        MetalDispatchProbe resource_probe(LAYER_GATHER, GatherRecordOf(0, true, false), data);
        MetalLayerHarness& from_resource = resource_probe.harness;
        from_resource.AddInput({3}, DATA_TYPE_INT32, {4, -1, 0});
        from_resource.AddOutput();
        ASSERT_EQ(from_resource.Init(), KRN_OK);
        d = resource_probe.Run();
        ASSERT_EQ(d.size(), 1u);
        // Thirty elements take 60 bytes for both source types, so float resource data has been
        // narrowed to half before it is bound, and half data keeps its size.
        EXPECT_EQ(d[0].buffers.at(0).Data().size(), 60u);
        EXPECT_EQ(d[0].buffers.at(3).Words(), (std::vector<int32_t>{6, 5, 3, 1, 0, 0}));
        EXPECT_EQ(from_resource.input(0)->GetBlobDesc().data_type, DATA_TYPE_INT32);
        // Index -1 takes the last slice.
        std::vector<float> expected(ramp.begin() + 24, ramp.end());
        expected.insert(expected.end(), ramp.begin() + 24, ramp.end());
        expected.insert(expected.end(), ramp.begin(), ramp.begin() + 6);
        EXPECT_EQ(from_resource.OutputValues(), expected) << data_type;
    }
}

// Indices that arrive in a blob are known only when the kernel runs, so Init accepts this layer
// and the error shows up in the status of the finished command buffer.
TEST(MetalGatherTest, ABlobIndexOutsideTheAxisWritesZerosAndFailsTheCommandBuffer) {
    auto data = std::make_shared<GatherLayerResource>();
    data->data = GatherBufferOf(SliceGatherRamp({3, 4}), {3, 4}, DATA_TYPE_FLOAT);
    MetalLayerHarness h(LAYER_GATHER, GatherRecordOf(0, true, false), data);
    h.AddInput({1}, DATA_TYPE_INT32, {9});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // The output is filled with sevens first. Without that, zeros already lying in the buffer
    // could pass for zeros written by the kernel.
    nimbo_test::FillMetalBlob(h.output(0), {7, 7, 7, 7});
    testing::internal::CaptureStderr();
    const Status status = h.Forward();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_COMMAND_QUEUE);
    EXPECT_EQ(status.message(), "metal command buffer failed");
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, 0, 0, 0}));
}

// What the resource holds is known at Init, so its type, its size and constant indices are checked
// there, before anything is encoded.
TEST(MetalGatherTest, ResourcesAndConstantIndicesTheKernelCannotServeFailInit) {
    const auto param = GatherRecordOf(0, true, false);
    // The record asks for data from a resource that is null, with a single int32 index blob as
    // input.
    Status status = SliceGatherAccInit(LAYER_GATHER, param.get(), nullptr, {{2}}, {2, 4}, 1);
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Gather resource is invalid");

    struct Case {
        const char* what;
        RawBuffer data;
        RawBuffer indices;
        bool indices_in_resource;
    };
    const std::vector<float> twelve = SliceGatherRamp({3, 4});
    // The sizes are what matter here: twelve floats declared as {4, 4} are four short, and two
    // indices declared as {3} are one short. The int8 buffer has the right number of elements and
    // fails by its type.
    const Case cases[] = {
        {"int8 data", GatherBufferOf(std::vector<int8_t>(12, 1), {3, 4}, DATA_TYPE_INT8), RawBuffer(), false},
        {"data shorter than its dims", GatherBufferOf(twelve, {4, 4}, DATA_TYPE_FLOAT), RawBuffer(), false},
        {"indices shorter than their dims", GatherBufferOf(twelve, {3, 4}, DATA_TYPE_FLOAT),
         GatherBufferOf(std::vector<int32_t>{0, 1}, {3}, DATA_TYPE_INT32), true},
    };
    for (const Case& c : cases) {
        auto resource = std::make_shared<GatherLayerResource>();
        resource->data = c.data;
        resource->indices = c.indices;
        const auto both = GatherRecordOf(0, true, c.indices_in_resource);
        status = SliceGatherAccInit(LAYER_GATHER, both.get(), resource.get(), {{2}}, {2, 4}, 1);
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.what;
        EXPECT_EQ(status.message(), "Gather resource is invalid") << c.what;
    }

    // Constant indices are checked against the axis once negative ones count from its end.
    const auto constant_indices = GatherRecordOf(1, false, true);
    // The axis has three channels, so these are the nearest values outside it: 3 is one past the
    // last index, and -4 becomes -4 + 3 = -1. The valid 0 beside them shows that one bad index is
    // enough to fail.
    for (int32_t index : {3, -4}) {
        auto resource = std::make_shared<GatherLayerResource>();
        resource->indices = GatherBufferOf(std::vector<int32_t>{0, index}, {2}, DATA_TYPE_INT32);
        status = SliceGatherAccInit(LAYER_GATHER, constant_indices.get(), resource.get(), {{2, 3, 4}}, {2, 2, 4});
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << index;
        EXPECT_EQ(status.message(), "MetalGatherLayerAcc invalid slice_index") << index;
    }
    auto last = std::make_shared<GatherLayerResource>();
    // The lowest negative index still allowed: -3 + 3 = 0, the first channel.
    last->indices = GatherBufferOf(std::vector<int32_t>{-3}, {1}, DATA_TYPE_INT32);
    EXPECT_EQ(SliceGatherAccInit(LAYER_GATHER, constant_indices.get(), last.get(), {{2, 3, 4}}, {2, 1, 4}), KRN_OK);

    // A plain LayerParam is not a gather record. It is reported with the same text as a missing
    // one, although the pointer is not null.
    LayerParam bare;
    status = SliceGatherAccInit(LAYER_GATHER, &bare, nullptr, {{2, 3}, {2}}, {2, 3}, 0);
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: layer param is nil");
}

// x -> ReLU -> Gather of channels (5, -1, 0, 2, 2) -> ReLU: on the Metal
// device the ReLUs work in NC4HW4 and the Gather in NCHW, so the layout pass
// puts a reformat on each side of the Gather.
std::shared_ptr<nimbo_test::TestGraphInterpreter> ReluGatherReluGraph() {
    auto graph = std::make_shared<nimbo_test::TestGraphInterpreter>();
    graph->AddInput("x", {1, 6, 4, 5});
    graph->AddLayer(LAYER_RELU, "relu_in", {"x"}, {"r"}, nullptr, "ReLU");
    graph->AddLayer(LAYER_GATHER, "gather", {"r"}, {"g"}, GatherRecordOf(1, false, true), "Gather");
    auto indices = std::make_shared<GatherLayerResource>();
    // Five indices give a five-channel output, which does not fill its second quad. The list has
    // the last channel twice, once as 5 and once as -1, and repeats channel 2.
    indices->indices = GatherBufferOf(std::vector<int32_t>{5, -1, 0, 2, 2}, {5}, DATA_TYPE_INT32);
    // The resource is filed under the layer's name, so this key has to match the name given to
    // AddLayer.
    graph->resource().layer_resources["gather"] = indices;
    graph->AddLayer(LAYER_RELU, "relu_out", {"g"}, {"out"}, nullptr, "ReLU");
    graph->AddOutput("out");
    return graph;
}

// The graph's output on the device; the kernels it dispatched, when asked.
nimbo_test::DeviceRun RunReluGatherRelu(DeviceType device, std::vector<mtl_standin::Dispatch>* dispatches) {
    NetworkConfig config;
    config.device_type = device;
    config.library_path = {NIMBO_METAL_LIBRARY};
    ModelConfig model;
    Instance instance(config, model);
    nimbo_test::DeviceRun run;
    run.status = instance.Init(ReluGatherReluGraph(), {});
    if (run.status != KRN_OK) {
        return run;
    }
    // The recorder starts after Init, so the list holds just what was dispatched from then on,
    // including the conversions of the input and output mats.
    mtl_standin::ScopedRecorder recorder;
    run = nimbo_test::ForwardEveryOutput(instance);
    if (dispatches) {
        *dispatches = recorder.dispatches();
    }
    return run;
}

// The CPU run comes first and serves as the reference. Its status and dims are asserted because
// comparing with a failed run would prove nothing.
TEST(MetalGatherTest, ANetworkReformatsAroundTheGatherAndEqualsTheCpuDevice) {
    const nimbo_test::DeviceRun expected = RunReluGatherRelu(DEVICE_NAIVE, nullptr);
    ASSERT_EQ(expected.status, KRN_OK) << expected.status.message();
    ASSERT_EQ(expected.dims.at("out"), (DimsVector{1, 5, 4, 5}));
    std::vector<mtl_standin::Dispatch> dispatches;
    const nimbo_test::DeviceRun metal = RunReluGatherRelu(DEVICE_METAL, &dispatches);
    EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, metal, nimbo_test::DeviceTolerance(true)), "");

    // Every layer on the GPU (none through the host adapter), between the
    // conversions of the input and output mats.
    std::vector<std::string> kernels;
    for (const mtl_standin::Dispatch& d : dispatches) {
        kernels.push_back(d.kernel);
    }
    // The order matters as much as the names: one reformat must come between the first ReLU and
    // the Gather, and the opposite one between the Gather and the second ReLU.
    const std::vector<std::string> expected_kernels = {
        "data_converter_nchw_2_nc4hw4_float_v2", "relu", "nc4hw4_buffer_nchw_buffer", "gather_common_nchw",
        "nchw_buffer_nc4hw4_buffer",             "relu", "data_converter_nc4hw4_2_nchw_float_v2"};
    EXPECT_EQ(kernels, expected_kernels);
}

TEST(MetalStrideSliceTest, BeginsAndStridesPerAxisInTheRecords) {
    // The expected words are a part of the record that starts at word first, so a case can look at
    // the sizes at the front or at the begins and strides further back.
    struct Case {
        const char* what;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        DimsVector dims;
        const char* kernel;
        size_t first;
        std::vector<int32_t> words;
    };
    // In the four-dim kernel's record the begins start at word 9 and the strides follow at word
    // 13. Negative begins count from the end: -3 on width 7 becomes 4, and -4 on height 10 becomes
    // 6. Three dims {2, 5, 9} are read as width 1 and height 9 with two quads. Five dims get a
    // trailing 1 as the sixth, so {1, 4, 6, 8, 10} starts with 1, 10, 8, their product 80, and
    // then 6.
    const Case cases[] = {
        // Stored W first: begins (N, C, H, W) = (0, 2, 0, 1), strides (1, 1, 1, 2).
        {"stored order", LAYER_STRIDED_SLICE, SliceRecordOf({1, 0, 2, 0}, {0, 5, 0, 0}, {2, 1, 1, 1}), {1, 8, 6, 7},
         "stride_slice_common", 9, {0, 2, 0, 1, 1, 1, 1, 2}},
        {"negative begin", LAYER_STRIDED_SLICE, SliceRecordOf({-3, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}),
         {1, 4, 3, 7}, "stride_slice_common", 9, {0, 0, 0, 4}},
        {"v2 clamped begins", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({-4, 1}, {10, 9}, {2, 3}, {1, 2}),
         {1, 8, 10, 10}, "stride_slice_common", 9, {0, 0, 6, 1, 1, 1, 1, 2}},
        {"v2 three dims", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({1}, {8}, {2}, {3}), {2, 5, 9},
         "stride_slice_common", 0, {1, 9, 9, 2}},
        {"v2 axes out of order", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({1, 2}, {8, 6}, {3, 2}, {2, 1}),
         {1, 4, 6, 8}, "stride_slice_common", 9, {0, 0, 2, 1, 1, 1, 1, 2}},
        {"v2 five dims", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({1, 2}, {5, 9}, {2, 4}, {2, 3}), {1, 4, 6, 8, 10},
         "stride_slice_common_dim6", 0, {1, 10, 8, 80, 6}},
        // s[2], s[1], s[0], s[5], s[4], s[3], then the begins in that order.
        {"v2 five dims, steps", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({1, 2}, {5, 9}, {2, 4}, {2, 3}),
         {1, 4, 6, 8, 10}, "stride_slice_common_dim6", 15, {2, 1, 1, 1, 3, 1, 1, 0, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        MetalDispatchProbe probe(c.type, c.param);
        MetalLayerHarness& h = probe.harness;
        h.AddInput(c.dims, DATA_TYPE_FLOAT, SliceGatherRamp(c.dims));
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK) << c.what;
        const std::vector<mtl_standin::Dispatch> d = probe.Run();
        ASSERT_EQ(d.size(), 1u) << c.what;
        EXPECT_EQ(d[0].kernel, c.kernel) << c.what;
        const std::vector<int32_t> words = d[0].buffers.at(2).Words();
        // The record's full length is checked first, since the comparison below covers only some
        // of its words.
        EXPECT_EQ(words.size(), std::string(c.kernel) == "stride_slice_common" ? 17u : 27u) << c.what;
        EXPECT_EQ(SliceGatherWords(words, c.first, c.words.size()), c.words) << c.what;
        const DimsVector& out = h.output(0)->GetBlobDesc().dims;
        // Channels round up to whole quads, and dims after the third fold into the grid's width.
        // The five-dim slice gives {1, 4, 2, 8, 3}: width 8 x 3 = 24, height 2 and depth 1.
        const int slices = (out[1] + 3) / 4;
        ExpectSliceGatherGrid(d[0], MTLSizeMake(DimsVectorUtils::Count(out, 3), out.size() > 2 ? out[2] : 1,
                                                out[0] * slices));
    }
}

// Init checks the record against both shapes. An output larger than the slice would make the
// kernel step past the input, so the output dims in the table are as important as the record.
TEST(MetalStrideSliceTest, SlicesReadingOutsideTheInputFailInit) {
    struct Case {
        const char* what;
        LayerType type;
        std::shared_ptr<LayerParam> param;
        DimsVector input, output;
        int code;
        const char* message;
    };
    const char* const invalid = "Error: StrideSliceLayerParam is invalid";
    // Reads are begin + i x stride for each output position. Begin 7 on width 7 is already
    // outside, as the last column is 6. Begin 1 with stride 2 and four outputs reads columns 1, 3,
    // 5 and 7, so just the last one is outside. In the final row, columns 2 to 4 give three
    // values, while the output asks for five. Lists of unequal length are a parameter error; the
    // other rows are model errors.
    const Case cases[] = {
        {"no param", LAYER_STRIDED_SLICE, std::make_shared<LayerParam>(), {1, 4, 3, 7}, {1, 4, 3, 7}, KRNERR_MODEL_ERR,
         "Error: StrideSliceLayerParam is nil"},
        {"begin past the width", LAYER_STRIDED_SLICE, SliceRecordOf({7, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}),
         {1, 4, 3, 7}, {1, 4, 3, 1}, KRNERR_MODEL_ERR, invalid},
        {"last read past the width", LAYER_STRIDED_SLICE, SliceRecordOf({1, 0, 0, 0}, {0, 0, 0, 0}, {2, 1, 1, 1}),
         {1, 4, 3, 7}, {1, 4, 3, 4}, KRNERR_MODEL_ERR, invalid},
        {"a zero stride", LAYER_STRIDED_SLICE, SliceRecordOf({0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 1, 1}),
         {1, 4, 3, 7}, {1, 4, 3, 7}, KRNERR_MODEL_ERR, invalid},
        {"three entries for four dims", LAYER_STRIDED_SLICE, SliceRecordOf({0, 0, 0}, {0, 0, 0}, {1, 1, 1}),
         {1, 4, 3, 7}, {1, 4, 3, 7}, KRNERR_MODEL_ERR, invalid},
        {"v2 no param", LAYER_STRIDED_SLICE_V2, std::make_shared<LayerParam>(), {1, 4, 3, 3}, {1, 4, 3, 3},
         KRNERR_MODEL_ERR, "Error: StrideSliceLayerParamV2 is nil"},
        {"v2 ranks differ", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({0}, {3}, {2}, {1}), {1, 4, 3, 3}, {1, 4, 9},
         KRNERR_MODEL_ERR, "Error: StrideSliceLayerParamV2 not support different dim_size!"},
        {"v2 seven dims", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({0}, {2}, {6}, {1}), {1, 2, 1, 1, 1, 1, 2},
         {1, 2, 1, 1, 1, 1, 2}, KRNERR_MODEL_ERR, "Error: StrideSliceLayerParamV2 not support dim_size>6!"},
        // An axis listed twice is sliced by its last entry, as on every device
        // (rows 1 and 2): an output of three rows is not that slice.
        {"v2 an axis twice", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({0, 1}, {3, 3}, {2, -2}, {1, 1}), {1, 4, 3, 3},
         {1, 4, 3, 3}, KRNERR_MODEL_ERR, invalid},
        {"v2 lists of two lengths", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({0, 1}, {3}, {2}, {1}), {1, 4, 3, 3},
         {1, 4, 3, 3}, KRNERR_PARAM_ERR, "StrideSliceV2Layer param of axes, ends, strides size is invalid"},
        {"v2 an output past the slice", LAYER_STRIDED_SLICE_V2, SliceV2RecordOf({2}, {5}, {3}, {1}), {1, 4, 3, 5},
         {1, 4, 3, 5}, KRNERR_MODEL_ERR, invalid},
    };
    for (const Case& c : cases) {
        // The input is a float blob and there is no resource, since a slice is described wholly by
        // its record and the two shapes.
        const Status status = SliceGatherAccInit(c.type, c.param.get(), nullptr, {c.input}, c.output);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
    }
}

}  // namespace
}  // namespace krni
