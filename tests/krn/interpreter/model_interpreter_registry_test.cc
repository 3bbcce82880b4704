/*
 * Checks how a model type leads to a newly created reader, and what copies of layer parameters and
 * of readers own or share. A reader that does nothing is registered under type values of its own,
 * and CreateModelInterpreter is then asked for these and for unregistered types. The later tests
 * fill a record or a reader, copy it, and compare values where the copy has its own data and
 * pointers where it shares.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krn/interpreter/default_model_interpreter.h"
#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {
namespace {

// A reader that reads nothing, for registry and base-class checks.
class EmptyReader : public DefaultModelInterpreter {
public:
    Status Interpret(std::vector<std::string>& params) override { return Status(); }
};

// Adds nothing but a distinct class, so that a dynamic_cast can tell which of two registrations
// under one type is in force.
class OtherReader : public EmptyReader {};

// Model types no real reader will ever use.
constexpr ModelType kTestType      = static_cast<ModelType>(0x7ff1);
constexpr ModelType kReplacedType  = static_cast<ModelType>(0x7ff2);

// Registers at namespace scope, so the entry is in place before the tests run.
TypeModelInterpreterRegister<EmptyReader> g_test_model_interpreter_register(kTestType);

TEST(ModelInterpreterRegistryTest, UnregisteredTypesGiveNull) {
    for (int type : {0, 3, 0x2000}) {
        std::unique_ptr<AbstractModelInterpreter> reader(CreateModelInterpreter(static_cast<ModelType>(type)));
        EXPECT_EQ(reader, nullptr) << type;
    }
    // Runs after type 3 was asked for above: a lookup that inserts a null entry for an unknown
    // type, as operator[] on a map does, would be caught here.
    EXPECT_EQ(GetGlobalModelInterpreterCreatorMap().count(static_cast<ModelType>(3)), 0u);
}

TEST(ModelInterpreterRegistryTest, EachCallCreatesANewReaderAndLastRegistrationWins) {
    std::unique_ptr<AbstractModelInterpreter> first(CreateModelInterpreter(kTestType));
    std::unique_ptr<AbstractModelInterpreter> second(CreateModelInterpreter(kTestType));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<EmptyReader*>(first.get()), nullptr);

    // Uses a type apart from kTestType, so the replacement cannot disturb the checks above. If the
    // map kept the first creator, the reader would be a plain EmptyReader and the cast below would
    // give null.
    TypeModelInterpreterRegister<EmptyReader> earlier(kReplacedType);
    TypeModelInterpreterRegister<OtherReader> later(kReplacedType);
    std::unique_ptr<AbstractModelInterpreter> replaced(CreateModelInterpreter(kReplacedType));
    EXPECT_NE(dynamic_cast<OtherReader*>(replaced.get()), nullptr);
}

TEST(ModelInterpreterRegistryTest, FreshReaderIsEmpty) {
    EmptyReader reader;
    ASSERT_NE(reader.GetNetStructure(), nullptr);
    ASSERT_NE(reader.GetNetResource(), nullptr);
    EXPECT_EQ(reader.GetNetStructure()->model_type, MODEL_TYPE_KRN);
    EXPECT_TRUE(reader.GetNetStructure()->layers.empty());
    EXPECT_TRUE(reader.GetNetResource()->layer_resources.empty());
    EXPECT_TRUE(reader.GetNetResource()->constants.empty());
    EXPECT_TRUE(reader.GetParamsMd5().empty());
    // EmptyReader does not override Copy, and the base answers null: a reader has to supply its
    // own to be copied through the interface.
    EXPECT_EQ(reader.Copy(), nullptr);
    std::map<std::string, std::string> config;
    EXPECT_EQ(reader.InterpretConfig(config), KRN_OK);
}

struct TestLayerParam : public LayerParam {
    int axis = 1;
    std::vector<int> dims;
    std::shared_ptr<int> shared;
    // Passes *this as the derived type, so the copy is a TestLayerParam with axis, dims and
    // shared. A derived record without this override would fall back to a base class's Copy.
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "TestLayerParam"); }
};

TEST(LayerParamTest, CopyKeepsClassAndFieldsButNotTheConfigSet) {
    TestLayerParam param;
    param.type             = "QuantizedConvolution";
    param.name             = "conv1";
    param.quantized        = true;
    param.weight_data_size = -233;
    param.extra_config     = {"a", "b"};
    param.axis             = 3;
    param.dims             = {1, 2};
    param.shared           = std::make_shared<int>(7);

    std::shared_ptr<LayerParam> copy = param.Copy();
    auto* typed = dynamic_cast<TestLayerParam*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->type, param.type);
    EXPECT_EQ(typed->name, param.name);
    EXPECT_TRUE(typed->quantized);
    EXPECT_EQ(typed->weight_data_size, -233);
    EXPECT_EQ(typed->axis, 3);
    EXPECT_EQ(typed->dims, param.dims);
    // Compares the pointers, not the number 7: a shared_ptr member is shared with the copy and the
    // int is not cloned.
    EXPECT_EQ(typed->shared, param.shared);
    EXPECT_EQ(typed->extra_config, param.extra_config);
    // The copy got the contents {"a", "b"} in a set of its own, so adding "c" to it leaves the
    // source with two entries.
    typed->extra_config.insert("c");
    EXPECT_EQ(param.extra_config.size(), 2u);

    LayerParam base;
    base.name = "plain";
    auto base_copy = base.Copy();
    ASSERT_NE(base_copy, nullptr);
    EXPECT_EQ(base_copy->name, "plain");
}

// A reader copy owns its own layers and parameter records but shares weights.
class CopyableReader : public EmptyReader {
public:
    CopyableReader() = default;
    // Adds no copying of its own: what the test below sees is done by the base classes' copy
    // constructors.
    CopyableReader(const CopyableReader& other) = default;
};

TEST(DefaultModelInterpreterTest, CopyIsDeepForTheGraphAndSharesWeights) {
    CopyableReader reader;
    auto layer         = std::make_shared<LayerInfo>();
    layer->name        = "conv1";
    // A derived record, so that the class check on the copy fails if parameters are copied as bare
    // LayerParam.
    layer->param       = std::make_shared<TestLayerParam>();
    reader.GetNetStructure()->layers.push_back(layer);
    reader.GetNetStructure()->model_type = MODEL_TYPE_NCNN;
    auto weights = std::make_shared<LayerResource>();
    reader.GetNetResource()->layer_resources["conv1"] = weights;

    CopyableReader copy(reader);
    ASSERT_NE(copy.GetNetStructure(), reader.GetNetStructure());
    ASSERT_EQ(copy.GetNetStructure()->layers.size(), 1u);
    EXPECT_EQ(copy.GetNetStructure()->model_type, MODEL_TYPE_NCNN);
    auto copied_layer = copy.GetNetStructure()->layers[0];
    EXPECT_NE(copied_layer, layer);
    EXPECT_NE(copied_layer->param, layer->param);
    EXPECT_NE(dynamic_cast<TestLayerParam*>(copied_layer->param.get()), nullptr);
    // The same pointer is expected, so the weights exist once. Were the record absent, operator[]
    // would add a null one, which fails the comparison too.
    EXPECT_EQ(copy.GetNetResource()->layer_resources["conv1"], weights);
}

}  // namespace
}  // namespace krni
