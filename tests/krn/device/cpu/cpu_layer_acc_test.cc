#include "krn/device/cpu/cpu_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "support/layer_harness.h"
#include "support/spy_layer.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// Every layer type the CPU device serves with the acceleration class it makes.
// Each acceleration adds its row here.
struct Registration {
    int key;
    std::type_index acc_class;
};

TEST(CpuLayerAccTest, RegisteredAccelerations) {
    nimbo_test::RegisterSpyLayer();
    const Registration registrations[] = {
        {nimbo_test::kSpyLayerType, typeid(nimbo_test::SpyLayerAcc)},
    };
    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.key);
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(static_cast<LayerType>(r.key)));
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(std::type_index(typeid(*acc)), r.acc_class);
    }
    // A kind with a layer class but no CPU acceleration.
    EXPECT_EQ(device->CreateLayerAcc(LAYER_SOFTSIGN), nullptr);
}

class FirstAcc : public nimbo_test::SpyLayerAcc {};
class SecondAcc : public nimbo_test::SpyLayerAcc {};

TEST(CpuLayerAccTest, LastRegistrationWins) {
    const LayerType key = static_cast<LayerType>(9004);
    CpuTypeLayerAccRegister<TypeLayerAccCreator<FirstAcc>> first(key);
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(key));
    EXPECT_NE(dynamic_cast<FirstAcc*>(acc.get()), nullptr);
    CpuTypeLayerAccRegister<TypeLayerAccCreator<SecondAcc>> second(key);
    acc.reset(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(key));
    EXPECT_NE(dynamic_cast<SecondAcc*>(acc.get()), nullptr);
    CpuDevice::GetLayerCreatorMap().erase(key);
}

TEST(CpuLayerAccTest, BlobFormatsAreNchwOrNcdhw) {
    struct Case {
        DimsVector dims;
        DataFormat preset;
        int status;
        DataFormat resolved;
    };
    const Case cases[] = {
        {{1, 2, 2, 2, 2}, DATA_FORMAT_AUTO, KRN_OK, DATA_FORMAT_NCDHW},
        {{1, 2, 2, 2}, DATA_FORMAT_AUTO, KRN_OK, DATA_FORMAT_NCHW},
        {{1, 2, 2}, DATA_FORMAT_AUTO, KRN_OK, DATA_FORMAT_NCHW},
        {{4}, DATA_FORMAT_AUTO, KRN_OK, DATA_FORMAT_NCHW},
        {{1, 1, 1, 1, 1, 2}, DATA_FORMAT_AUTO, KRN_OK, DATA_FORMAT_NCHW},
        {{1, 2, 2, 2}, DATA_FORMAT_NC4HW4, KRNERR_DEVICE_DATA_FORMAT, DATA_FORMAT_NC4HW4},
    };
    nimbo_test::RegisterSpyLayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dims.size());
        LayerHarness h(nimbo_test::kSpyLayerType);
        h.AddInput(c.dims)->GetBlobDesc().data_format = c.preset;
        h.AddOutput();
        Status status = h.Init();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(h.input(0)->GetBlobDesc().data_format, c.resolved);
        if (status == KRN_OK) {
            EXPECT_EQ(h.output(0)->GetBlobDesc().data_format, c.resolved);
        } else {
            EXPECT_EQ(status.message(), "unsupported data format for device acc");
        }
    }
}

}  // namespace
}  // namespace krni

namespace krni {
namespace {

using nimbo_test::BlobFactory;

class CpuConstantInputTest : public ::testing::Test {
protected:
    // Input 0 is the constant "c"; input 1 changes, so Forward runs and copies input 0 to the output.
    void SetUp() override {
        nimbo_test::RegisterSpyLayer();
        h.AddInput({1, 3}, DATA_TYPE_FLOAT, {0, 0, 0}, "c");
        h.AddInput({1, 3}, DATA_TYPE_FLOAT, {}, "x");
        h.AddConstant("c", {1, 3}, DATA_TYPE_FLOAT, {1, 2, 3});
        h.AddOutput();
        own_memory = h.input(0)->GetHandle().base;
    }
    void* InputBase() { return h.input(0)->GetHandle().base; }

    LayerHarness h{nimbo_test::kSpyLayerType};
    void* own_memory = nullptr;
};

TEST_F(CpuConstantInputTest, InputsReadTheConstantAfterInit) {
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_NE(InputBase(), own_memory);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({1, 2, 3}));
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), std::vector<float>({1, 2, 3}));
    // The changing input keeps its own memory.
    EXPECT_EQ(BlobFactory::Values(h.input(1)), std::vector<float>({0, 0, 0}));
}

TEST_F(CpuConstantInputTest, ReshapeReloadsConstantsOfTheFlagMap) {
    ASSERT_EQ(h.Init(), KRN_OK);
    void* first = InputBase();

    // Not in the flag map: untouched.
    h.AddConstant("c", {1, 3}, DATA_TYPE_FLOAT, {4, 5, 6});
    ASSERT_EQ(h.Reshape(), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({1, 2, 3}));

    // In it: the same blob takes the new bytes.
    h.constant_flags["c"] = DATA_FLAG_CHANGE_IF_SHAPE_DIFFER;
    ASSERT_EQ(h.Reshape(), KRN_OK);
    EXPECT_EQ(InputBase(), first);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({4, 5, 6}));

    // A new size needs a new blob.
    h.AddConstant("c", {1, 4}, DATA_TYPE_FLOAT, {7, 8, 9, 10});
    ASSERT_EQ(h.Reshape(), KRN_OK);
    EXPECT_NE(InputBase(), first);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({7, 8, 9, 10}));
}

TEST_F(CpuConstantInputTest, WithoutFlagMapEveryConstantReloads) {
    h.use_constant_flags = false;
    ASSERT_EQ(h.Init(), KRN_OK);
    h.AddConstant("c", {1, 3}, DATA_TYPE_FLOAT, {4, 5, 6});
    ASSERT_EQ(h.Reshape(), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({4, 5, 6}));
}

TEST_F(CpuConstantInputTest, MissingConstantBufferFailsInit) {
    h.constants["x"] = nullptr;
    Status status = h.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "RawBuffer2Blob:: buffer is null");
}

}  // namespace
}  // namespace krni
