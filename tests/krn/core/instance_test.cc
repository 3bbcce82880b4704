/*
 * Drives Instance through Init, Reshape, Forward and the mat helpers, and checks what constant
 * folding leaves in the network's resource. Small graphs are built by hand: one with a shape layer
 * whose output can be folded and is read back through a spy layer, and one that adds one to two
 * separate inputs. ObservedGraph gives access to the resource the instance works on, so folder
 * state and network output can be compared after the same step. The own-format models go through a
 * creation helper instead.
 */
#include "krn/core/instance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/device/cpu/cpu_device.h"
#include "krn/interpreter/net_resource.h"
#include "observed_graph.h"
#include "support/blob_factory.h"
#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/spy_layer.h"
#include "support/test_layers.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::Int32Values;
using nimbo_test::ObservedGraph;
using nimbo_test::TestGraphInterpreter;

// The type that may run without folding and folds only when that fails.
constexpr DeviceType kFoldOnFailureDevice = static_cast<DeviceType>(0x1020);

NetworkConfig ConfigFor(DeviceType device) {
    NetworkConfig config;
    config.device_type = device;
    return config;
}

// x -> shape (type text as given) -> s; use = Spy(s, x) -> y, so y holds the
// bytes of s as the running network sees them.
std::shared_ptr<ObservedGraph> ShapeGraph(const std::string& type_str = "Shape") {
    // Registered here so that a test using this helper has the layers in place before Init.
    nimbo_test::RegisterTestLayers();
    nimbo_test::RegisterSpyLayer();
    auto graph = std::make_shared<ObservedGraph>();
    graph->AddInput("x", {1, 2, 2, 2});
    // type_str changes the layer's type text while its type value stays the same, which lets a
    // test show that the text makes the difference for folding.
    graph->AddLayer(nimbo_test::kShapeTestLayerType, "shape", {"x"}, {"s"}, nullptr, type_str);
    graph->AddLayer(nimbo_test::kSpyLayerType, "use", {"s", "x"}, {"y"});
    graph->AddOutput("y");
    return graph;
}

// Inputs a_in and b_in, each through add one.
std::shared_ptr<ObservedGraph> AddOneGraph() {
    nimbo_test::RegisterTestLayers();
    auto graph = std::make_shared<ObservedGraph>();
    // b goes in before a, so insertion order and name order differ; the input mat test relies on
    // this to tell which of them picks the default input.
    for (const std::string prefix : {"b", "a"}) {
        graph->AddInput(prefix + "_in", {1, 3, 2, 2});
        graph->AddLayer(nimbo_test::kAddOneLayerType, prefix + "_add", {prefix + "_in"}, {prefix + "_out"});
        graph->AddOutput(prefix + "_out");
    }
    return graph;
}

// Copies values to the front of a new float mat. There must not be more values than the mat has
// elements; with fewer, the rest is not written here.
std::shared_ptr<Mat> FloatMat(const DimsVector& dims, const std::vector<float>& values) {
    auto mat = std::make_shared<Mat>(DEVICE_NAIVE, NCHW_FLOAT, dims);
    float* data = static_cast<float*>(mat->GetData());
    for (size_t i = 0; i < values.size(); ++i) {
        data[i] = values[i];
    }
    return mat;
}

// count must not exceed the mat's elements; a smaller count reads just the front.
std::vector<float> MatValues(const Mat& mat, size_t count) {
    const float* data = static_cast<const float*>(mat.GetData());
    return std::vector<float>(data, data + count);
}

