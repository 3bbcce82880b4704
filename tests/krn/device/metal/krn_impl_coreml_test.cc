#include "krn/device/metal/krn_impl_coreml.h"

#include <gtest/gtest.h>

#include <memory>

namespace krni {
namespace {

TEST(KRNImplCoreMLTest, KeepsTheRecordAndRefusesModelQueries) {
    auto impl = std::dynamic_pointer_cast<KRNImplCoreML>(KRNImplManager::GetKRNImpl(MODEL_TYPE_COREML));
    ASSERT_NE(impl, nullptr);

    ModelConfig config;
    config.model_type = MODEL_TYPE_COREML;
    config.params = {"/models/face.mlmodelc"};
    ASSERT_EQ(impl->Init(config), KRN_OK);
    EXPECT_EQ(impl->model_config().params, config.params);
    EXPECT_EQ(impl->GetNetStructure(), nullptr);

    Status status = impl->AddOutput("x", 1);
    EXPECT_EQ(status, 0x4000);
    EXPECT_EQ(status.message(), "Error: CoreML do not support adding output");

    InputShapesMap shapes = {{"kept", {1, 2}}};
    status = impl->GetModelInputShapesMap(shapes);
    EXPECT_EQ(status, 0x2000);
    EXPECT_EQ(status.message(), "Error: CoreML do not supprt get model input shapes");
    EXPECT_EQ(shapes.size(), 1u);

    NetworkConfig network;
    Status created;
    EXPECT_EQ(impl->CreateInst(network, created, {}), nullptr);
    EXPECT_EQ(created, 0x5000);
    EXPECT_EQ(created.message(), "CoreML is not available");
    created = Status();
    EXPECT_EQ(impl->CreateInst(network, created, {}, {}), nullptr);
    EXPECT_EQ(created, 0x5000);
    EXPECT_EQ(impl->DeInit(), KRN_OK);
}

}  // namespace
}  // namespace krni
