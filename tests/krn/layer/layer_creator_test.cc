#include "krn/layer/layer_creator.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>

#include "support/spy_layer.h"

namespace krni {
namespace {

// Every registered key with the class it creates and the type that class
// reports. Each layer kind adds its row here.
struct Registration {
    int key;
    LayerType layer_type;
    std::type_index layer_class;
};

TEST(LayerCreatorTest, RegisteredKindsCreateTheirClasses) {
    nimbo_test::RegisterSpyLayer();
    const Registration registrations[] = {
        {nimbo_test::kSpyLayerType, nimbo_test::kSpyLayerType, typeid(nimbo_test::SpyLayer)},
    };
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.key);
        std::unique_ptr<BaseLayer> layer(CreateLayer(static_cast<LayerType>(r.key)));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(std::type_index(typeid(*layer)), r.layer_class);
        EXPECT_EQ(layer->GetLayerType(), r.layer_type);
    }
}

TEST(LayerCreatorTest, UnregisteredKindsGiveNullSilently) {
    for (int key : {0, 3, 11}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(CreateLayer(static_cast<LayerType>(key)), nullptr) << key;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

class FirstLayer : public BaseLayer {
public:
    FirstLayer() : BaseLayer(static_cast<LayerType>(9002)) {}
};
class SecondLayer : public BaseLayer {
public:
    SecondLayer() : BaseLayer(static_cast<LayerType>(9002)) {}
};

TEST(LayerCreatorTest, LastRegistrationWins) {
    const LayerType key = static_cast<LayerType>(9002);
    TypeLayerRegister<TypeLayerCreator<FirstLayer>> first(key);
    std::unique_ptr<BaseLayer> layer(CreateLayer(key));
    EXPECT_NE(dynamic_cast<FirstLayer*>(layer.get()), nullptr);
    TypeLayerRegister<TypeLayerCreator<SecondLayer>> second(key);
    layer.reset(CreateLayer(key));
    EXPECT_NE(dynamic_cast<SecondLayer*>(layer.get()), nullptr);
    GetGlobalLayerCreatorMap().erase(key);
}

}  // namespace
}  // namespace krni
