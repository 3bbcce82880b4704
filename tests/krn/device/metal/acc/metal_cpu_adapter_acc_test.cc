/*
 * Runs layers on a Metal harness through their ARM accelerations and checks what crosses between
 * Metal and host memory: values, layout, pad lanes, constants, status codes and run-time shapes.
 * Two probe layer types share one acceleration that stores what it read in a process-wide record,
 * and a test may put a shape into that record before a forward. The fixture registers the probes
 * once and resets the record before each test, so tests of one process must not run side by side.
 * Expected values come from the ARM harness, from plain arithmetic or from the same graph on the
 * naive device.
 */
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/device/arm/arm_device.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"
#include "platform/metal/mtl_buffer.h"
#include "support/arm_layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/spy_layer.h"
#include "support/test_graph.h"
#include "support/test_layers.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::MetalLayerHarness;

// Probe layers whose ARM acceleration sums its inputs over their whole
// memory (pad lanes included), keeps what it read, and can give its output a
// shape of its own at run time.
constexpr LayerType kAdapterPackedProbe = static_cast<LayerType>(9412);
// The two types differ in the layout registered for them, so a test picks the host layout by
// picking the type. Neither number may collide with another registered layer type.
constexpr LayerType kAdapterPlainProbe = static_cast<LayerType>(9413);

// Data flows both ways: the acceleration fills inputs with one flat vector per input of the latest
// forward, while a test sets runtime_dims, whose empty state leaves the output shape alone.
struct AdapterProbeRecord {
    std::vector<std::vector<float>> inputs;
    DimsVector runtime_dims;
};

// The test never holds the acceleration object that runs, so the two meet through this one static.
AdapterProbeRecord& ProbeRecord() {
    static AdapterProbeRecord record;
    return record;
}

// Asks the ARM device for the memory size instead of multiplying the dims, so that padding counts:
// an NC4HW4 blob of {1, 3, 2, 2} gives 16 floats, not 12.
int64_t ProbeElements(Blob* blob) {
    ArmDevice device(DEVICE_ARM);
    return device.Calculate(blob->GetBlobDesc()).dims[0];
}

class AdapterProbeAcc : public ArmLayerAcc {
protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {
        AdapterProbeRecord& record = ProbeRecord();
        // Without this, inputs[0] would still be that of the first forward after a second one.
        record.inputs.clear();
        for (Blob* input : inputs) {
            const float* data = BlobData<float>(input);
            record.inputs.emplace_back(data, data + ProbeElements(input));
        }
        float* out = BlobData<float>(outputs[0]);
        // The bound comes from the output's descriptor, which still has its old dims here; the
        // run-time shape must not be applied before this loop ends.
        for (int64_t i = 0; i < ProbeElements(outputs[0]); ++i) {
            out[i] = 0.0f;
            for (const auto& values : record.inputs) {
                // An input shorter than the output counts as zeros past its end.
                out[i] += i < static_cast<int64_t>(values.size()) ? values[i] : 0.0f;
            }
        }
        // Only the descriptor changes, after the values are written, so even {1, 2, 30, 40} over
        // an output of {1, 2, 3, 4} writes no more than the memory laid out for 24 elements.
        if (!record.runtime_dims.empty()) {
            outputs[0]->GetBlobDesc().dims = record.runtime_dims;
        }
        return Status();
    }
};

class AdapterPackedProbeLayer : public nimbo_test::SameShapeTestLayer {
public:
    AdapterPackedProbeLayer() : SameShapeTestLayer(kAdapterPackedProbe) {}
};

class AdapterPlainProbeLayer : public nimbo_test::SameShapeTestLayer {
public:
    AdapterPlainProbeLayer() : SameShapeTestLayer(kAdapterPlainProbe) {}
};

