/*
 * Checks that CreateLayer turns a layer type key into an object of the class registered for it. A
 * table pairs keys with the expected class and reported type, and a loop creates a layer from each
 * row and compares both. Two further tests cover keys without a creator and a key that is
 * registered twice. The creators sit in a global map that outlives a single test, so the spy layer
 * has to be registered before its row is checked, and the temporary key is erased when its test
 * ends.
 */
#include "krn/layer/layer_creator.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>

#include "krn/layer/arg_max_or_min_layer.h"
#include "krn/layer/bit_shift_layer.h"
#include "krn/layer/cast_layer.h"
#include "krn/layer/clip_layer.h"
#include "krn/layer/elementwise_layer.h"
#include "krn/layer/equal_layer.h"
#include "krn/layer/greater_layer.h"
#include "krn/layer/instance_norm_layer.h"
#include "krn/layer/inverse_layer.h"
#include "krn/layer/less_layer.h"
#include "krn/layer/multidir_broadcast_layer.h"
#include "krn/layer/pow_layer.h"
#include "krn/layer/reduce_layer.h"
#include "krn/layer/scatter_elements_layer.h"
#include "krn/layer/scatter_layer.h"
#include "krn/layer/scatter_nd_layer.h"
#include "krn/layer/where_layer.h"
#include "support/spy_layer.h"

namespace krni {
namespace {

// Every registered key with the class it creates and the type that class
// reports. Each layer kind adds its row here.
struct Registration {
    // Kept as an int and cast to LayerType at the call. It differs from layer_type where one class
    // serves two keys: LAYER_BATCH_NORM_EX creates a BatchNormLayer that reports LAYER_BATCH_NORM.
    int key;
    LayerType layer_type;
    // The std::type_info that typeid yields cannot be copied, so the row stores the copyable
    // std::type_index made from it.
    std::type_index layer_class;
};

TEST(LayerCreatorTest, RegisteredKindsCreateTheirClasses) {
    // Has to run before the loop, because the first row asks CreateLayer for the spy key.
    nimbo_test::RegisterSpyLayer();
    const Registration registrations[] = {
        {nimbo_test::kSpyLayerType, nimbo_test::kSpyLayerType, typeid(nimbo_test::SpyLayer)},
        {LAYER_BATCH_NORM, LAYER_BATCH_NORM, typeid(BatchNormLayer)},
        {LAYER_BATCH_NORM_EX, LAYER_BATCH_NORM, typeid(BatchNormLayer)},
        {LAYER_RELU, LAYER_RELU, typeid(ReluLayer)},
        {LAYER_SCALE, LAYER_SCALE, typeid(ScaleLayer)},
        {LAYER_SIGMOID, LAYER_SIGMOID, typeid(SigmoidLayer)},
        {LAYER_PRELU, LAYER_PRELU, typeid(PReluLayer)},
        {LAYER_TANH, LAYER_TANH, typeid(TanhLayer)},
        {LAYER_ABS, LAYER_ABS, typeid(AbsLayer)},
        {LAYER_INST_BATCH_NORM, LAYER_INST_BATCH_NORM, typeid(InstanceNormLayer)},
        {LAYER_BIAS_ADD, LAYER_BIAS_ADD, typeid(BiasAddLayer)},
        {LAYER_NEG, LAYER_NEG, typeid(NegLayer)},
        {LAYER_RELU6, LAYER_RELU6, typeid(Relu6Layer)},
        {LAYER_SQRT, LAYER_SQRT, typeid(SqrtLayer)},
        {LAYER_ELU, LAYER_ELU, typeid(EluLayer)},
        {LAYER_RSQRT, LAYER_RSQRT, typeid(RsqrtLayer)},
        {LAYER_EXP, LAYER_EXP, typeid(ExpLayer)},
        {LAYER_LOGSIGMOID, LAYER_LOGSIGMOID, typeid(LogSigmoidLayer)},
        {LAYER_HARDSIGMOID, LAYER_HARDSIGMOID, typeid(HardSigmoidLayer)},
        {LAYER_SOFTPLUS, LAYER_SOFTPLUS, typeid(SoftplusLayer)},
        {LAYER_SIGN, LAYER_SIGN, typeid(SignLayer)},
        {LAYER_COS, LAYER_COS, typeid(CosLayer)},
        {LAYER_ACOS, LAYER_ACOS, typeid(AcosLayer)},
        {LAYER_SIN, LAYER_SIN, typeid(SinLayer)},
        {LAYER_ASIN, LAYER_ASIN, typeid(AsinLayer)},
        {LAYER_TAN, LAYER_TAN, typeid(TanLayer)},
        {LAYER_ATAN, LAYER_ATAN, typeid(AtanLayer)},
        {LAYER_LOG, LAYER_LOG, typeid(LogLayer)},
        {LAYER_RECIPROCAL, LAYER_RECIPROCAL, typeid(ReciprocalLayer)},
        {LAYER_FLOOR, LAYER_FLOOR, typeid(FloorLayer)},
        {LAYER_SELU, LAYER_SELU, typeid(SeluLayer)},
        {LAYER_CEIL, LAYER_CEIL, typeid(CeilLayer)},
        {LAYER_SIGNED_MUL, LAYER_SIGNED_MUL, typeid(SignedMulLayer)},
        {LAYER_ERF, LAYER_ERF, typeid(ErfLayer)},
        {LAYER_SOFTSIGN, LAYER_SOFTSIGN, typeid(SoftsignLayer)},
        {LAYER_GELU, LAYER_GELU, typeid(GeluLayer)},
        {LAYER_NOT, LAYER_NOT, typeid(NotLayer)},
        {LAYER_ADD, LAYER_ADD, typeid(AddLayer)},
        {LAYER_MUL, LAYER_MUL, typeid(MulLayer)},
        {LAYER_SUB, LAYER_SUB, typeid(SubLayer)},
        {LAYER_MAXIMUM, LAYER_MAXIMUM, typeid(MaxLayer)},
        {LAYER_MINIMUM, LAYER_MINIMUM, typeid(MinLayer)},
        {LAYER_HARDSWISH, LAYER_HARDSWISH, typeid(HardSwishLayer)},
        {LAYER_DIV, LAYER_DIV, typeid(DivLayer)},
        {LAYER_SQUARED_DIFFERENCE, LAYER_SQUARED_DIFFERENCE, typeid(SquaredDifferenceLayer)},
        {LAYER_AND, LAYER_AND, typeid(AndLayer)},
        {LAYER_REDUCE_SUM, LAYER_REDUCE_SUM, typeid(ReduceSumLayer)},
        {LAYER_REDUCE_MEAN, LAYER_REDUCE_MEAN, typeid(ReduceMeanLayer)},
        {LAYER_REDUCE_MAX, LAYER_REDUCE_MAX, typeid(ReduceMaxLayer)},
        {LAYER_REDUCE_L1, LAYER_REDUCE_L1, typeid(ReduceL1Layer)},
        {LAYER_REDUCE_L2, LAYER_REDUCE_L2, typeid(ReduceL2Layer)},
        {LAYER_REDUCE_LOG_SUM, LAYER_REDUCE_LOG_SUM, typeid(ReduceLogSumLayer)},
        {LAYER_REDUCE_LOG_SUM_EXP, LAYER_REDUCE_LOG_SUM_EXP, typeid(ReduceLogSumExpLayer)},
        {LAYER_REDUCE_MIN, LAYER_REDUCE_MIN, typeid(ReduceMinLayer)},
        {LAYER_REDUCE_PROD, LAYER_REDUCE_PROD, typeid(ReduceProdLayer)},
        {LAYER_REDUCE_SUM_SQUARE, LAYER_REDUCE_SUM_SQUARE, typeid(ReduceSumSquareLayer)},
        {LAYER_CLIP, LAYER_CLIP, typeid(ClipLayer)},
        {LAYER_EQUAL, LAYER_EQUAL, typeid(EqualLayer)},
        {LAYER_LESS, LAYER_LESS, typeid(LessLayer)},
        {LAYER_WHERE, LAYER_WHERE, typeid(WhereLayer)},
        {LAYER_ARG_MAX_OR_MIN, LAYER_ARG_MAX_OR_MIN, typeid(ArgMaxOrMinLayer)},
        {LAYER_CAST, LAYER_CAST, typeid(CastLayer)},
        {LAYER_GREATER, LAYER_GREATER, typeid(GreaterLayer)},
        {LAYER_BITSHIFT, LAYER_BITSHIFT, typeid(BitShiftLayer)},
        {LAYER_SCATTER, LAYER_SCATTER, typeid(ScatterLayer)},
        {LAYER_SCATTER_ND, LAYER_SCATTER_ND, typeid(ScatterNDLayer)},
        {LAYER_SCATTER_ELEMENTS, LAYER_SCATTER_ELEMENTS, typeid(ScatterElementsLayer)},
        {LAYER_POWER, LAYER_POWER, typeid(PowLayer)},
        {LAYER_INVERSE, LAYER_INVERSE, typeid(InverseLayer)},
    };
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.key);
        // CreateLayer returns a raw pointer that the caller owns; the unique_ptr deletes the layer
        // at the end of each pass.
        std::unique_ptr<BaseLayer> layer(CreateLayer(static_cast<LayerType>(r.key)));
        // The next two checks dereference the layer, so a null one must stop the test here. The
        // rows after a missing creator then go unchecked.
        ASSERT_NE(layer, nullptr);
        // With a dereferenced polymorphic object, typeid gives the class that was really created.
        // The match is exact, so a class derived from the expected one fails, where a dynamic_cast
        // would accept it.
        EXPECT_EQ(std::type_index(typeid(*layer)), r.layer_class);
        EXPECT_EQ(layer->GetLayerType(), r.layer_type);
    }
}

