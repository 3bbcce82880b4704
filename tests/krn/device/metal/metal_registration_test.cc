#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <vector>

#include "krn/device/metal/acc/metal_concat_layer_acc.h"
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"
#include "krn/device/metal/acc/metal_reformat_layer_acc.h"
#include "krn/device/metal/acc/metal_reshape_layer_acc.h"
#include "krn/device/metal/acc/metal_squeeze_layer_acc.h"
#include "krn/device/metal/acc/metal_unary_layer_acc.h"
#include "krn/device/metal/acc/metal_unary_members_layer_acc.h"
#include "krn/device/metal/acc/metal_batch_norm_layer_acc.h"
#include "krn/device/metal/acc/metal_hard_sigmoid_layer_acc.h"
#include "krn/device/metal/acc/metal_layer_norm_layer_acc.h"
#include "krn/device/metal/acc/metal_multidir_broadcast_layer_acc.h"
#include "krn/device/metal/acc/metal_normalize_layer_acc.h"
#include "krn/device/metal/acc/metal_pooling_layer_acc.h"
#include "krn/device/metal/acc/metal_reduce_layer_acc.h"
#include "krn/device/metal/acc/metal_upsample_layer_acc.h"
#include "krn/device/metal/acc/metal_arg_max_or_min_layer_acc.h"
#include "krn/device/metal/acc/metal_cast_layer_acc.h"
#include "krn/device/metal/acc/metal_hard_swish_layer_acc.h"
#include "krn/device/metal/acc/metal_inverse_layer_acc.h"
#include "krn/device/metal/acc/metal_lrn_layer_acc.h"
#include "krn/device/metal/acc/metal_prelu_layer_acc.h"
#include "krn/device/metal/acc/metal_shuffle_layer_acc.h"
#include "krn/device/metal/acc/metal_softmax_layer_acc.h"
#include "krn/device/metal/acc/metal_tile_layer_acc.h"
#include "krn/device/metal/metal_device.h"

