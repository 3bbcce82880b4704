/*
 * Checks how the CoreML implementation keeps its ModelConfig, declines questions about the model's
 * structure, and creates instances. InitImpl gets the implementation from KRNImplManager;
 * CreateInst then builds the network registered for the configured type, calls its Init and hands
 * that status back to the caller. One test lets the registered CoreML network fail on its own,
 * while another swaps a recording network into the factory map to see which arguments arrive. That
 * swap has to be in place before CreateInst is called.
 */
#include "krn/device/metal/krn_impl_coreml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "krn/core/abstract_network.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "support/coreml_package.h"
#include "support/scratch_dir.h"

namespace krni {
namespace {

// Keeps what Init was handed, for the test that stands it in for the CoreML
// network.
class RecordingNetwork : public AbstractNetwork {
public:
    // Static because the factory builds the network object where the test cannot reach it. Each
    // Init overwrites these, so they describe the latest CreateInst.
    static ModelConfig model_config;
    static InputShapesMap min_shapes, max_shapes;
    static bool had_interpreter;

    Status Init(NetworkConfig& net_config, ModelConfig& model, AbstractModelInterpreter* interpreter,
                InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape, bool enable_const_folder) override {
        // Copies are kept because the references belong to the caller and may be gone when the
        // test looks.
        model_config = model;
        min_shapes = min_inputs_shape;
        max_shapes = max_inputs_shape;
        had_interpreter = interpreter != nullptr;
        // A default Status counts as success, which lets CreateInst go on and return an instance.
        return Status();
    }
    Status DeInit() override { return Status(); }
    Status GetForwardMemorySize(int& memory_size) override { return Status(); }
    Status SetForwardMemory(void* memory) override { return Status(); }
    Status Reshape(const InputShapesMap& inputs) override { return Status(); }
    Status GetCommandQueue(void** command_queue) override { return Status(); }
    Status Forward() override { return Status(); }
    Status ForwardAsync(std::function<void()> call_back) override { return Status(); }
    Status GetAllInputBlobs(BlobMap& blobs) override { return Status(); }
    Status GetAllOutputBlobs(BlobMap& blobs) override { return Status(); }
};
ModelConfig RecordingNetwork::model_config;
InputShapesMap RecordingNetwork::min_shapes, RecordingNetwork::max_shapes;
// Starts as true, so a later false shows that Init ran without an interpreter.
bool RecordingNetwork::had_interpreter = true;

// Puts the recording network in the CoreML network's place for its lifetime.
class ScopedRecordingNetwork {
public:
    // The old factory is saved in the initialiser, before the body replaces the map entry; the
    // shared pointer keeps it alive meanwhile.
    ScopedRecordingNetwork() : saved_(NetworkImplManager::GetNetworkImplFactoryMap()[NETWORK_TYPE_COREML]) {
        NetworkImplManager::RegisterNetworkImplFactory(NETWORK_TYPE_COREML, new NetworkImplFactory<RecordingNetwork>());
    }
    // Assigns the entry directly, because the register call takes a raw pointer and saved_ is a
    // shared one. Without this step later tests would get the recording network.
    ~ScopedRecordingNetwork() { NetworkImplManager::GetNetworkImplFactoryMap()[NETWORK_TYPE_COREML] = saved_; }

private:
    std::shared_ptr<AbstractNetworkImplFactory> saved_;
};

// Returns a value, so it cannot use ASSERT; on failure it records the error and returns null, and
// callers must check before using the result.
std::shared_ptr<KRNImplCoreML> InitImpl(const std::string& package) {
    // The cast gives null both when nothing was made and when the implementation has another type.
    auto impl = std::dynamic_pointer_cast<KRNImplCoreML>(KRNImplManager::GetKRNImpl(MODEL_TYPE_COREML));
    EXPECT_NE(impl, nullptr);
    if (impl) {
        ModelConfig config;
        config.model_type = MODEL_TYPE_COREML;
        config.params = {package};
        EXPECT_EQ(impl->Init(config), KRN_OK);
    }
    return impl;
}

// Init accepts a path that the test never creates, so a bad package first shows when an instance
// is made.
TEST(KRNImplCoreMLTest, KeepsTheRecordAndRefusesModelQueries) {
    std::shared_ptr<KRNImplCoreML> impl = InitImpl("/models/face.mlmodelc");
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->model_config().params, std::vector<std::string>({"/models/face.mlmodelc"}));
    EXPECT_EQ(impl->GetNetStructure(), nullptr);

