/*
 * Drives a network from Init through Forward, Reshape and the refusals between them, on graphs
 * small enough to work out by hand. The fixture holds the configurations, a hand-built graph and
 * the network; a test edits the configurations and the graph first, then calls Init, then fetches
 * blobs by name, writes inputs, runs Forward and compares outputs. Where the order of device calls
 * matters, the graph runs on a spy device whose hooks append their names to the shared list behind
 * SpyCalls(). That list, the table of hook failures and the global device map outlive a single
 * test, so tests clear or restore what they rely on.
 */
#include "krn/core/default_network.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/blob_int8.h"
#include "krn/core/blob_manager.h"
#include "krn/core/context.h"
#include "krn/device/metal/coreml_network.h"
#include "krn/interpreter/krn/model_interpreter.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "support/own_model.h"
#include "support/spy_device.h"
#include "support/spy_layer.h"
#include "support/test_graph.h"
#include "support/test_layers.h"

namespace krni {
namespace {

using nimbo_test::kAddOneLayerType;
using nimbo_test::kSpyLayerType;
using nimbo_test::SpyCalls;
using nimbo_test::TestGraphInterpreter;

// A layer type nothing registers.
constexpr LayerType kUnregisteredType = static_cast<LayerType>(9099);

// A sequence of hook names compared whole with SpyCalls(), so a missing, extra or reordered call
// fails the comparison. Calls{} expects that nothing was recorded.
typedef std::vector<std::string> Calls;

// Puts a spy device into the device map under a type; the previous entry comes back afterwards.
class DeviceSwap {
public:
    // Looks the type up with find, because operator[] would insert a null entry and hide whether
    // there was one before. For an absent type kept_ stays null, which the destructor reads as a
    // request to erase.
    explicit DeviceSwap(DeviceType type) : type_(type), spy_(std::make_shared<nimbo_test::SpyDevice>(type)) {
        DeviceMap& devices = GetGlobalDeviceMap();
        auto it = devices.find(type);
        if (it != devices.end()) {
            kept_ = it->second;
        }
        // The map and spy_ share one object, so settings changed through operator-> are seen by
        // networks that find the device in the map.
        devices[type] = spy_;
    }
    // Must run after the networks made on the swapped type are gone, so declare the swap before
    // them: locals are destroyed in reverse order.
    ~DeviceSwap() {
        if (kept_) {
            GetGlobalDeviceMap()[type_] = kept_;
        } else {
            // Assigning the null kept_ instead would leave a key that lookups still find, with no
            // device behind it.
            GetGlobalDeviceMap().erase(type_);
        }
    }

    // Lets a test change the spy between two networks, as with bfloat16_types, without another
    // swap.
    nimbo_test::SpyDevice* operator->() { return spy_.get(); }

private:
    DeviceType type_;
    std::shared_ptr<nimbo_test::SpyDevice> spy_;
    // Null when the type had no entry before the swap.
    std::shared_ptr<AbstractDevice> kept_;
};

// Shows the blobs and layer objects the network made.
class OpenNetwork : public DefaultNetwork {
public:
    // Reaches blobs that are neither network inputs nor outputs, such as a constant or the blob
    // between two layers. It needs the blob manager that Init makes, and also serves after an Init
    // that was refused once the blobs were typed.
    Blob* BlobNamed(const std::string& name) { return blob_manager_->GetBlob(name); }
    size_t LayerCount() const { return layers_.size(); }
};

// Gives each test a new graph and a new network. The helpers assume float blobs, so a test with
// another data type reads and writes its blobs itself.
class DefaultNetworkTest : public testing::Test {
protected:
    // Runs before each test, so the three support calls are repeated within one process. The naive
    // CPU device is the starting choice; tests that watch hooks switch to the spy device before
    // they call Init.
    void SetUp() override {
        nimbo_test::RegisterTestLayers();
        nimbo_test::RegisterSpyLayer();
        nimbo_test::UseSpyDevice();
        net_config.device_type = DEVICE_NAIVE;
    }