// The registrars are locals whose constructors do the work, and the entries have to outlast them.
// call_once keeps the SetUp of later tests from registering the same types again.
void RegisterAdapterProbes() {
    static std::once_flag once;
    std::call_once(once, [] {
        nimbo_test::RegisterTestLayers();
        nimbo_test::RegisterSpyLayer();
        TypeLayerRegister<TypeLayerCreator<AdapterPackedProbeLayer>> packed(kAdapterPackedProbe);
        TypeLayerRegister<TypeLayerCreator<AdapterPlainProbeLayer>> plain(kAdapterPlainProbe);
        ArmTypeLayerAccRegister<AdapterProbeAcc> packed_acc(kAdapterPackedProbe);
        // One acceleration class serves both types; this entry is what makes the packed type's
        // blobs arrive in NC4HW4.
        ArmTypeLayerLayoutRegister packed_layout(
            kAdapterPackedProbe, ArmAppendImplementedLayout(kAdapterPackedProbe, DATA_FORMAT_NC4HW4));
        ArmTypeLayerAccRegister<AdapterProbeAcc> plain_acc(kAdapterPlainProbe);
        ArmTypeLayerLayoutRegister plain_layout(kAdapterPlainProbe,
                                                ArmAppendImplementedLayout(kAdapterPlainProbe, DATA_FORMAT_NCHW));
    });
}

class MetalCpuAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterAdapterProbes();
        // A runtime_dims left by an earlier test would reshape the output of the next one.
        ProbeRecord() = AdapterProbeRecord();
    }
};

// The tolerance is absolute up to a magnitude of one and relative beyond it: with 1e-3, an
// expected 0.5 may be off by 0.001 and an expected 3 by 0.003. A size mismatch leaves this helper
// before the loop can read past the shorter vector, but the calling test goes on.
void ExpectNearValues(const std::vector<float>& got, const std::vector<float>& want, float tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0f, std::fabs(want[i]))) << i;
    }
}

TEST_F(MetalCpuAdapterTest, RunsTheArmAccelerationInPlainAndPackedLayouts) {
    for (LayerType type : {nimbo_test::kAddOneLayerType, nimbo_test::kPackedAddOneLayerType}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const DimsVector dims = {2, 3, 4, 5};
        const std::vector<float> values = nimbo_test::RandomFloats(120, 17, -3.0f, 3.0f);
        MetalLayerHarness metal(type);
        metal.AddInput(dims, DATA_TYPE_FLOAT, values);
        metal.AddOutput();
        ASSERT_EQ(metal.Init(), KRN_OK);
        ASSERT_EQ(metal.Forward(), KRN_OK);
        // The ARM layout decides: NCHW host blobs are filled directly, NC4HW4
        // ones through a staging mat; half Metal blobs become float ones.
        MetalCpuAdapterAcc adapter(type);
        EXPECT_EQ(adapter.GetCpuLayerAccDataFormat(),
                  type == nimbo_test::kAddOneLayerType ? DATA_FORMAT_NCHW : DATA_FORMAT_NC4HW4);
        EXPECT_EQ(adapter.GetCpuLayerAccPrecision(DATA_TYPE_HALF), DATA_TYPE_FLOAT);

        nimbo_test::ArmLayerHarness arm(type);
        std::vector<float> halves = values;
        // The Metal input is stored in halves, so the ARM input takes the same rounding; otherwise
        // the comparison would also measure the input's loss of precision.
        for (float& v : halves) v = half_float::half::HalfBitsToFloat(half_float::half::FloatToHalfBitsNearestEven(v));
        const DataFormat arm_format = type == nimbo_test::kAddOneLayerType ? DATA_FORMAT_NCHW : DATA_FORMAT_NC4HW4;
        arm.AddInput(dims, DATA_TYPE_FLOAT, halves, "", arm_format);
        arm.AddOutput()->GetBlobDesc().data_format = arm_format;
        ASSERT_EQ(arm.Init(), KRN_OK);
        ASSERT_EQ(arm.Forward(), KRN_OK);
        ExpectNearValues(metal.OutputValues(), arm.OutputValues(), 1e-3f);
    }
}