TEST(InstanceTest, FolderOnlyForGraphsWithAShapeLayer) {
    for (const std::string type_str : {"Shape", "Dims"}) {
        auto graph = ShapeGraph(type_str);
        NetworkConfig config = ConfigFor(DEVICE_NAIVE);
        ModelConfig model;
        Instance instance(config, model);
        ASSERT_EQ(instance.Init(graph, {}, {}), KRN_OK) << type_str;
        // The resource of the instance's own copy of the model, which is where the folder leaves
        // its results.
        NetResource* resource = graph->CopyResource();
        ASSERT_NE(resource, nullptr);
        if (type_str == "Shape") {
            EXPECT_EQ(resource->const_layer_names, (std::set<std::string>{"shape"}));
            // Init got no shapes, so minimum and maximum are both the model's own 1x2x2x2.
            EXPECT_EQ(resource->extra_blob_shapes, resource->blob_shapes);
            EXPECT_EQ(resource->blob_shapes["x"], (DimsVector{1, 2, 2, 2}));
        } else {
            EXPECT_TRUE(resource->const_layer_names.empty());
            EXPECT_TRUE(resource->blob_shapes.empty());
            EXPECT_TRUE(resource->extra_blob_shapes.empty());
        }
        // The engine's model stays untouched.
        EXPECT_TRUE(graph->GetNetResource()->const_layer_names.empty());
    }
}