namespace krni {
namespace {

// Every Metal acceleration with its layouts. Each issue that adds
// accelerations appends its rows in a block of its own.
struct MetalRegistrationRow {
    LayerType type;
    std::type_index acc_class;
    std::vector<DataFormat> layouts;
};

const std::vector<MetalRegistrationRow>& MetalRegistrationRows() {
    static const std::vector<MetalRegistrationRow> rows = {
        // Concat, squeeze, reshape and the one-operand family.
        {LAYER_RELU, typeid(MetalReluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CONCAT, typeid(MetalConcatLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RESHAPE, typeid(MetalReshapeLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIGMOID, typeid(MetalSigmoidLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ABS, typeid(MetalAbsLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_NEG, typeid(MetalNegLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SQUEEZE, typeid(MetalSqueezeLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ELU, typeid(MetalEluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LOGSIGMOID, typeid(MetalLogSigmoidLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_UNSQUEEZE, typeid(MetalSqueezeLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIGN, typeid(MetalSignLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_COS, typeid(MetalCosLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ACOS, typeid(MetalAcosLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_TAN, typeid(MetalTanLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RECIPROCAL, typeid(MetalReciprocalLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_FLOOR, typeid(MetalFloorLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CEIL, typeid(MetalCeilLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIGNED_MUL, typeid(MetalSignedMulLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_GELU, typeid(MetalGeluLayerAcc), {DATA_FORMAT_NC4HW4}},
        // Reformat and twelve more one-operand members.
        {LAYER_REFORMAT, typeid(MetalReformatLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SQRT, typeid(MetalSqrtLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIN, typeid(MetalSinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ASIN, typeid(MetalAsinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ATAN, typeid(MetalAtanLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_TANH, typeid(MetalTanhLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LOG, typeid(MetalLogLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_EXP, typeid(MetalExpLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SOFTPLUS, typeid(MetalSoftplusLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RELU6, typeid(MetalRelu6LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SELU, typeid(MetalSeluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CLIP, typeid(MetalClipLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_POWER, typeid(MetalPowLayerAcc), {DATA_FORMAT_NC4HW4}},
        // Per-channel, pooling, upsample, normalisation, broadcast and reduce members.
        {LAYER_BATCH_NORM, typeid(MetalBatchNormLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_BATCH_NORM_EX, typeid(MetalBatchNormLayerAcc), {}},
        {LAYER_SCALE, typeid(MetalScaleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_HARDSIGMOID, typeid(MetalHardSigmoidLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_POOLING, typeid(MetalPoolingLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_UPSAMPLE, typeid(MetalUpsampleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_NORMALIZE, typeid(MetalNormalizeLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MUL, typeid(MetalMulLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_DIV, typeid(MetalDivLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MINIMUM, typeid(MetalMinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_L1, typeid(MetalReduceL1LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_LOG_SUM, typeid(MetalReduceLogSumLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_MIN, typeid(MetalReduceMinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_PROD, typeid(MetalReduceProdLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_SUM_SQUARE, typeid(MetalReduceSumSquareLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LAYER_NORM, typeid(MetalLayerNormLayerAcc), {DATA_FORMAT_NCHW}},
        // Broadcast, hard swish, PRelu, reductions, softmax, arg max/min, cast,
        // tile, channel shuffle, LRN and inverse.
        {LAYER_ADD, typeid(MetalAddLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SUB, typeid(MetalSubLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MAXIMUM, typeid(MetalMaxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_HARDSWISH, typeid(MetalHardSwishLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PRELU, typeid(MetalPReluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_L2, typeid(MetalReduceL2LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_LOG_SUM_EXP, typeid(MetalReduceLogSumExpLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_MAX, typeid(MetalReduceMaxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_MEAN, typeid(MetalReduceMeanLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_SUM, typeid(MetalReduceSumLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SOFTMAX, typeid(MetalSoftmaxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ARG_MAX_OR_MIN, typeid(MetalArgMaxOrMinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CAST, typeid(MetalCastLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REPEAT, typeid(MetalTileLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SHUFFLE_CHANNEL, typeid(MetalShuffleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LRN, typeid(MetalLRNLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_INVERSE, typeid(MetalInverseLayerAcc), {DATA_FORMAT_NC4HW4}},
    };
    return rows;
}

// Test layer types live at 9000 and above.
bool IsRealMetalType(LayerType type) {
    return type < 9000;
}

TEST(MetalRegistrationTest, EveryRowIsRegisteredWithItsLayouts) {
    AbstractDevice* device = GetDevice(DEVICE_METAL);
    ASSERT_NE(dynamic_cast<MetalDevice*>(device), nullptr);
    for (const MetalRegistrationRow& row : MetalRegistrationRows()) {
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(row.type));
        ASSERT_NE(acc, nullptr) << row.type;
        EXPECT_EQ(std::type_index(typeid(*acc)), row.acc_class) << row.type;
        EXPECT_NE(dynamic_cast<MetalLayerAcc*>(acc.get()), nullptr) << row.type;
        std::unique_ptr<AbstractLayerAcc> second(device->CreateLayerAcc(row.type));
        EXPECT_NE(second.get(), acc.get());
        EXPECT_EQ(device->GetImplementedLayout(row.type)->layouts, row.layouts) << row.type;
    }
    // Nothing is registered beyond the table, creators and layouts alike.
    size_t creators = 0;
    for (const auto& entry : MetalDevice::GetLayerCreatorMap()) {
        creators += IsRealMetalType(entry.first) ? 1 : 0;
    }
    EXPECT_EQ(creators, MetalRegistrationRows().size());
    size_t layouts = 0;
    for (const auto& entry : MetalDevice::GetLayerLayoutMap()) {
        layouts += IsRealMetalType(entry.first) && !entry.second->layouts.empty() ? 1 : 0;
    }
    size_t with_layout = 0;
    for (const MetalRegistrationRow& row : MetalRegistrationRows()) {
        with_layout += row.layouts.empty() ? 0 : 1;
    }
    EXPECT_EQ(layouts, with_layout);
    // A real type without a Metal acceleration gets the adapter.
    std::unique_ptr<AbstractLayerAcc> adapter(device->CreateLayerAcc(LAYER_CBAM_FUSED_REDUCE));
    EXPECT_NE(dynamic_cast<MetalCpuAdapterAcc*>(adapter.get()), nullptr);
}

TEST(MetalRegistrationTest, LayoutsAppendAndCreatorsReplace) {
    const LayerType type = static_cast<LayerType>(9097);
    {
        MetalTypeLayerLayoutRegister packed(type, MetalAppendImplementedLayout(type, DATA_FORMAT_NC4HW4));
        MetalTypeLayerLayoutRegister plain(type, MetalAppendImplementedLayout(type, DATA_FORMAT_NCHW));
    }
    EXPECT_EQ(GetDevice(DEVICE_METAL)->GetImplementedLayout(type)->layouts,
              (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}));
    MetalDevice::GetLayerLayoutMap().erase(type);

    { MetalTypeLayerAccRegister<MetalAbsLayerAcc> first(type); }
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_METAL)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<MetalAbsLayerAcc*>(acc.get()), nullptr);
    { MetalTypeLayerAccRegister<MetalNegLayerAcc> second(type); }
    acc.reset(GetDevice(DEVICE_METAL)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<MetalNegLayerAcc*>(acc.get()), nullptr);
    MetalDevice::GetLayerCreatorMap().erase(type);
}

TEST(MetalRegistrationTest, ALayoutRegistrationCreatesAMissingDevice) {
    DeviceMap& devices = GetGlobalDeviceMap();
    std::shared_ptr<AbstractDevice> kept = devices[DEVICE_METAL];
    devices.erase(DEVICE_METAL);
    auto layout = MetalAppendImplementedLayout(LAYER_ABS, DATA_FORMAT_NCHW);
    AbstractDevice* made = GetDevice(DEVICE_METAL);
    EXPECT_NE(dynamic_cast<MetalDevice*>(made), nullptr);
    EXPECT_NE(made, kept.get());
    // The list is read from the new device, which shares the registries.
    EXPECT_EQ(layout->layouts, (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}));
    TypeDeviceRegister<MetalDevice> again(DEVICE_METAL);
    EXPECT_EQ(GetDevice(DEVICE_METAL), made);
    devices[DEVICE_METAL] = kept;
}

}  // namespace
}  // namespace krni
