#include "krn/device/cpu/cpu_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>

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
    const LayerType key = static_cast<LayerType>(9003);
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