    Status status = impl->AddOutput("x", 1);
    EXPECT_EQ(status, 0x4000);
    EXPECT_EQ(status.message(), "Error: CoreML do not support adding output");

    // The map starts with one entry to show that a refused query neither clears nor adds to it.
    InputShapesMap shapes = {{"kept", {1, 2}}};
    status = impl->GetModelInputShapesMap(shapes);
    EXPECT_EQ(status, 0x2000);
    EXPECT_EQ(status.message(), "Error: CoreML do not supprt get model input shapes");
    EXPECT_EQ(shapes.size(), 1u);
    EXPECT_EQ(impl->DeInit(), KRN_OK);
}

TEST(KRNImplCoreMLTest, InstancesGetTheNetworkOfTheConfiguredType) {
    nimbo_test::ScratchDir dir;
    const std::string package =
        nimbo_test::WriteCoreMLPackage(dir, nimbo_test::CoreMLNetText(), nimbo_test::CoreMLShapeText(3, 8, 8));
    std::shared_ptr<KRNImplCoreML> impl = InitImpl(package);
    ASSERT_NE(impl, nullptr);

    // The CoreML network loads the package, and fails without CoreML.
    NetworkConfig coreml = nimbo_test::CoreMLNetworkConfig();
    Status status;
    // The null instance comes with the status of the network's own Init, not a general creation
    // error.
    EXPECT_EQ(impl->CreateInst(coreml, status, {}), nullptr);
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "MLModel modelWithContentsOfURL failed: CoreML is not available");
    // Reset so that the next message must come from the second form, which takes minimum and
    // maximum shapes.
    status = Status();
    EXPECT_EQ(impl->CreateInst(coreml, status, {}, {}), nullptr);
    EXPECT_EQ(status.message(), "MLModel modelWithContentsOfURL failed: CoreML is not available");

    // The automatic type gives the device's default network, which needs a model reader.
    NetworkConfig automatic = coreml;
    // Everything but the network type is unchanged, so the different error shows that another
    // network was chosen.
    automatic.network_type = NETWORK_TYPE_AUTO;
    status = Status();
    EXPECT_EQ(impl->CreateInst(automatic, status, {}), nullptr);
    EXPECT_EQ(status, 0x1000);
    EXPECT_EQ(status.message(), "Error: param is nil");

    // Through the engine's entry as a caller reaches it.
    KRN krn;
    ModelConfig model;
    model.model_type = MODEL_TYPE_COREML;
    model.params = {package};
    // Init succeeds here as well; the missing CoreML shows only in CreateInst.
    ASSERT_EQ(krn.Init(model), KRN_OK);
    status = Status();
    EXPECT_EQ(krn.CreateInst(coreml, status, {}), nullptr);
    EXPECT_EQ(status.message(), "MLModel modelWithContentsOfURL failed: CoreML is not available");
}

// One shape map stands for both minimum and maximum; two maps must arrive in their own places.
TEST(KRNImplCoreMLTest, BothFormsPassTheirShapesAndTheWholeModelConfig) {
    // Lives to the end of the test, so both CreateInst calls below reach the recording network.
    ScopedRecordingNetwork recording;
    std::shared_ptr<KRNImplCoreML> impl = InitImpl("/models/face.mlmodelc");
    ASSERT_NE(impl, nullptr);
    NetworkConfig config = nimbo_test::CoreMLNetworkConfig();

    Status status;
    std::shared_ptr<Instance> instance = impl->CreateInst(config, status, {{"data", {1, 3, 8, 8}}});
    ASSERT_EQ(status, KRN_OK);
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(RecordingNetwork::model_config.params, std::vector<std::string>({"/models/face.mlmodelc"}));
    EXPECT_FALSE(RecordingNetwork::had_interpreter);
    EXPECT_EQ(RecordingNetwork::min_shapes, InputShapesMap({{"data", {1, 3, 8, 8}}}));
    EXPECT_EQ(RecordingNetwork::max_shapes, InputShapesMap({{"data", {1, 3, 8, 8}}}));

    // The sizes 4x4 and 16x16 differ from each other and from the earlier 8x8, so swapped or stale
    // shapes would be noticed.
    instance = impl->CreateInst(config, status, {{"data", {1, 3, 4, 4}}}, {{"data", {1, 3, 16, 16}}});
    ASSERT_EQ(status, KRN_OK);
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(RecordingNetwork::min_shapes, InputShapesMap({{"data", {1, 3, 4, 4}}}));
    EXPECT_EQ(RecordingNetwork::max_shapes, InputShapesMap({{"data", {1, 3, 16, 16}}}));
}

}  // namespace
}  // namespace krni