    // in {1,1,2,2} -> add one -> out.
    void AddOneGraph(const DimsVector& dims = {1, 1, 2, 2}) {
        graph.AddInput("in", dims);
        graph.AddLayer(kAddOneLayerType, "add", {"in"}, {"out"});
        graph.AddOutput("out");
    }

    // With no max_shapes the memory is planned from the dims in the graph. Changes to net_config
    // or the graph have to come before this call.
    Status Init(InputShapesMap max_shapes = {}) {
        return network.Init(net_config, model_config, &graph, {}, max_shapes, true);
    }

    // Returns null for a name that is not among the inputs or outputs asked for. The count check
    // comes first because operator[] alone would insert the name. The blob stays the network's
    // own, so the pointer must not outlive it.
    Blob* GetBlob(const std::string& name, bool input) {
        BlobMap blobs;
        if (input) {
            network.GetAllInputBlobs(blobs);
        } else {
            network.GetAllOutputBlobs(blobs);
        }
        return blobs.count(name) ? blobs[name] : nullptr;
    }

    // Writes first, first + 1 and so on over the elements of the current dims: Fill(in, 1) on
    // {1,1,2,2} writes 1, 2, 3, 4. Float blobs only.
    void Fill(Blob* blob, float first) {
        for (int64_t i = 0; i < BlobElementCount(blob); ++i) {
            BlobData<float>(blob)[i] = first + static_cast<float>(i);
        }
    }

    // Copies the values out, so the result stays as it was when a later Forward overwrites the
    // blob. The length follows the current dims: three values after a reshape to {1,1,1,3}.
    std::vector<float> Values(Blob* blob) {
        float* data = BlobData<float>(blob);
        return std::vector<float>(data, data + BlobElementCount(blob));
    }