TEST(InstanceTest, MinimumAndMaximumShapesAreFoldedInTurn) {
    struct Case {
        InputShapesMap min_shapes;
        InputShapesMap max_shapes;
        DimsVector min_x;
        DimsVector max_x;
    };
    const Case cases[] = {
        {{{"x", {1, 2, 1, 1}}}, {{"x", {1, 2, 3, 3}}}, {1, 2, 1, 1}, {1, 2, 3, 3}},
        // Without maximum shapes the network runs the model's own; so must the folder.
        {{{"x", {1, 2, 1, 1}}}, {}, {1, 2, 1, 1}, {1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        auto graph = ShapeGraph();
        NetworkConfig config = ConfigFor(DEVICE_NAIVE);
        ModelConfig model;
        Instance instance(config, model);
        ASSERT_EQ(instance.Init(graph, c.min_shapes, c.max_shapes), KRN_OK);
        NetResource* resource = graph->CopyResource();
        // Minimum shapes end up in extra_blob_shapes and maximum shapes in blob_shapes.
        EXPECT_EQ(resource->extra_blob_shapes["x"], c.min_x);
        EXPECT_EQ(resource->blob_shapes["x"], c.max_x);
        // The maximum is folded last, so its dims stay in the constant: 1, 2, 3, 3 in the first
        // case and 1, 2, 2, 2 in the second.
        EXPECT_EQ(Int32Values(resource->constants["s"]), std::vector<int32_t>(c.max_x.begin(), c.max_x.end()));

        BlobMap inputs;
        ASSERT_EQ(instance.GetAllInputBlobs(inputs), KRN_OK);
        // The network must stand at the dims the constant was folded for, or s would describe
        // another shape.
        EXPECT_EQ(inputs["x"]->GetBlobDesc().dims, c.max_x);
    }
}

TEST(InstanceTest, FoldOnFailureDeviceFoldsOnlyAfterAFailedFirstAttempt) {
    // Puts the CPU device behind another type, so the fold-on-failure path is taken with layers
    // that can really run.
    TypeDeviceRegister<CpuDevice> device_register(kFoldOnFailureDevice);
    // Initialises an instance of the graph on the device; returns what it printed.
    auto init = [](const std::shared_ptr<ObservedGraph>& graph, Instance& instance) {
        testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and the lambda returns
        // the captured text.
        EXPECT_EQ(instance.Init(graph, {}, {}), KRN_OK);
        // Pushes buffered output into the capture before it is read.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    const std::string info = "Init network failed. Try to re-init it with const folder";
    NetworkConfig config = ConfigFor(kFoldOnFailureDevice);
    ModelConfig model;

    // Every layer runs on the device as it is: no folder, no line.
    auto plain = AddOneGraph();
    Instance direct(config, model);
    EXPECT_EQ(init(plain, direct).find(info), std::string::npos);
    EXPECT_TRUE(plain->CopyResource()->blob_shapes.empty());

    // The shape layer's constant output gets no acceleration off the CPU
    // device, so the first attempt fails; folding removes the layer.
    auto shaped = ShapeGraph();
    Instance folded(config, model);
    // The printed line shows that a first attempt failed; the Forward below shows that the retry
    // left a usable network.
    EXPECT_NE(init(shaped, folded).find(info), std::string::npos);
    EXPECT_EQ(shaped->CopyResource()->const_layer_names, (std::set<std::string>{"shape"}));
    EXPECT_EQ(folded.Forward(), KRN_OK);
}

TEST(InstanceTest, FailedReshapeLeavesFolderAndNetworkAlike) {
    auto graph = ShapeGraph();
    NetworkConfig config = ConfigFor(DEVICE_NAIVE);
    ModelConfig model;
    Instance instance(config, model);
    ASSERT_EQ(instance.Init(graph, {{"x", {1, 2, 2, 2}}}), KRN_OK);
    NetResource* resource = graph->CopyResource();

    // The dims 1x2x4x4 hold 32 floats, 128 bytes, against 8 floats and 32 bytes for the planned
    // dims. The two cases fail at different points, the second after constants have already
    // changed, so going back to the old state is tested for both.
    const struct {
        DimsVector dims;
        int code;
        const char* message;
    } refusals[] = {
        // Memory was planned for 1x2x2x2.
        {{1, 2, 4, 4}, KRNERR_INST_ERR,
         "network input x takes 128 bytes of device memory at these dims, where 32 were planned: reshape exceeds "
         "planned blob memory"},
        // Folds, but the network refuses the input after its layers took the
        // constants of these dims.
        {{1, 2, -1, 2}, KRNERR_LAYER_ERR, "blob dims is invaid"},
    };
    BlobMap outputs;
    ASSERT_EQ(instance.GetAllOutputBlobs(outputs), KRN_OK);
    // Taken once and read after each Forward, which relies on the output staying in the same
    // memory through refused and accepted reshapes. The spy layer put the int32 bytes of s there,
    // hence the cast.
    const int32_t* y = reinterpret_cast<const int32_t*>(BlobFactory::Data(outputs["y"]));
    for (const auto& refusal : refusals) {
        const Status status = instance.Reshape({{"x", refusal.dims}});
        EXPECT_EQ(status, refusal.code);
        EXPECT_EQ(status.message(), refusal.message);
        // The folder's side: recorded shape and constant are those of the last accepted dims.
        EXPECT_EQ(resource->blob_shapes["x"], (DimsVector{1, 2, 2, 2}));
        EXPECT_EQ(Int32Values(resource->constants["s"]), (std::vector<int32_t>{1, 2, 2, 2}));

        // The network's side: a Forward shows which constant the layers really use, which the
        // resource alone would not.
        ASSERT_EQ(instance.Forward(), KRN_OK);
        EXPECT_EQ(std::vector<int32_t>(y, y + 4), (std::vector<int32_t>{1, 2, 2, 2})) << refusal.message;
    }

    // A smaller shape still fits and folds.
    ASSERT_EQ(instance.Reshape({{"x", {1, 2, 1, 2}}}), KRN_OK);
    ASSERT_EQ(instance.Forward(), KRN_OK);
    // Four floats take 16 of the 32 planned bytes, and s follows the new dims.
    EXPECT_EQ(std::vector<int32_t>(y, y + 4), (std::vector<int32_t>{1, 2, 1, 2}));
}

// Outputs of layers computed before the forward, from the input dims or from
// constants alone, through the public API of an own-format model: the values
// of the dims the instance holds, after each reshape (a refused one keeps
// the previous dims), as float, and as int32 where the blob holds int32.
TEST(InstanceTest, OutputsKnownBeforeTheForwardHoldTheirValues) {
    const std::string header = "1 3 1 4206624772";
    // Model with a fill value for ConstantOfShape and a constant k of {2, 3}. The case that takes
    // its shape from a Shape layer ignores k; the one that reads k gets a 2x3 output, six copies
    // of the value.
    const auto fill = [](float value) {
        return nimbo_test::OwnModel(1, [=](Serializer& s) {
            nimbo_test::PutLayerHeader(s, "ConstantOfShape", "cos");
            nimbo_test::PutFloatBuffer(s, {value}, {1});
            nimbo_test::PutConstants(s, {{"k", nimbo_test::Int32Buffer({2, 3}, {2})}});
        });
    };
    // Start 10, limit 0 and step -3 give 10, 7, 4, 1; the next value, -2, would pass the limit, so
    // there are four.
    const std::string range = nimbo_test::OwnModel(0, [](Serializer& s) {
        nimbo_test::PutConstants(s, {{"a", nimbo_test::Int32Buffer({10}, {1})},
                                     {"b", nimbo_test::Int32Buffer({0}, {1})},
                                     {"c", nimbo_test::Int32Buffer({-3}, {1})}});
    });
    // One reshape, if given, then a forward: code is the expected reshape result, dims and values
    // are what out must hold afterwards.
    struct Step {
        DimsVector reshape;  // empty: none
        int code;
        DimsVector dims;
        std::vector<float> values;
    };
    const struct {
        const char* name;
        std::string description;
        std::string model;
        DimsVector min, max;
        // Steps run in order on one instance, each from the dims the last one left. In the Shape
        // case the maximum 2x3x4x5x6 has 720 elements; 3x3x4x5x6 needs 1080 and is refused, so out
        // still shows 1, 2, 3, 4, 5. Then 2x3x4x5 needs 120 and is accepted, and out shrinks to
        // four values.
        std::vector<Step> steps;
        // Set when out is an integer blob, which is then also read as an NC_INT32 mat.
        bool int32;
    } cases[] = {
        {"Shape",
         nimbo_test::OwnDescription(header, "data 5 1 2 3 4 5 0", "out", {"Shape zq7 1 1 data out"}),
         nimbo_test::OwnModel(0),
         {1, 2, 3, 4, 5},
         {2, 3, 4, 5, 6},
         {{{}, KRN_OK, {5}, {2, 3, 4, 5, 6}},
          {{1, 2, 3, 4, 5}, KRN_OK, {5}, {1, 2, 3, 4, 5}},
          {{3, 3, 4, 5, 6}, KRNERR_INST_ERR, {5}, {1, 2, 3, 4, 5}},
          {{2, 3, 4, 5}, KRN_OK, {4}, {2, 3, 4, 5}}},
         true},
        {"ConstantOfShape of a Shape",
         nimbo_test::OwnDescription(header, "data 2 2 3 0", "out",
                                    {"Shape sh 1 1 data s", "ConstantOfShape cos 1 1 s out"}),
         fill(-2.0f),
         {1, 1},
         {2, 3},
         {{{}, KRN_OK, {2, 3}, std::vector<float>(6, -2.0f)}, {{1, 3}, KRN_OK, {1, 3}, {-2.0f, -2.0f, -2.0f}}},
         false},
        {"ConstantOfShape of a constant",
         nimbo_test::OwnDescription(header, "data 2 2 3 0", "out", {"ConstantOfShape cos 1 1 k out"}),
         fill(1.5f),
         {},
         {},
         {{{}, KRN_OK, {2, 3}, std::vector<float>(6, 1.5f)}},
         false},
        {"Range of int32 constants",
         nimbo_test::OwnDescription(header, "data 2 2 3 0", "out", {"Range r 3 1 a b c out"}),
         range,
         {},
         {},
         {{{}, KRN_OK, {4}, {10, 7, 4, 1}}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model's own shapes where no range is given: a model whose layers
        // read no input has none to reshape.
        const InputShapesMap min = c.min.empty() ? InputShapesMap() : InputShapesMap{{"data", c.min}};
        const InputShapesMap max = c.max.empty() ? InputShapesMap() : InputShapesMap{{"data", c.max}};
        nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, c.description, c.model,
                                                                        DEVICE_NAIVE, PRECISION_HIGH, min, max);
        ASSERT_TRUE(made.instance) << made.status.description();
        for (const Step& step : c.steps) {
            if (!step.reshape.empty()) {
                // A refused reshape does not end the step: the forward below must still work at
                // the previous dims.
                EXPECT_EQ(made.instance->Reshape({{"data", step.reshape}}).code(), step.code);
            }
            const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance);
            ASSERT_EQ(run.status, KRN_OK) << run.status.description();
            EXPECT_EQ(run.dims.at("out"), step.dims);
            EXPECT_EQ(run.outputs.at("out"), step.values);
            if (c.int32) {
                std::shared_ptr<Mat> ints;
                ASSERT_EQ(made.instance->GetOutputMat(ints, MatConvertParam(), "out", DEVICE_NAIVE, NC_INT32), KRN_OK);
                const int32_t* data = static_cast<const int32_t*>(ints->GetData());
                // Small integers are exact in float, so both reads can be compared with the same
                // expected list.
                EXPECT_EQ(std::vector<float>(data, data + step.values.size()), step.values);
            }
        }
    }
}

// An initialised CPU instance of the add-one graph.
class AddOneInstanceTest : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running on an instance that is not
    // initialised.
    void SetUp() override { ASSERT_EQ(instance.Init(AddOneGraph(), {}), KRN_OK); }

    // Members are built in declaration order, so config and model must stay above instance, whose
    // initialiser reads them.
    NetworkConfig config = ConfigFor(DEVICE_NAIVE);
    ModelConfig model;
    Instance instance{config, model};
};

TEST_F(AddOneInstanceTest, InputMatsGoToTheNamedOrFirstInput) {
    BlobMap inputs;
    ASSERT_EQ(instance.GetAllInputBlobs(inputs), KRN_OK);
    // Both inputs start at zero, so a write to the wrong one shows.
    BlobFactory::Fill(inputs["a_in"], std::vector<float>(12, 0.0f));
    BlobFactory::Fill(inputs["b_in"], std::vector<float>(12, 0.0f));

    std::vector<float> values(12);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(i);
    }
    // Without a name the mat goes to a_in, the first by name, although b_in was added to the graph
    // first.
    ASSERT_EQ(instance.SetInputMat(FloatMat({1, 3, 2, 2}, values), MatConvertParam()), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(inputs["a_in"]), values);
    EXPECT_EQ(BlobFactory::Values(inputs["b_in"]), std::vector<float>(12, 0.0f));
    ASSERT_EQ(instance.SetInputMat(FloatMat({1, 3, 2, 2}, values), MatConvertParam(), "b_in"), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(inputs["b_in"]), values);
}

TEST_F(AddOneInstanceTest, MatHelpersRejectMissingMatsAndNames) {
    // A network without any input blob.
    nimbo_test::RegisterSpyLayer();
    auto inputless = std::make_shared<TestGraphInterpreter>();
    // The spy layer reads a constant, so the network has a layer to run but no input to set.
    inputless->AddLayer(nimbo_test::kSpyLayerType, "copy", {"k"}, {"y"});
    inputless->AddConstant("k", {1}, {1});
    inputless->AddOutput("y");
    Instance no_inputs(config, model);
    ASSERT_EQ(no_inputs.Init(inputless, {}), KRN_OK);

    // The values do not matter, since the calls that get this mat must be refused.
    auto mat = FloatMat({1, 3, 2, 2}, {});
    std::shared_ptr<Mat> out;
    struct Case {
        Status status;
        int code;
        const char* message;
    };
    // The calls run while this array is filled, in the order written; the loop just compares.
    // a_out is an output and a_in an input, so asking for them the other way round counts as an
    // unknown name.
    const Case cases[] = {
        {instance.SetInputMat(nullptr, MatConvertParam(), "a_in"), 0x1000, "input mat is empty ,please check!"},
        {instance.SetInputMat(mat, MatConvertParam(), "a_out"), 0x4000, "instance dont have the input with name"},
        {no_inputs.SetInputMat(mat, MatConvertParam()), 0x4000, "instance dont have the input with name"},
        {instance.GetOutputMat(out, MatConvertParam(), "a_in"), 0x4000, "instance dont have the output with name"},
        // Six bytes of pixels for an input of 1x3x2x2.
        {instance.SetInputMat(std::make_shared<Mat>(DEVICE_NAIVE, N8UC3, DimsVector{1, 3, 1, 2}), MatConvertParam()),
         0x1000, "mat size does not match the blob"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, c.code) << c.message;
        EXPECT_EQ(c.status.message(), c.message);
    }
    // A refused GetOutputMat must not leave a mat behind.
    EXPECT_EQ(out, nullptr);
}

TEST_F(AddOneInstanceTest, OutputMatsAreReusedOnlyWhileTheyFit) {
    std::vector<float> values(12, 2.0f);
    // a_in at 2 gives a_out at 3; b_in is left unset because b_out is not read.
    ASSERT_EQ(instance.SetInputMat(FloatMat({1, 3, 2, 2}, values), MatConvertParam(), "a_in"), KRN_OK);
    ASSERT_EQ(instance.Forward(), KRN_OK);

    // Without a forward in between: converted once, the same mat.
    std::shared_ptr<Mat> first;
    ASSERT_EQ(instance.GetOutputMat(first, MatConvertParam(), "a_out"), KRN_OK);
    EXPECT_EQ(MatValues(*first, 12), std::vector<float>(12, 3.0f));
    // A marker: a second conversion would overwrite -1 with 3, so finding it again shows that the
    // mat was returned as it was.
    static_cast<float*>(first->GetData())[0] = -1.0f;
    std::shared_ptr<Mat> again;
    ASSERT_EQ(instance.GetOutputMat(again, MatConvertParam(), "a_out"), KRN_OK);
    EXPECT_EQ(again, first);
    EXPECT_EQ(MatValues(*again, 1)[0], -1.0f);

    // Another param converts again, into the same mat.
    MatConvertParam doubled;
    // 3 times 2 gives 6 in all 12 elements, the marked one included, so the mat was converted
    // again.
    doubled.scale = {2.0f, 2.0f, 2.0f, 2.0f};
    ASSERT_EQ(instance.GetOutputMat(again, doubled, "a_out"), KRN_OK);
    EXPECT_EQ(again, first);
    EXPECT_EQ(MatValues(*again, 12), std::vector<float>(12, 6.0f));

    // Another mat type gets a mat of its own; asking for floats again must not
    // write them into the smaller byte mat.
    std::shared_ptr<Mat> bytes;
    // The 12 elements take 12 bytes here and 48 as floats, so a byte mat has no room for the float
    // values.
    ASSERT_EQ(instance.GetOutputMat(bytes, MatConvertParam(), "a_out", DEVICE_NAIVE, N8UC3), KRN_OK);
    EXPECT_NE(bytes, first);
    EXPECT_EQ(bytes->GetMatType(), N8UC3);
    EXPECT_EQ(static_cast<unsigned char*>(bytes->GetData())[0], 3);
    std::shared_ptr<Mat> floats;
    ASSERT_EQ(instance.GetOutputMat(floats, MatConvertParam(), "a_out"), KRN_OK);
    // bytes is still held, so a new mat cannot have its address and different pointers mean
    // different mats.
    EXPECT_NE(floats, bytes);
    EXPECT_EQ(floats->GetMatType(), NCHW_FLOAT);
    EXPECT_EQ(MatValues(*floats, 12), std::vector<float>(12, 3.0f));

    // After a forward the same dims convert into the same mat.
    static_cast<float*>(floats->GetData())[0] = -1.0f;
    ASSERT_EQ(instance.Forward(), KRN_OK);
    ASSERT_EQ(instance.GetOutputMat(again, MatConvertParam(), "a_out"), KRN_OK);
    EXPECT_EQ(again, floats);
    // The -1 is gone, so the forward made the earlier values stale and the conversion ran again.
    EXPECT_EQ(MatValues(*again, 1)[0], 3.0f);

    // Other dims, another mat.
    ASSERT_EQ(instance.Reshape({{"a_in", {1, 3, 1, 1}}, {"b_in", {1, 3, 1, 1}}}), KRN_OK);
    // 4, 5, 6 plus one give the 5, 6, 7 expected below.
    ASSERT_EQ(instance.SetInputMat(FloatMat({1, 3, 1, 1}, {4, 5, 6}), MatConvertParam(), "a_in"), KRN_OK);
    ASSERT_EQ(instance.Forward(), KRN_OK);
    ASSERT_EQ(instance.GetOutputMat(again, MatConvertParam(), "a_out"), KRN_OK);
    // floats still holds the earlier mat, so another pointer means a new mat, sized for 3 elements
    // instead of 12.
    EXPECT_NE(again, floats);
    EXPECT_EQ(again->GetDims(), (DimsVector{1, 3, 1, 1}));
    EXPECT_EQ(MatValues(*again, 3), (std::vector<float>{5, 6, 7}));
}

}  // namespace
}  // namespace krni
