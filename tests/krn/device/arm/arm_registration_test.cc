#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <vector>

#include "krn/device/arm/acc/arm_cast_layer_acc.h"
#include "krn/device/arm/acc/arm_reformat_layer_acc.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"
#include "krn/device/arm/arm_device.h"

namespace krni {
namespace {

// Every ARM acceleration with its layouts in preference order. Each issue
// that adds accelerations adds its rows.
struct Row {
    LayerType type;
    std::type_index acc_class;
    std::vector<DataFormat> layouts;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {LAYER_REFORMAT, typeid(ArmReformatLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CAST, typeid(ArmCastLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_CONVOLUTION, typeid(ArmConvLayerAcc), {DATA_FORMAT_NC4HW4}},
    };
    return rows;
}

// Test layer types live at 9000 and above.
bool IsRealType(LayerType type) {
    return type < 9000;
}

TEST(ArmRegistrationTest, EveryRowIsRegisteredWithItsLayouts) {
    AbstractDevice* device = GetDevice(DEVICE_ARM);
    ASSERT_NE(device, nullptr);
    for (const Row& row : Rows()) {
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(row.type));
        ASSERT_NE(acc, nullptr) << row.type;
        EXPECT_EQ(std::type_index(typeid(*acc)), row.acc_class) << row.type;
        std::unique_ptr<AbstractLayerAcc> second(device->CreateLayerAcc(row.type));
        EXPECT_NE(second.get(), acc.get());
        EXPECT_EQ(device->GetImplementedLayout(row.type)->layouts, row.layouts) << row.type;
    }
    // Nothing is registered beyond the table.
    size_t real = 0;
    for (const auto& entry : ArmDevice::GetLayerCreatorMap()) {
        real += IsRealType(entry.first) ? 1 : 0;
    }
    EXPECT_EQ(real, Rows().size());
}

TEST(ArmRegistrationTest, LayoutsAppendAndCreatorsReplace) {
    const LayerType type = static_cast<LayerType>(9096);
    {
        ArmTypeLayerLayoutRegister packed(type, ArmAppendImplementedLayout(type, DATA_FORMAT_NC4HW4));
        ArmTypeLayerLayoutRegister plain(type, ArmAppendImplementedLayout(type, DATA_FORMAT_NCHW));
        ArmTypeLayerLayoutRegister again(type, ArmAppendImplementedLayout(type, DATA_FORMAT_NC4HW4));
    }
    EXPECT_EQ(GetDevice(DEVICE_ARM)->GetImplementedLayout(type)->layouts,
              (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}));
    ArmDevice::GetLayerLayoutMap().erase(type);

    { ArmTypeLayerAccRegister<ArmCastLayerAcc> first(type); }
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<ArmCastLayerAcc*>(acc.get()), nullptr);
    { ArmTypeLayerAccRegister<ArmReformatLayerAcc> second(type); }
    acc.reset(GetDevice(DEVICE_ARM)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<ArmReformatLayerAcc*>(acc.get()), nullptr);
    ArmDevice::GetLayerCreatorMap().erase(type);
}

TEST(ArmRegistrationTest, ALayoutRegistrationCreatesAMissingDevice) {
    DeviceMap& devices = GetGlobalDeviceMap();
    std::shared_ptr<AbstractDevice> kept = devices[DEVICE_ARM];
    devices.erase(DEVICE_ARM);
    auto layout = ArmAppendImplementedLayout(LAYER_CAST, DATA_FORMAT_NCHW);
    AbstractDevice* made = GetDevice(DEVICE_ARM);
    EXPECT_NE(dynamic_cast<ArmDevice*>(made), nullptr);
    EXPECT_NE(made, kept.get());
    // The list is read from the new device, which shares the registries.
    EXPECT_EQ(layout->layouts, (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW}));
    // The device's own registrar finds it present.
    TypeDeviceRegister<ArmDevice> again(DEVICE_ARM);
    EXPECT_EQ(GetDevice(DEVICE_ARM), made);
    devices[DEVICE_ARM] = kept;
}

}  // namespace
}  // namespace krni
