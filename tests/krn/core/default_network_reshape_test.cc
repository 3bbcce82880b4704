#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/default_network.h"
#include "krn/core/macro.h"
#include "krn/device/cpu/cpu_device.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/blob_data_utils.h"
#include "support/nchw_add_one_layer.h"
#include "support/test_graph.h"
#include "support/test_layers.h"

namespace krni {
namespace {

constexpr LayerType kDriftingLayerType = static_cast<LayerType>(9012);

// While `drift` is set, its output is two rows taller than its input: a shape
// step that feeds on what it derived before, which a rollback cannot undo.
class DriftingLayer : public nimbo_test::SameShapeTestLayer {
public:
    static bool drift;

    DriftingLayer() : SameShapeTestLayer(kDriftingLayerType) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(SameShapeTestLayer::InferOutputShape(ignore_error), KRN_OK);
        if (drift) {
            output_blobs_[0]->GetBlobDesc().dims[2] += 2;
        }
        return Status();
    }
};
bool DriftingLayer::drift = false;

// Never runs past anything: the test only asks whether Forward is let through.
class CpuDriftingLayerAcc : public CpuLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>&, const std::vector<Blob*>&) override { return Status(); }
    Status Forward(const std::vector<Blob*>&, const std::vector<Blob*>&) override { return Status(); }
};

// A CPU network whose inputs each pass through the layer that walks N, C, H
// and W by its dims, so that a refused reshape left behind would make the
// next Forward run past the memory planned at Init.
class ReshapeRollbackTest : public testing::Test {
protected:
    void SetUp() override {
        nimbo_test::RegisterNchwAddOneLayer();
        config.device_type = DEVICE_NAIVE;
    }

    Status Init(const std::vector<std::string>& inputs) {
        for (const std::string& name : inputs) {
            graph.AddInput(name, {1, 1, 2, 2});
            graph.AddLayer(nimbo_test::kNchwAddOneLayerType, name + "_add", {name}, {name + "_out"});
            graph.AddOutput(name + "_out");
        }
        return network.Init(config, model, &graph, {}, {}, true);
    }

    // Every input and output blob by name.
    BlobMap Blobs() {
        BlobMap inputs;
        BlobMap outputs;
        network.GetAllInputBlobs(inputs);
        network.GetAllOutputBlobs(outputs);
        inputs.insert(outputs.begin(), outputs.end());
        return inputs;
    }

    std::map<std::string, DimsVector> Dims() {
        std::map<std::string, DimsVector> dims;
        for (const auto& entry : Blobs()) {
            dims[entry.first] = entry.second->GetBlobDesc().dims;
        }
        return dims;
    }

    // Forward over inputs 0, 1, 2, 3 gives 1, 2, 3, 4 in every output.
    void ExpectForwardAsAtInit() {
        BlobMap inputs;
        network.GetAllInputBlobs(inputs);
        for (const auto& entry : inputs) {
            float* data = BlobData<float>(entry.second);
            for (int i = 0; i < 4; ++i) {
                data[i] = static_cast<float>(i);
            }
        }
        ASSERT_EQ(network.Forward(), KRN_OK);
        BlobMap outputs;
        network.GetAllOutputBlobs(outputs);
        for (const auto& entry : outputs) {
            const float* data = BlobData<float>(entry.second);
            EXPECT_EQ(std::vector<float>(data, data + 4), (std::vector<float>{1, 2, 3, 4})) << entry.first;
        }
    }

    NetworkConfig config;
    ModelConfig model;
    nimbo_test::TestGraphInterpreter graph;
    DefaultNetwork network;
};

TEST_F(ReshapeRollbackTest, LayerRefusingOneInputPutsEveryInputBack) {
    ASSERT_EQ(Init({"a", "b"}), KRN_OK);
    const auto before = Dims();
    // a's layer accepts its larger dims, b's refuses the negative one.
    const Status status = network.Reshape({{"a", {1, 1, 8, 8}}, {"b", {1, 1, -1, 2}}});
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "layer b_add (type 9011): layer output dims is invalid");
    EXPECT_EQ(Dims(), before);
    ExpectForwardAsAtInit();
}

TEST_F(ReshapeRollbackTest, EveryRefusedStepLeavesTheDimsAsTheyWere) {
    ASSERT_EQ(Init({"in"}), KRN_OK);
    const auto before = Dims();
    const struct {
        DimsVector dims;
        int code;
        const char* message;
    } cases[] = {
        // Past 64 bits as a plain product, and just past INT_MAX.
        {{1, 1 << 21, 1 << 21, 1 << 22}, KRNERR_INST_ERR,
         "layer in_add: output in_out is too large: blob memory size overflow"},
        {{1, 1, 46341, 46341}, KRNERR_INST_ERR, "layer in_add: output in_out is too large: blob memory size overflow"},
        // Two negative dims multiply to a plausible count.
        {{1, -2, -2, 4}, KRNERR_LAYER_ERR, "layer in_add (type 9011): layer output dims is invalid"},
        {{1, 1, 4, 4}, KRNERR_INST_ERR,
         "network input in takes 64 bytes of device memory at these dims, where 16 were planned: reshape exceeds "
         "planned blob memory"},
    };
    for (const auto& c : cases) {
        const Status status = network.Reshape({{"in", c.dims}});
        EXPECT_EQ(status, c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
        EXPECT_EQ(Dims(), before) << c.message;
        ExpectForwardAsAtInit();
    }
}

// A refused reshape whose way back does not fit the plan either leaves a
// network that refuses to run until a reshape fits again.
TEST_F(ReshapeRollbackTest, RollbackOutsideThePlanStopsForward) {
    static std::once_flag once;
    std::call_once(once, [] {
        TypeLayerRegister<TypeLayerCreator<DriftingLayer>> layer(kDriftingLayerType);
        CpuTypeLayerAccRegister<TypeLayerAccCreator<CpuDriftingLayerAcc>> acc(kDriftingLayerType);
    });
    graph.AddInput("in", {1, 1, 2, 2});
    graph.AddLayer(kDriftingLayerType, "drift", {"in"}, {"out"});
    graph.AddOutput("out");
    ASSERT_EQ(network.Init(config, model, &graph, {}, {}, true), KRN_OK);
    ASSERT_EQ(network.Forward(), KRN_OK);

    DriftingLayer::drift = true;
    EXPECT_EQ(network.Reshape({{"in", {1, 1, 4, 4}}}), KRNERR_INST_ERR);
    EXPECT_EQ(Dims()["in"], (DimsVector{1, 1, 2, 2}));
    const Status refused = network.Forward();
    EXPECT_EQ(refused, KRNERR_INST_ERR);
    EXPECT_EQ(refused.message(), "network dims exceed its planned memory");

    // The same dims again: the layers reshape, and fit.
    DriftingLayer::drift = false;
    EXPECT_EQ(network.Reshape({{"in", {1, 1, 2, 2}}}), KRN_OK);
    EXPECT_EQ(network.Forward(), KRN_OK);
}

}  // namespace
}  // namespace krni