TEST_F(MetalCpuAdapterTest, PackedInputsHaveZeroPadLanesWhateverTheGpuHeld) {
    MetalLayerHarness h(kAdapterPackedProbe);
    // Channel 0 holds 1 to 4, channel 1 holds 5 to 8 and channel 2 holds 9 to 12, so pixel i packs
    // to 1 + i, 5 + i, 9 + i and one pad lane.
    Blob* input = h.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // A one in each of the Metal blob's pad lanes.
    auto* halves = static_cast<uint16_t*>(mtl_standin::Bridge<MTLBuffer>(input->GetHandle().base)->contents());
    // 0x3c00 is 1.0 as a half, and i * 4 + 3 is the fourth lane of pixel i. The write has to come
    // before Forward, whose conversion to host memory reads this buffer.
    for (int i = 0; i < 4; ++i) halves[i * 4 + 3] = 0x3c00;
    ASSERT_EQ(h.Forward(), KRN_OK);
    ASSERT_EQ(ProbeRecord().inputs.size(), 1u);
    const std::vector<float>& seen = ProbeRecord().inputs[0];
    ASSERT_EQ(seen.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i * 4 + 3], 0.0f) << i;
        EXPECT_EQ(seen[i * 4 + 0], static_cast<float>(1 + i));
        EXPECT_EQ(seen[i * 4 + 2], static_cast<float>(9 + i));
    }
}

TEST_F(MetalCpuAdapterTest, AConstantInputIsNotCopiedAndStillReachesTheInnerAcceleration) {
    MetalLayerHarness h(kAdapterPlainProbe);
    const std::vector<float> data = {1, 2, 3, 4, 5, 6};
    const std::vector<float> constant = {10, 20, 30, 40, 50, 60};
    h.AddInput({1, 2, 1, 3}, DATA_TYPE_FLOAT, data);
    h.AddConstant("weights", {1, 2, 1, 3}, DATA_TYPE_FLOAT, constant);
    // The Metal blob of the constant holds zeros: a copy would overwrite it.
    h.AddInput({1, 2, 1, 3}, DATA_TYPE_FLOAT, std::vector<float>(6, 0.0f), "weights");
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // Data plus constant, from 1 + 10 to 6 + 60. Had the Metal zeros been copied over the
    // constant, the sums would be the data alone, 1 to 6.
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{11, 22, 33, 44, 55, 66}));
}

TEST_F(MetalCpuAdapterTest, InitRefusesWhatTheAdapterCannotServe) {
    {
        MetalLayerHarness h(nimbo_test::kAddOneLayerType);
        // The type runs with float data in the other tests; with INT32 no acceleration is found
        // for it, and the log names its number.
        h.AddInput({1, 3, 2, 2}, DATA_TYPE_INT32);
        h.AddOutput("", DATA_TYPE_INT32);
        // gtest allows one stderr capture at a time, so it must be ended before the next block
        // starts another.
        testing::internal::CaptureStderr();
        const Status status = h.Init();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_NULL_PARAM);
        EXPECT_EQ(status.message(), "layer acc is nil");
        EXPECT_NE(log.find("layer acc with type (9001) is nil"), std::string::npos) << log;
    }
    {
        // This type reaches the adapter but has no ARM acceleration behind it, hence another code
        // and message than above.
        MetalLayerHarness h(nimbo_test::kSpyLayerType);
        h.AddInput({1, 3, 2, 2});
        h.AddOutput();
        testing::internal::CaptureStderr();
        const Status status = h.Init();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "cpu adapter acc is null");
    }
    {
        // A context of another device.
        MetalCpuAdapterAcc adapter(nimbo_test::kAddOneLayerType);
        std::unique_ptr<Context> arm(GetDevice(DEVICE_ARM)->CreateContext(0));
        BlobDesc desc;
        desc.device_type = DEVICE_METAL;
        desc.dims = {1, 1, 1, 1};
        Blob in(desc), out(desc);
        // Init is called directly so that the test can choose the context. The param and resource
        // are null as well, but the message shows that the context conversion is what fails.
        const Status status = adapter.Init(arm.get(), nullptr, nullptr, {&in}, {&out});
        EXPECT_EQ(status, KRNERR_NULL_PARAM);
        EXPECT_EQ(status.message(), "Metal Context Convert failed");
    }
}

TEST_F(MetalCpuAdapterTest, ARuntimeOutputShapeReachesTheMetalBlobWhileItFits) {
    MetalLayerHarness h(kAdapterPlainProbe);
    h.AddInput({1, 2, 3, 4}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(24, 3));
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // Set after Init, so the output buffer is sized for 24 elements and the 12 of the new shape
    // fit.
    ProbeRecord().runtime_dims = {1, 2, 3, 2};
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 2, 3, 2}));
    EXPECT_EQ(h.OutputValues().size(), 12u);

    // Larger than the Metal buffer holds: refused before any conversion.
    ProbeRecord().runtime_dims = {1, 2, 30, 40};
    testing::internal::CaptureStderr();
    const Status status = h.Forward();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(status.message(), "metal output blob too small");
    // A refused forward keeps the dims of the last good one, so the descriptor does not claim more
    // elements than the buffer holds.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 2, 3, 2}));
}

