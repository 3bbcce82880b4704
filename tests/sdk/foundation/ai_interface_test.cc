/*
 * Pins down the behaviour of an algorithm base class through a subclass that records what its
 * setup and forward operations receive. The tests call the wrapper methods and then look at the
 * recorded maps and flags. The spy returns 7 from setup and 3 from forward, so a returned value
 * tells which operation was reached. A last test fixes the text of the shared string keys.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sdk/foundation/ai_interface.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/report_keys.h"

namespace vqailib {
namespace {

using PtrMap = std::map<std::string, void*>;

// Records what reaches the pure operations.
class SpyAlgorithm : public AIInterface {
public:
    explicit SpyAlgorithm(SDKDeviceConfig* config) : AIInterface(config) {
        // The output type is up to the subclass; this entry is what GetInfoWithType(2) returns
        // later.
        forward_output_types_[kForwardOutputKeyDefault] = kForwardValueTypeCommonResultStruct;
    }
    int SetupWithModel(const SDKModelConfig& config) override {
        setups.push_back(config.map);
        return 7;
    }
    int Forward(const PtrMap& in, const PtrMap& out, int flags) override {
        inputs = in;
        outputs = out;
        last_flags = flags;
        return 3;
    }
    const SDKDeviceConfig& Device() const { return device_config_; }

    std::vector<std::map<std::string, std::string>> setups;
    PtrMap inputs;
    PtrMap outputs;
    int last_flags = -1;
};

std::string InputType(SDKDeviceConfig* config) {
    SpyAlgorithm algorithm(config);
    return algorithm.GetInfoWithType(kAIInputParamsForwardInput).at(kForwardInputKeyImage);
}

TEST(AIInterfaceTest, TypeDescriptionsFollowTheDeviceName) {
    EXPECT_EQ(InputType(nullptr), "VQImageData-Mat");
    // The comparison is exact and case-sensitive: "metal", like "GPU" and the empty name, falls
    // back to Mat.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"METAL", "VQImageData-METAL"}, {"metal", "VQImageData-Mat"}, {"GPU", "VQImageData-Mat"}, {"", "VQImageData-Mat"}};
    for (const auto& c : cases) {
        SDKDeviceConfig config{c.first, {{"k", "v"}}};
        EXPECT_EQ(InputType(&config), c.second) << c.first;
    }

    SDKDeviceConfig metal{"METAL", {{"k", "v"}}};
    SpyAlgorithm algorithm(&metal);
    EXPECT_EQ(algorithm.Device().device_params, (std::map<std::string, std::string>{{"k", "v"}}));
    const std::map<std::string, std::string> init{{"device", "SDKDeviceConfig"}, {"model", "SDKModelConfig"}};
    EXPECT_EQ(algorithm.GetInfoWithType(0), init);
    // An unknown type is answered like type 0 and is no error.
    EXPECT_EQ(algorithm.GetInfoWithType(7), init);
    EXPECT_EQ(algorithm.GetInfoWithType(1).size(), 1u);
    EXPECT_EQ(algorithm.GetInfoWithType(2).at("output"), "VQDetectCommonResultStruct");
    EXPECT_EQ(SpyAlgorithm(nullptr).Device().device_name, "");
}

TEST(AIInterfaceTest, InitWithConfigTakesDeviceAndModel) {
    SpyAlgorithm algorithm(nullptr);
    // An empty config still reaches setup, with an empty model map, and the code of setup is
    // passed back.
    EXPECT_EQ(algorithm.InitWithConfig({}), 7);
    ASSERT_EQ(algorithm.setups.size(), 1u);
    EXPECT_TRUE(algorithm.setups[0].empty());

    SDKDeviceConfig device{"METAL", {}};
    SDKModelConfig model;
    model.map[kRootPathKey] = "/m";
    EXPECT_EQ(algorithm.InitWithConfig({{"device", &device}, {"model", &model}}), 7);
    ASSERT_EQ(algorithm.setups.size(), 2u);
    EXPECT_EQ(algorithm.setups[1], model.map);
    EXPECT_EQ(algorithm.Device().device_name, "METAL");
    // The input type entry is not recomputed.
    EXPECT_EQ(algorithm.GetInfoWithType(1).at("input"), "VQImageData-Mat");

    // Null entries are no errors.
    EXPECT_EQ(algorithm.InitWithConfig({{"device", nullptr}, {"model", nullptr}}), 7);
    // The two null entries act differently: the device of the previous call is kept, while the
    // model is replaced by an empty map.
    EXPECT_EQ(algorithm.Device().device_name, "METAL");
    EXPECT_TRUE(algorithm.setups.back().empty());
    EXPECT_EQ(algorithm.SetupSDKCommonConfig(SDKCommonConfig{}), 0);
    EXPECT_EQ(algorithm.CleanupModelData(), 0);
    EXPECT_EQ(algorithm.ClearCachedData(), 0);
}

TEST(AIInterfaceTest, ForwardFastWrapsInputAndOutput) {
    SpyAlgorithm algorithm(nullptr);
    // Plain ints will do, since just their addresses are passed on and the spy does not read
    // through them.
    int image = 0;
    int result = 0;
    EXPECT_EQ(algorithm.ForwardFast(&image, &result, 5), 3);
    EXPECT_EQ(algorithm.inputs, (PtrMap{{"input", &image}}));
    EXPECT_EQ(algorithm.outputs, (PtrMap{{"output", &result}}));
    EXPECT_EQ(algorithm.last_flags, 5);

    // This overload passes the output map on as given, null value included, instead of wrapping it
    // under "output".
    EXPECT_EQ(algorithm.ForwardFast(&image, PtrMap{{"a", &result}, {"b", nullptr}}, 0), 3);
    EXPECT_EQ(algorithm.outputs.size(), 2u);
}

TEST(AIInterfaceTest, ExportedConstants) {
    // Callers may write these strings as literals, as the tests above do with "device" and
    // "input", so a changed value would break them without a compile error. Keys from different
    // groups may share a text: "face" is both an input key and an event name.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {kAIInitConfigKeyDevice, "device"},
        {kAIInitConfigKeyModel, "model"},
        {kAIInitConfigKeySmooth, "smooth"},
        {kAIInitConfigKeyGan, "gan"},
        {kForwardInputKeyImage, "input"},
        {kForwardInputKeyMask, "mask-in"},
        {kForwardInputKeyFace, "face"},
        {kForwardInputKeyFaceList, "faces"},
        {kForwardInputKey3DMM, "3dmm-in"},
        {kForwardOutputKeyDefault, "output"},
        {kForwardOutputKeyMask, "mask-out"},
        {kForwardOutputKey3DMM, "3dmm-out"},
        {kForwardOutputKeyBody3D, "body3d-out"},
        {kForwardValueTypeMetal, "VQImageData-METAL"},
        {kForwardValueTypeMat, "VQImageData-Mat"},
        {kForwardValueTypeGrayMat, "VQImageData-GrayMat"},
        {kForwardValueTypeFeature, "DetectFeatureProtocol"},
        {kForwardValueTypeFeatures, "v-DetectFeatureProtocol"},
        {kForwardValueTypeFace, "FaceDetectorFeature"},
        {kForwardValueTypeFaceList, "FaceDetector"},
        {kForwardValueTypeCommonItemParams, "VQDetectCommonItemParams"},
        {kForwardValueTypeCommonResultStruct, "VQDetectCommonResultStruct"},
        {kForwardValueType3DMMIn, "nimbo_face_config_3d"},
        {kForwardValueType3DMMOut, "NimboFaceShape3D"},
        {kForwardValueTypeBody3DOut, "NimboBody3DFeature"},
        {kRootPathKey, "root-path"},
        {kConfigIniFileNameKey, "config.ini-filename"},
        {kEventFace, "face"},
        {kEventFaceStaticFeature, "face_static_feature"},
        {kEventWatermark, "watermark"},
        {kSetupModelKey, "setup_model"},
        {kSetupFace3DModelKey, "setup_model_face_3d"},
        {kFace3DKey, "face_3d"},
        {kForwardPicUpperDimsKey, "forward_UpperDims"},
        {kAppIdKey, "app_id"},
        {kETInputKeyMode, "mode"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(k.first, k.second);
    }
}

}  // namespace
}  // namespace vqailib