TEST(LayerCreatorTest, UnregisteredKindsGiveNullSilently) {
    // A key without a creator must yield null and write nothing to stderr. Each key has its own
    // capture, so a stray log line is tied to one pass.
    for (int key : {0, 3, 11}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(CreateLayer(static_cast<LayerType>(key)), nullptr) << key;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// This class and SecondLayer both report type 9002, so GetLayerType cannot tell them apart and the
// test below has to use dynamic_cast.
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
    // Constructing the register object is what enters the creator under the key; the object itself
    // is not used again.
    TypeLayerRegister<TypeLayerCreator<FirstLayer>> first(key);
    std::unique_ptr<BaseLayer> layer(CreateLayer(key));
    EXPECT_NE(dynamic_cast<FirstLayer*>(layer.get()), nullptr);
    TypeLayerRegister<TypeLayerCreator<SecondLayer>> second(key);
    // The argument is evaluated before reset deletes the old layer, so the FirstLayer object is
    // still alive while its replacement is created from the second registration.
    layer.reset(CreateLayer(key));
    EXPECT_NE(dynamic_cast<SecondLayer*>(layer.get()), nullptr);
    // Takes the key out of the process-wide map so that later tests do not find it. The checks
    // above are EXPECTs, so this line is reached even when one of them fails.
    GetGlobalLayerCreatorMap().erase(key);
}

}  // namespace
}  // namespace krni