TEST_F(MetalCpuAdapterTest, AGrowingReshapeGetsHostMemoryForItsNewDims) {
    for (LayerType type : {nimbo_test::kAddOneLayerType, nimbo_test::kPackedAddOneLayerType}) {
        MetalLayerHarness h(type);
        h.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(12, 4));
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        // This forward puts the host memory for the small dims to use before the reshape outgrows
        // it.
        ASSERT_EQ(h.Forward(), KRN_OK);
        // 1386 values follow 12, and seven channels leave a pad lane in the second slice of the
        // packed layout.
        const std::vector<float> values = nimbo_test::RandomFloats(2 * 7 * 9 * 11, 5, -2.0f, 2.0f);
        h.SetInputDims(0, {2, 7, 9, 11}, values);
        ASSERT_EQ(h.Reshape(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // Read back from the Metal blob, the input already has its half rounding, so only the
        // added one is left to compare.
        std::vector<float> want = nimbo_test::MetalBlobValues(h.input(0));
        for (float& v : want) v += 1.0f;
        ExpectNearValues(h.OutputValues(), want, 1e-3f);
    }
}

// x -> Metal ReLU -> adapted add-one -> Metal Sqrt, fed and read through mats.
std::vector<float> RunMixedNetwork(DeviceType device, const std::vector<float>& values) {
    auto graph = std::make_shared<nimbo_test::TestGraphInterpreter>();
    const DimsVector dims = {1, 5, 3, 4};
    graph->AddInput("x", dims);
    graph->AddLayer(LAYER_RELU, "relu", {"x"}, {"r"}, nullptr, "ReLU");
    graph->AddLayer(nimbo_test::kAddOneLayerType, "add_one", {"r"}, {"a"}, nullptr, "AddOne");
    // The order keeps the root real: ReLU gives at least 0 and add-one at least 1. An input of -2
    // ends as 1, an input of 3 as 2.
    graph->AddLayer(LAYER_SQRT, "sqrt", {"a"}, {"out"}, nullptr, "Sqrt");
    graph->AddOutput("out");
    NetworkConfig config;
    config.device_type = device;
    config.library_path = {NIMBO_METAL_LIBRARY};
    ModelConfig model;
    Instance instance(config, model);
    Status status = instance.Init(graph, {});
    EXPECT_EQ(status, KRN_OK) << status.message();
    // ASSERT macros need a void function, so a failure returns an empty vector, which the caller's
    // size checks catch.
    if (status != KRN_OK) return {};
    // The mats are naive floats whatever the device, so the instance has to convert on the way in
    // and out.
    auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, dims);
    std::copy(values.begin(), values.end(), static_cast<float*>(mat->GetData()));
    EXPECT_EQ(instance.SetInputMat(mat, MatConvertParam()), KRN_OK);
    EXPECT_EQ(instance.Forward(), KRN_OK);
    std::shared_ptr<Mat> out;
    status = instance.GetOutputMat(out);
    EXPECT_EQ(status, KRN_OK) << status.message();
    if (!out) return {};
    const float* data = static_cast<const float*>(out->GetData());
    // The three layers work element by element, so the output is as long as the input. The values
    // are copied because the memory belongs to the mat.
    return std::vector<float>(data, data + values.size());
}

TEST_F(MetalCpuAdapterTest, AMixedMetalNetworkEqualsTheCpuDevice) {
    const std::vector<float> values = nimbo_test::RandomFloats(60, 23, -3.0f, 3.0f);
    const std::vector<float> expected = RunMixedNetwork(DEVICE_NAIVE, values);
    // Stops the test if the naive run failed; two empty vectors would otherwise compare as equal.
    ASSERT_EQ(expected.size(), values.size());
    ExpectNearValues(RunMixedNetwork(DEVICE_METAL, values), expected, 2e-3f);
}

}  // namespace
}  // namespace krni
