#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "support/test_data.h"

namespace krni {
namespace ncnn {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The two public face detectors in ncnn form load, their coders consume the
// weight file exactly, and the reshaped score and box heads meet the concat
// and softmax on the right axes.
TEST(NCNNFaceModelTest, FaceDetectorsLoad) {
    const struct {
        const char* name;
        size_t weight_bytes;
    } models[] = {{"slim_320", 1031832}, {"RFB-320", 1095760}};
    for (const auto& model : models) {
        const std::string param_path = nimbo_test::DataPath(std::string("ultraface/") + model.name + ".param");
        const std::string bin_path = nimbo_test::DataPath(std::string("ultraface/") + model.name + ".bin");
        if (param_path.empty() || bin_path.empty()) {
            GTEST_SKIP() << "ultraface models absent";
        }
        std::vector<std::string> params = {Slurp(param_path), Slurp(bin_path)};
        ASSERT_EQ(params[1].size(), model.weight_bytes);
        std::unique_ptr<AbstractModelInterpreter> reader(CreateModelInterpreter(MODEL_TYPE_NCNN));
        Status status = reader->Interpret(params);
        ASSERT_EQ(status, KRN_OK) << model.name << ": " << status.description();
        NetStructure* structure = reader->GetNetStructure();
        NetResource* resource = reader->GetNetResource();
        EXPECT_EQ(structure->input_shapes.count("input"), 1u);
        EXPECT_EQ(structure->outputs, std::set<std::string>({"boxes", "scores"})) << model.name;

        // Every byte belongs to a convolution: a flag word, the filter, the bias.
        size_t consumed = 0;
        for (const auto& layer : structure->layers) {
            auto* conv = dynamic_cast<ConvLayerResource*>(resource->layer_resources[layer->name].get());
            if (conv) {
                consumed += 4 + conv->filter_handle.GetBytesSize() + conv->bias_handle.GetBytesSize();
            }
            if (layer->type == LAYER_RESHAPE) {
                auto shape = std::dynamic_pointer_cast<ReshapeLayerParam>(layer->param)->shape;
                EXPECT_TRUE(shape == std::vector<int>({0, -1, 2, 1}) || shape == std::vector<int>({0, -1, 4, 1}))
                    << layer->name;
            } else if (layer->type == LAYER_CONCAT) {
                EXPECT_EQ(std::dynamic_pointer_cast<ConcatLayerParam>(layer->param)->axis, 1) << layer->name;
            } else if (layer->type == LAYER_SOFTMAX) {
                EXPECT_EQ(std::dynamic_pointer_cast<SoftmaxLayerParam>(layer->param)->axis, 2) << layer->name;
            }
        }
        EXPECT_EQ(consumed, model.weight_bytes) << model.name;

        // One float short: the last convolution's bias does not fit.
        params[1].resize(params[1].size() - 4);
        std::unique_ptr<AbstractModelInterpreter> cut(CreateModelInterpreter(MODEL_TYPE_NCNN));
        EXPECT_EQ(cut->Interpret(params), KRNERR_INVALID_CONTENT) << model.name;
    }
}

// What the info example does with the face detector: its Input line leaves
// the dims open, so the instance on the CPU device gets 1x3x240x320, and the
// two heads come out with 4420 priors each.
TEST(NCNNFaceModelTest, InstanceWithTheGivenInputShape) {
    const std::string param_path = nimbo_test::DataPath("ultraface/RFB-320.param");
    const std::string bin_path = nimbo_test::DataPath("ultraface/RFB-320.bin");
    if (param_path.empty() || bin_path.empty()) {
        GTEST_SKIP() << "ultraface model absent";
    }
    ModelConfig config;
    config.model_type = MODEL_TYPE_NCNN;
    config.params = {Slurp(param_path), Slurp(bin_path)};
    KRN krn;
    ASSERT_EQ(krn.Init(config), KRN_OK);
    EXPECT_TRUE(krn.GetNetStructure()->input_shapes.at("input").empty());
    NetworkConfig network;
    network.device_type = DEVICE_NAIVE;
    Status status;
    ::testing::internal::CaptureStderr();
    std::shared_ptr<Instance> instance = krn.CreateInst(network, status, {{"input", {1, 3, 240, 320}}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(instance, nullptr) << status.description();
    EXPECT_EQ(log.find("E/"), std::string::npos) << log;
    BlobMap outputs;
    ASSERT_EQ(instance->GetAllOutputBlobs(outputs), KRN_OK);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs.at("scores")->GetBlobDesc().dims, DimsVector({1, 4420, 2, 1}));
    EXPECT_EQ(outputs.at("boxes")->GetBlobDesc().dims, DimsVector({1, 4420, 4, 1}));
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