    NetworkConfig net_config;
    ModelConfig model_config;
    // Declared before the network so that it is destroyed after it, members going in reverse
    // order.
    TestGraphInterpreter graph;
    OpenNetwork network;
};

TEST_F(DefaultNetworkTest, RunsTheGraphWithConstantInputsAndSkipsFoldedLayers) {
    // "fold" was computed by a folder: its output is a constant and the layer,
    // of a type nothing could create, gets no object.
    graph.AddInput("in", {1, 1, 2, 2});
    // If Init tried to create this layer it would fail with "CreateLayer failed", so a successful
    // Init is itself proof that the layer was skipped.
    graph.AddLayer(kUnregisteredType, "fold", {"in"}, {"k"});
    graph.AddLayer(kAddOneLayerType, "add", {"in", "k"}, {"out"});
    graph.AddOutput("out");
    graph.AddConstant("k", {1, 1, 2, 2}, {7, 7, 7, 7});
    // Init has to find the name here to pass the layer over; the constant k alone describes the
    // data, not the layer.
    graph.resource().const_layer_names.insert("fold");

    ASSERT_EQ(Init(), KRN_OK);
    // The graph names two layers, and one has an object.
    EXPECT_EQ(network.LayerCount(), 1u);
    // The constant input never changes and reads the constant's bytes.
    Blob* k = network.BlobNamed("k");
    EXPECT_EQ(k->GetFlag(), 2);
    EXPECT_EQ(Values(k), (std::vector<float>{7, 7, 7, 7}));
    Blob* in = GetBlob("in", true);
    Blob* out = GetBlob("out", false);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetBlobDesc().dims, (DimsVector{1, 1, 2, 2}));
    Fill(in, 1);
    ASSERT_EQ(network.Forward(), KRN_OK);
    // The inputs 1 to 4 come out one higher. The sevens of k leave no trace in the result, since
    // the layer adds one to its first input.
    EXPECT_EQ(Values(out), (std::vector<float>{2, 3, 4, 5}));
}

TEST_F(DefaultNetworkTest, RunsAModelOfTheOwnFormat) {
    ModelInterpreter reader;
    // The text description comes first and the model data second; Interpret takes both in one
    // vector.
    std::vector<std::string> params = {
        nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 1 2 2 0", "top", {"ReLU relu 1 1 data top"}),
        nimbo_test::OwnModel(0)};
    ASSERT_EQ(reader.Interpret(params), KRN_OK);
    ASSERT_EQ(network.Init(net_config, model_config, &reader, {}, {}, true), KRN_OK);
    Blob* in = GetBlob("data", true);
    // Writes -2, -1, 0, 1, of which ReLU keeps just the 1, so the expected output is 0, 0, 0, 1.
    Fill(in, -2);
    ASSERT_EQ(network.Forward(), KRN_OK);
    EXPECT_EQ(Values(GetBlob("top", false)), (std::vector<float>{0, 0, 0, 1}));
    // The reader owns the graph and goes first.
    network.DeInit();
}

TEST_F(DefaultNetworkTest, InitRefusals) {
    AddOneGraph();
    // A valid object of another interpreter class, which has neither a structure nor a resource to
    // give. Init answers it with the same code and message as a null pointer.
    class ForeignInterpreter : public AbstractModelInterpreter {
    public:
        Status Interpret(std::vector<std::string>& params) override { return Status(); }
        NetStructure* GetNetStructure() override { return nullptr; }
        NetResource* GetNetResource() override { return nullptr; }
    } foreign;
    for (AbstractModelInterpreter* interpreter : {static_cast<AbstractModelInterpreter*>(nullptr),
                                                  static_cast<AbstractModelInterpreter*>(&foreign)}) {
        // A new network per interpreter, so that the second refusal cannot come from state left by
        // the first.
        DefaultNetwork other;
        Status status = other.Init(net_config, model_config, interpreter, {}, {}, true);
        EXPECT_EQ(status, 0x1000);
        EXPECT_EQ(status.message(), "Error: param is nil");
    }

    DefaultNetwork unknown_device;
    net_config.device_type = static_cast<DeviceType>(0x7e77);
    EXPECT_EQ(unknown_device.Init(net_config, model_config, &graph, {}, {}, true), 0x9000);
    // A network whose Init failed refuses every later call instead of touching
    // the blobs it never made.
    BlobMap blobs{{"stale", nullptr}};
    // Starts at a value the refused call would not leave by chance: the 0 expected below shows
    // that GetForwardMemorySize writes its result even when it fails. The stale entry in blobs
    // does the same for the blob getters, which empty the map.
    int memory_size = -1;
    // The braced list makes all six calls, left to right, before the loop body first runs; the
    // body just compares the statuses they returned.
    for (Status status : {unknown_device.GetAllInputBlobs(blobs), unknown_device.GetAllOutputBlobs(blobs),
                          unknown_device.Forward(), unknown_device.Reshape({{"in", {1, 1, 4, 4}}}),
                          unknown_device.GetForwardMemorySize(memory_size), unknown_device.SetForwardMemory(nullptr)}) {
        EXPECT_EQ(status, 0x1000);
        EXPECT_EQ(status.message(), "network is not initialized");
    }
    EXPECT_TRUE(blobs.empty());
    EXPECT_EQ(memory_size, 0);

    // Without digests no cache file can be named; nothing reaches the device library.
    net_config.device_type = nimbo_test::kSpyDeviceType;
    // Setting a cache path is what makes the digest necessary: the other tests here leave both out
    // and Init succeeds.
    net_config.cache_path = "/tmp";
    SpyCalls().clear();
    Status status = Init();
    EXPECT_EQ(status, 0x1000);
    EXPECT_EQ(status.message(), "model params md5 missing");
    EXPECT_EQ(SpyCalls(), Calls{});
}

TEST_F(DefaultNetworkTest, CacheFileNameJoinsDeviceIdPrecisionModelTypeAndDigest) {
    std::string md5 = "0123abcd";
    // Before Init the configuration is the default one: ARM, id 0, automatic precision.
    EXPECT_EQ(network.GenerateCacheFileName(model_config, md5), "d1_32_0_-1_2_0123abcd");

    AddOneGraph();
    // Two digests are given, and the expected name below ends in the first one, "feed".
    graph.SetParamsMd5({"feed", "beef"});
    net_config.device_type = nimbo_test::kSpyDeviceType;
    net_config.device_id = 3;
    net_config.precision = PRECISION_HIGH;
    net_config.cache_path = "/tmp/cache";
    model_config.model_type = MODEL_TYPE_KRN;
    ASSERT_EQ(Init(), KRN_OK);
    EXPECT_EQ(network.GetContext()->GetCachePath(), "/tmp/cache");
    // The device type is printed in decimal, so 0x7e01 appears as 32257. After it come the device
    // id 3, the precision 1, the model type 1 and the digest.
    EXPECT_EQ(network.GetContext()->GetCacheFilePath(), "d1_" + std::to_string(0x7e01) + "_3_1_1_feed");
}

TEST_F(DefaultNetworkTest, LayerFailuresStopInit) {
    // What one bad layer should produce: code and message are what the caller gets in the Status,
    // line is a piece of what Init prints to stderr.
    struct Case {
        LayerType type;
        std::vector<std::string> outputs;
        int code;
        std::string message;
        std::string line;
    };
    const Case cases[] = {
        {kUnregisteredType, {"out"}, 0x1000, "layer bad (type 9099): CreateLayer failed",
         "Error: CreateLayer failed, type:9099\n"},
        // A node without outputs fails the layer's own Init.
        {kAddOneLayerType, {}, 0x3000, "layer bad (type 9001): layer has no output blob",
         "Error Init layer bad (err: 12288 or 0x3000)\n"},
    };
    for (const Case& c : cases) {
        TestGraphInterpreter bad_graph;
        bad_graph.AddInput("in", {1, 1, 2, 2});
        bad_graph.AddLayer(c.type, "bad", {"in"}, c.outputs);
        DefaultNetwork bad;
        // The capture surrounds Init alone and ends before the checks, so that their own failure
        // output is not swallowed.
        testing::internal::CaptureStderr();
        Status status = bad.Init(net_config, model_config, &bad_graph, {}, {}, true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

TEST_F(DefaultNetworkTest, TheCpuDeviceRefusesALayerWritingATypeItComputesNoBlobOf) {
    // The layer's acceleration writes half; the device's own statement of the
    // types its layers compute refuses it when the network is made, naming it.
    graph.AddInput("in", {1, 1, 2, 2});
    graph.AddLayer(nimbo_test::kHalfAddOneLayerType, "h", {"in"}, {"out"});
    graph.AddOutput("out");
    const Status status = Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    // The message carries the layer's name and type, the blob, the data type and the device, so
    // each of these can be traced back to the graph above.
    EXPECT_EQ(status.message(), "layer h (type 9005) writes blob out as half, which no layer of device 0x0 computes");
}

TEST_F(DefaultNetworkTest, BlobPrecisionFollowsDeviceAndPrecision) {
    // A spy device stands in for the ARM device until every network of the
    // test is gone; the real one comes back afterwards.
    DeviceSwap arm(DEVICE_ARM);

    // Precision 2 gives bfloat16 only where the device's record of the layer
    // type implements it, float elsewhere.
    struct Case {
        DeviceType device;
        Precision precision;
        // Whether the spy standing in for ARM lists the add-one type as having a bfloat16
        // implementation. The naive device does not read this list, so its rows give float either
        // way.
        bool bfloat16_layer;
        int code;
        DataType data_type;
    };
    const Case cases[] = {
        {DEVICE_ARM, PRECISION_HIGH, true, KRN_OK, DATA_TYPE_FLOAT},
        {DEVICE_ARM, PRECISION_LOW, true, KRN_OK, DATA_TYPE_BFP16},
        {DEVICE_ARM, PRECISION_LOW, false, KRN_OK, DATA_TYPE_FLOAT},
        {DEVICE_NAIVE, PRECISION_LOW, true, KRN_OK, DATA_TYPE_FLOAT},
        {DEVICE_NAIVE, static_cast<Precision>(3), true, 0x1000, DATA_TYPE_FLOAT},
    };
    for (const Case& c : cases) {
        // One spy serves all rows, so what an earlier row inserted must go before this row's Init
        // asks for it.
        arm->bfloat16_types.clear();
        if (c.bfloat16_layer) {
            arm->bfloat16_types.insert(kAddOneLayerType);
        }
        TestGraphInterpreter one;
        one.AddInput("in", {1, 1, 2, 2});
        one.AddLayer(kAddOneLayerType, "add", {"in"}, {"out"});
        one.AddOutput("out");
        NetworkConfig config;
        config.device_type = c.device;
        config.precision = c.precision;
        // In the plain layout the four values lie at indexes 0 to 3, where the loops below write
        // and read them.
        config.data_format = DATA_FORMAT_NCHW;
        DefaultNetwork net;
        Status status = net.Init(config, model_config, &one, {}, {}, true);
        EXPECT_EQ(status, c.code) << c.device << " " << c.precision;
        if (c.code != KRN_OK) {
            EXPECT_EQ(status.message(), "invalid precision");
            // A refused Init leaves no blobs to look at, so the row ends with its message.
            continue;
        }
        BlobMap inputs, outputs;
        net.GetAllInputBlobs(inputs);
        net.GetAllOutputBlobs(outputs);
        EXPECT_EQ(outputs["out"]->GetBlobDesc().data_type, c.data_type) << c.device << " " << c.precision;
        // The layers run on what the precision made of their blobs.
        ASSERT_EQ(inputs["in"]->GetBlobDesc().data_type, c.data_type);
        for (int i = 0; i < 4; ++i) {
            if (c.data_type == DATA_TYPE_BFP16) {
                // The assignment converts from float. The values 0 to 3, and the results 1 to 4,
                // are exact in bfloat16, which is why the comparison below can ask for equality.
                BlobData<bfp16_t>(inputs["in"])[i] = static_cast<float>(i);
            } else {
                BlobData<float>(inputs["in"])[i] = static_cast<float>(i);
            }
        }
        ASSERT_EQ(net.Forward(), KRN_OK);
        for (int i = 0; i < 4; ++i) {
            const float value = c.data_type == DATA_TYPE_BFP16 ? static_cast<float>(BlobData<bfp16_t>(outputs["out"])[i])
                                                               : BlobData<float>(outputs["out"])[i];
            EXPECT_EQ(value, i + 1.0f);
        }
    }

    // A quantized network: int8 blobs only around quantized layers, and no
    // float precision rules (precision 2 on ARM would give bfloat16).
    auto quantized = std::make_shared<LayerParam>();
    // This flag on the layer's parameters is what turns the blobs around it to int8; layer "f"
    // gets no such parameters and keeps float.
    quantized->quantized = true;
    TestGraphInterpreter q;
    q.AddInput("in", {1, 1, 2, 2});
    q.AddInput("plain", {1, 1, 2, 2});
    q.AddLayer(kAddOneLayerType, "q", {"in"}, {"mid"}, quantized);
    q.AddLayer(kAddOneLayerType, "f", {"plain"}, {"out"});
    // Not an output: no converter of the device gives NCHW int8 to the host.
    q.AddOutput("out");
    NetworkConfig config;
    config.device_type = DEVICE_ARM;
    config.precision = PRECISION_LOW;
    config.data_format = DATA_FORMAT_NCHW;
    {
        // The first attempt has no scale resources. Init looks for one under the blob's name
        // followed by "_scale_data_" and stops at the first it misses, that of "in".
        DefaultNetwork net;
        testing::internal::CaptureStderr();
        Status status = net.Init(config, model_config, &q, {}, {}, true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0x1004);
        EXPECT_NE(log.find("Error Init layer, can not get output blob scale in_scale_data_ \n"), std::string::npos);
    }
    // Both blobs of the quantized layer need an entry, its input and its output. The float blobs
    // "plain" and "out" need none.
    q.resource().layer_resources["in_scale_data_"] = std::make_shared<IntScaleResource>();
    q.resource().layer_resources["mid_scale_data_"] = std::make_shared<IntScaleResource>();
    // No converter of the device fills a plain-layout int8 input: an
    // instance no caller could feed is refused when made, its blobs typed.
    OpenNetwork net;
    // This Init also fails, but later than the one above: the blobs already exist with their
    // types, so the checks below can still look them up by name.
    const Status status = net.Init(config, model_config, &q, {}, {}, true);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "network input in holds int8, which no converter of device 0x20 fills from a "
                                "host mat");
    auto* in8 = dynamic_cast<BlobInt8*>(net.BlobNamed("in"));
    ASSERT_NE(in8, nullptr);
    // The blob points at the resource held by the graph rather than at a copy, so the graph has to
    // outlive the use of that pointer.
    EXPECT_EQ(in8->GetIntResource(), q.resource().layer_resources["in_scale_data_"].get());
    EXPECT_EQ(in8->GetBlobDesc().data_type, DATA_TYPE_INT8);
    EXPECT_NE(dynamic_cast<BlobInt8*>(net.BlobNamed("mid")), nullptr);
    EXPECT_EQ(dynamic_cast<BlobInt8*>(net.BlobNamed("plain")), nullptr);
    // The last row above left the add-one type in the spy's bfloat16 list, so precision 2 would
    // give bfloat16 here if the float rules applied. Float shows that a quantized network skips
    // them, even for its unquantized layers.
    EXPECT_EQ(net.BlobNamed("plain")->GetBlobDesc().data_type, DATA_TYPE_FLOAT);
    EXPECT_EQ(net.BlobNamed("out")->GetBlobDesc().data_type, DATA_TYPE_FLOAT);
}

TEST_F(DefaultNetworkTest, ForwardRunsLayersBetweenTheHooks) {
    net_config.device_type = nimbo_test::kSpyDeviceType;
    graph.AddInput("in", {1, 1, 2, 2});
    graph.AddLayer(kSpyLayerType, "spy", {"in"}, {"out"});
    graph.AddOutput("out");
    ASSERT_EQ(Init(), KRN_OK);

    // Drops what was recorded before this point, so the list compared below holds the calls of one
    // Forward.
    SpyCalls().clear();
    ASSERT_EQ(network.Forward(), KRN_OK);
    EXPECT_EQ(SpyCalls(), (Calls{"OnInstanceForwardBegin", "BeforeForward", "Forward", "AfterForward",
                                 "OnInstanceForwardEnd", "Synchronize"}));

    SpyCalls().clear();
    int called = 0;
    // Differs from Forward in the last step: no Synchronize is recorded. On this device the
    // callback has already run when the call returns, which is why the counter can be read at
    // once.
    ASSERT_EQ(network.ForwardAsync([&called] { ++called; }), KRN_OK);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(SpyCalls(), (Calls{"OnInstanceForwardBegin", "BeforeForward", "Forward", "AfterForward",
                                 "OnInstanceForwardEnd"}));
}

TEST_F(DefaultNetworkTest, FailingLayerSkipsTheEndHook) {
    net_config.device_type = nimbo_test::kSpyDeviceType;
    AddOneGraph();
    // The add-one acceleration refuses int32 data.
    graph.structure().input_data_types["in"] = DATA_TYPE_INT32;
    ASSERT_EQ(Init(), KRN_OK);

    SpyCalls().clear();
    testing::internal::CaptureStderr();
    Status status = network.Forward();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0x3000);
    // The failure names the layer that failed, and its kind.
    EXPECT_EQ(status.message().rfind("layer add (type 9001): ", 0), 0u) << status.message();
    // The log repeats the whole description of the returned status, so the two can be matched.
    EXPECT_NE(log.find("Forward error " + status.description() + ", exit\n"), std::string::npos);
    // A layer that fails ends the forward on the spot: neither the end hook nor the wait follows.
    // The add-one layer records no calls of its own, so the begin hook stands alone.
    EXPECT_EQ(SpyCalls(), Calls{"OnInstanceForwardBegin"});
}

// A device that does the layers' work at the end of the forward (the Metal
// command buffers) reports its failure from the end hook or the wait: the
// caller gets it, the first of the two, and ForwardAsync gives no callback.
TEST_F(DefaultNetworkTest, FailedForwardEndOrWaitReachesTheCaller) {
    net_config.device_type = nimbo_test::kSpyDeviceType;
    graph.AddInput("in", {1, 1, 2, 2});
    graph.AddLayer(kSpyLayerType, "spy", {"in"}, {"out"});
    graph.AddOutput("out");
    ASSERT_EQ(Init(), KRN_OK);
    const Status end_failed(KRNERR_COMMAND_QUEUE, "end failed");
    const Status wait_failed(0x5000, "metal command buffer failed");
    // One row gives the statuses the hooks are told to return, by hook name, and what Forward and
    // ForwardAsync should then report. They differ in the row where just Synchronize fails:
    // ForwardAsync does not wait, so it succeeds.
    const struct {
        std::map<std::string, Status> failures;
        Status forward;
        Status async;
    } cases[] = {
        {{{"OnInstanceForwardEnd", end_failed}}, end_failed, end_failed},
        {{{"Synchronize", wait_failed}}, wait_failed, Status()},
        {{{"OnInstanceForwardEnd", end_failed}, {"Synchronize", wait_failed}}, end_failed, end_failed},
        {{{"OnInstanceForwardBegin", wait_failed}}, wait_failed, wait_failed},
    };
    for (const auto& c : cases) {
        nimbo_test::SpyHookFailures() = c.failures;
        SpyCalls().clear();
        const Status forward = network.Forward();
        EXPECT_EQ(forward.code(), c.forward.code());
        EXPECT_EQ(forward.message(), c.forward.message());
        // When the begin hook fails the forward stops there, so that row makes no claim about the
        // wait.
        if (c.failures.count("OnInstanceForwardBegin") == 0) {
            // The wait runs even after a failed end: nothing is left in flight.
            EXPECT_EQ(SpyCalls().back(), "Synchronize");
        }
        int called = 0;
        const Status async = network.ForwardAsync([&called] { ++called; });
        EXPECT_EQ(async.code(), c.async.code());
        // The callback stands for a completed forward: one call on success, none on failure.
        EXPECT_EQ(called, async == KRN_OK ? 1 : 0);
    }
    // The table is shared by the whole process, so failures left in it would reach later tests.
    // The Forward after it shows that the same network works again once the hooks succeed.
    nimbo_test::SpyHookFailures().clear();
    EXPECT_EQ(network.Forward(), KRN_OK);
}

TEST_F(DefaultNetworkTest, ReshapeWithinThePlannedMemory) {
    net_config.device_type = nimbo_test::kSpyDeviceType;
    AddOneGraph();
    // The planned dims hold four floats, 16 bytes per blob. That is the room later reshapes have
    // to fit in.
    ASSERT_EQ(Init({{"in", {1, 1, 2, 2}}}), KRN_OK);
    Blob* in = GetBlob("in", true);
    Blob* out = GetBlob("out", false);

    SpyCalls().clear();
    // Asking for the dims the input already has succeeds without calling the device, so not even
    // the reshape hooks run.
    EXPECT_EQ(network.Reshape({{"in", {1, 1, 2, 2}}}), KRN_OK);
    EXPECT_EQ(SpyCalls(), Calls{});

    // Three floats take 12 of the 16 planned bytes, so the reshape goes through and the output
    // dims follow the input's.
    ASSERT_EQ(network.Reshape({{"in", {1, 1, 1, 3}}}), KRN_OK);
    EXPECT_EQ(SpyCalls().front(), "OnInstanceReshapeBegin");
    EXPECT_EQ(SpyCalls().back(), "OnInstanceReshapeEnd");
    EXPECT_EQ(out->GetBlobDesc().dims, (DimsVector{1, 1, 1, 3}));
    // The blob pointers fetched before the reshape are still the ones in use. Fill follows the new
    // dims and writes 10, 11, 12, which come out as 11, 12, 13.
    Fill(in, 10);
    ASSERT_EQ(network.Forward(), KRN_OK);
    EXPECT_EQ(Values(out), (std::vector<float>{11, 12, 13}));
}

TEST_F(DefaultNetworkTest, ReshapePastThePlannedMemoryIsRefusedAndUndone) {
    net_config.device_type = nimbo_test::kSpyDeviceType;
    AddOneGraph();
    ASSERT_EQ(Init(), KRN_OK);
    Blob* in = GetBlob("in", true);
    Blob* out = GetBlob("out", false);

    testing::internal::CaptureStderr();
    // Sixteen floats take 64 bytes, four times what was planned from the graph's {1,1,2,2}.
    Status status = network.Reshape({{"in", {1, 1, 4, 4}}});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0x6000);
    EXPECT_EQ(status.message(),
              "network input in takes 64 bytes of device memory at these dims, where 16 were planned: reshape exceeds "
              "planned blob memory");
    // Both ends have to be back at the old dims, the output too, since Forward works from the dims
    // the blobs carry.
    EXPECT_EQ(in->GetBlobDesc().dims, (DimsVector{1, 1, 2, 2}));
    EXPECT_EQ(out->GetBlobDesc().dims, (DimsVector{1, 1, 2, 2}));
    // Running once more shows that the memory still matches the dims: 0 to 3 go in and 1 to 4 come
    // out.
    Fill(in, 0);
    ASSERT_EQ(network.Forward(), KRN_OK);
    EXPECT_EQ(Values(out), (std::vector<float>{1, 2, 3, 4}));
}

// A name of no blob, or a network input no layer reads, is refused naming
// it.
TEST_F(DefaultNetworkTest, ReshapeWithANameOfNoBlobChangesNothing) {
    net_config.device_type = nimbo_test::kSpyDeviceType;
    AddOneGraph();
    // A network input that no layer names, as the readers give it: no blob.
    graph.structure().input_shapes["unread"] = {1, 3};
    ASSERT_EQ(Init(), KRN_OK);

    for (const auto& c : {std::make_pair("zzz", "DefaultNetwork reshape: no network input is named zzz"),
                          std::make_pair("unread", "network input unread is read by no layer")}) {
        SpyCalls().clear();
        testing::internal::CaptureStderr();
        // "in" sorts before the other name.
        Status status = network.Reshape({{"in", {1, 1, 1, 2}}, {c.first, {1, 2}}});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0x1000);
        EXPECT_EQ(status.message(), c.second);
        // The change asked for "in" was acceptable by itself, 8 bytes of the planned 16. It is
        // dropped with the rest, because names are checked before anything is applied.
        EXPECT_EQ(GetBlob("in", true)->GetBlobDesc().dims, (DimsVector{1, 1, 2, 2}));
        EXPECT_EQ(SpyCalls(), Calls{});
    }
}

TEST_F(DefaultNetworkTest, CommandQueueSharingAndOperationsWithoutContext) {
    // Before Init there is no context, and these calls report that with a status. The queue calls
    // share one code, while the thread count has its own.
    EXPECT_EQ(network.GetCommandQueue(nullptr), 0x9002);
    EXPECT_EQ(network.ShareCommandQueue(nullptr), 0x9002);
    Status status = network.SetCpuNumThreads(2);
    EXPECT_EQ(status, 0x5004);
    EXPECT_EQ(status.message(), "context is nil");

    AddOneGraph();
    ASSERT_EQ(Init(), KRN_OK);
    CoreMLNetwork coreml;
    // A network of another class and a null pointer get the same refusal, since neither is a
    // DefaultNetwork. The casts give the list a single element type.
    for (AbstractNetwork* other : {static_cast<AbstractNetwork*>(&coreml), static_cast<AbstractNetwork*>(nullptr)}) {
        status = network.ShareCommandQueue(other);
        EXPECT_EQ(status, 0x9002);
        EXPECT_EQ(status.message(), "inpute network is DefaultNetwork");
    }
    DefaultNetwork second;
    TestGraphInterpreter second_graph;
    second_graph.AddInput("in", {1, 1, 2, 2});
    second_graph.AddLayer(kAddOneLayerType, "add", {"in"}, {"out"});
    ASSERT_EQ(second.Init(net_config, model_config, &second_graph, {}, {}, true), KRN_OK);
    // Sharing works between two initialized networks of this class, here both on the naive device.
    EXPECT_EQ(network.ShareCommandQueue(&second), KRN_OK);
    // The same call that failed at the start succeeds now that Init has made a context.
    EXPECT_EQ(network.SetCpuNumThreads(2), KRN_OK);
}

}  // namespace
}  // namespace krni
