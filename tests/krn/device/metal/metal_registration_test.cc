/*
 * Compares the Metal device's registrations with a table of layer type, acceleration class and
 * layouts. The comparison runs both ways: each row is looked up through the device, and then the
 * entries of the device's creator and layout maps are counted, so a missing and a surplus
 * registration both fail. Further tests cover the keys that name permute kernels and what the
 * registrars do to the maps. The maps and the device map outlast a single test, so the tests that
 * register a test type erase it, and the one that removes the device puts it back.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "krn/device/metal/acc/convolution/metal_conv1d_layer_acc.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_acc.h"
#include "krn/device/metal/acc/convolution/metal_inner_product_layer_acc.h"
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_acc.h"
#include "krn/device/metal/acc/metal_batch_norm_layer_acc.h"
#include "krn/device/metal/acc/metal_concat_layer_acc.h"
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"
#include "krn/device/metal/acc/metal_flatten_layer_acc.h"
#include "krn/device/metal/acc/metal_gather_layer_acc.h"
#include "krn/device/metal/acc/metal_grid_sample_layer_acc.h"
#include "krn/device/metal/acc/metal_hard_sigmoid_layer_acc.h"
#include "krn/device/metal/acc/metal_hdr_guide_layer_acc.h"
#include "krn/device/metal/acc/metal_instance_norm_layer_acc.h"
#include "krn/device/metal/acc/metal_layer_norm_layer_acc.h"
#include "krn/device/metal/acc/metal_mat_mul_layer_acc.h"
#include "krn/device/metal/acc/metal_multidir_broadcast_layer_acc.h"
#include "krn/device/metal/acc/metal_normalize_layer_acc.h"
#include "krn/device/metal/acc/metal_pad_layer_acc.h"
#include "krn/device/metal/acc/metal_padv2_layer_acc.h"
#include "krn/device/metal/acc/metal_permute_layer_acc.h"
#include "krn/device/metal/acc/metal_pixel_shuffle_layer_acc.h"
#include "krn/device/metal/acc/metal_pooling_layer_acc.h"
#include "krn/device/metal/acc/metal_prior_box_layer_acc.h"
#include "krn/device/metal/acc/metal_reduce_layer_acc.h"
#include "krn/device/metal/acc/metal_reformat_layer_acc.h"
#include "krn/device/metal/acc/metal_reorg_layer_acc.h"
#include "krn/device/metal/acc/metal_reshape_layer_acc.h"
#include "krn/device/metal/acc/metal_splitv_layer_acc.h"
#include "krn/device/metal/acc/metal_squeeze_layer_acc.h"
#include "krn/device/metal/acc/metal_stride_slice_layer_acc.h"
#include "krn/device/metal/acc/metal_unary_layer_acc.h"
#include "krn/device/metal/acc/metal_unary_members_layer_acc.h"
#include "krn/device/metal/acc/metal_upsample_layer_acc.h"
#include "krn/device/metal/acc/recurrent/metal_lstm_layer_acc.h"
#include "krn/device/metal/metal_device.h"

namespace krni {
namespace {

// Every Metal acceleration with its layouts. Each issue that adds
// accelerations appends its rows in a block of its own.
struct MetalRegistrationRow {
    // One row for a type: the creator count is compared with the number of rows, so a type listed
    // twice would fail the test although its registration is right.
    LayerType type;
    // A std::type_index can be copied and compared, which a std::type_info cannot offer to a row
    // kept in a vector. Two types may share a class, as squeeze and unsqueeze do.
    std::type_index acc_class;
    // Compared as a vector, so the order counts as well as the content. An empty list means that
    // the type has a creator but no layout, as for LAYER_BATCH_NORM_EX.
    std::vector<DataFormat> layouts;
};

const std::vector<MetalRegistrationRow>& MetalRegistrationRows() {
    // Built on the first call and kept, so the loops and the counts of the test read the same
    // rows.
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
        // Matrix multiply, LSTM, instance norm, grid sample, prior box, reorg,
        // pixel shuffle and HDR guide.
        {LAYER_MATMUL, typeid(MetalMatMulLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_LSTMONNX, typeid(MetalLSTMLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_INST_BATCH_NORM, typeid(MetalInstanceNormLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_GRIDSAMPLE, typeid(MetalGridSampleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PRIOR_BOX, typeid(MetalPriorBoxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REORG, typeid(MetalReorgLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PIXEL_SHUFFLE, typeid(MetalPixelShuffleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_HDRGUIDE, typeid(MetalHDRGuideLayerAcc), {DATA_FORMAT_NC4HW4}},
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
        // Convolution family.
        {LAYER_CONVOLUTION, typeid(MetalConvLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_INNER_PRODUCT, typeid(MetalInnerProductLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_DECONVOLUTION, typeid(MetalDeconvLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CONVOLUTION_1D, typeid(MetalConv1DLayerAcc), {DATA_FORMAT_NC4HW4}},
        // Pad, permute, split, flatten, gather and strided slice.
        {LAYER_PAD, typeid(MetalPadLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PADV2, typeid(MetalPadV2LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PERMUTE, typeid(MetalPermuteLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SPLITV, typeid(MetalSplitVLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_FLATTEN, typeid(MetalFlattenLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_STRIDED_SLICE, typeid(MetalStrideSliceLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_STRIDED_SLICE_V2, typeid(MetalStrideSliceV2LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_GATHER, typeid(MetalGatherLayerAcc), {DATA_FORMAT_NCHW}},
    };
    return rows;
}

// Test layer types live at 9000 and above.
bool IsRealMetalType(LayerType type) {
    // The counts skip the test types, so one such as 9097 does not change them while it stands in
    // the maps.
    return type < 9000;
}

// Goes from the table to the device first and from the maps to the table after. The counts prove
// something only together with the loop: once each row is known to be registered, equal numbers
// leave no room for another type.
TEST(MetalRegistrationTest, EveryRowIsRegisteredWithItsLayouts) {
    AbstractDevice* device = GetDevice(DEVICE_METAL);
    ASSERT_NE(dynamic_cast<MetalDevice*>(device), nullptr);
    for (const MetalRegistrationRow& row : MetalRegistrationRows()) {
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(row.type));
        // Has to stop the test: the next line applies typeid to the object, which throws
        // std::bad_typeid for a null pointer.
        ASSERT_NE(acc, nullptr) << row.type;
        // typeid of the object gives its dynamic type, so the class must be exactly the row's. A
        // dynamic_cast would let a derived class pass.
        EXPECT_EQ(std::type_index(typeid(*acc)), row.acc_class) << row.type;
        EXPECT_NE(dynamic_cast<MetalLayerAcc*>(acc.get()), nullptr) << row.type;
        // The first acceleration is still alive here, so different addresses prove that each call
        // made its own object. Had it been freed, the second could have been given the same
        // address.
        std::unique_ptr<AbstractLayerAcc> second(device->CreateLayerAcc(row.type));
        EXPECT_NE(second.get(), acc.get());
        // The result is dereferenced for the row without layouts too, so the device has to answer
        // such a type with an empty list and not with null.
        EXPECT_EQ(device->GetImplementedLayout(row.type)->layouts, row.layouts) << row.type;
    }
    // Nothing is registered beyond the table, creators and layouts alike.
    size_t creators = 0;
    for (const auto& entry : MetalDevice::GetLayerCreatorMap()) {
        creators += IsRealMetalType(entry.first) ? 1 : 0;
    }
    // The table has 68 rows, so 68 real types are expected in the creator map. A new acceleration
    // needs its row here in the same change.
    EXPECT_EQ(creators, MetalRegistrationRows().size());
    size_t layouts = 0;
    for (const auto& entry : MetalDevice::GetLayerLayoutMap()) {
        // The conditional binds looser than the &&, so an entry counts when its type is real and
        // its list holds something. Entries with an empty list are passed over, as the rows
        // without layouts are below.
        layouts += IsRealMetalType(entry.first) && !entry.second->layouts.empty() ? 1 : 0;
    }
    size_t with_layout = 0;
    for (const MetalRegistrationRow& row : MetalRegistrationRows()) {
        with_layout += row.layouts.empty() ? 0 : 1;
    }
    // One of the 68 rows has no layouts, so both sides come to 67.
    EXPECT_EQ(layouts, with_layout);
    // A real type without a Metal acceleration gets the adapter.
    std::unique_ptr<AbstractLayerAcc> adapter(device->CreateLayerAcc(LAYER_CBAM_FUSED_REDUCE));
    // The adapter class stands in no row of the table, so a type served by it is told apart from
    // one with a Metal acceleration of its own.
    EXPECT_NE(dynamic_cast<MetalCpuAdapterAcc*>(adapter.get()), nullptr);
}

// A key writes the axis order as hexadecimal digits, one for each axis. A leading 0 vanishes: {0,
// 2, 3, 1} gives 0x231, while {1, 2, 3, 0} keeps four digits as 0x1230.
TEST(MetalRegistrationTest, PermuteKernelTableHoldsTheSevenKeys) {
    const std::map<unsigned, std::string> expected = {
        {0x123, "permute_copy"},    {0x231, "permute_to_nhwc"},  {0x213, "permute_to_nhcw"},
        {0x312, "permute_to_nwch"}, {0x321, "permute_to_nwhc"},  {0x1230, "permute_to_chwn"},
        {0x3012, "permute_to_wnch"},
    };
    // Whole maps are compared, so an additional key fails as much as a missing one or another
    // kernel name.
    EXPECT_EQ(GetPermuteKernelTable(), expected);
    BlobDesc desc;
    desc.data_format = DATA_FORMAT_NC4HW4;
    Blob packed(desc);
    desc.data_format = DATA_FORMAT_NCHW;
    Blob plain(desc);
    // The axis orders of the seven keys above, written out. They are tried on two blobs that
    // differ in data format alone.
    const std::vector<std::vector<int>> listed = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                                  {0, 3, 2, 1}, {1, 2, 3, 0}, {3, 0, 1, 2}};
    for (const std::vector<int>& orders : listed) {
        EXPECT_TRUE(hasKernelFor(&packed, orders)) << orders[1] << orders[2] << orders[3];
        // The same order has no kernel on an NCHW blob, since the key depends on the format as
        // well as on the order.
        EXPECT_FALSE(hasKernelFor(&plain, orders));
        // Whatever the table holds, the acceleration dispatches the general kernel.
        EXPECT_EQ(GetPermuteKernel(&packed, orders), "permute_common");
    }
    // This order would read 0x132, which is not among the seven keys.
    EXPECT_FALSE(hasKernelFor(&packed, {0, 1, 3, 2}));
    EXPECT_EQ(GetPermuteKernelKey(DATA_FORMAT_NC4HW4, {0, 2, 3, 1}), 0x231);
    // 0 stands for no key and is not in the table. Five axes give it even in the packed format,
    // and the plain format gives it even for an order that is listed.
    EXPECT_EQ(GetPermuteKernelKey(DATA_FORMAT_NC4HW4, {0, 1, 2, 3, 4}), 0);
    EXPECT_EQ(GetPermuteKernelKey(DATA_FORMAT_NCHW, {0, 2, 3, 1}), 0);
}

// The two registries treat a second registration of a type differently: the layout list grows,
// while the later creator takes the place of the earlier.
TEST(MetalRegistrationTest, LayoutsAppendAndCreatorsReplace) {
    const LayerType type = static_cast<LayerType>(9097);
    {
        // The order of these two lines matters. The second append starts from the list the first
        // registrar has stored, and the result is expected in that order, NC4HW4 before NCHW.
        MetalTypeLayerLayoutRegister packed(type, MetalAppendImplementedLayout(type, DATA_FORMAT_NC4HW4));
        MetalTypeLayerLayoutRegister plain(type, MetalAppendImplementedLayout(type, DATA_FORMAT_NCHW));
    }
    EXPECT_EQ(GetDevice(DEVICE_METAL)->GetImplementedLayout(type)->layouts,
              (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}));
    // Takes the test type out of the shared map. A failed EXPECT does not leave the test, so the
    // clean-up is still reached.
    MetalDevice::GetLayerLayoutMap().erase(type);

    { MetalTypeLayerAccRegister<MetalAbsLayerAcc> first(type); }
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_METAL)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<MetalAbsLayerAcc*>(acc.get()), nullptr);
    { MetalTypeLayerAccRegister<MetalNegLayerAcc> second(type); }
    // Same type, same call as before; the different class comes from the registration in between
    // alone.
    acc.reset(GetDevice(DEVICE_METAL)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<MetalNegLayerAcc*>(acc.get()), nullptr);
    MetalDevice::GetLayerCreatorMap().erase(type);
}

// Removes the Metal device from the global map and expects that appending a layout brings a new
// one into being, so that registration does not depend on the device having been made first.
TEST(MetalRegistrationTest, ALayoutRegistrationCreatesAMissingDevice) {
    DeviceMap& devices = GetGlobalDeviceMap();
    // Keeps the old device alive while it is out of the map. Pointers to it stay valid, and its
    // address cannot be reused, so the comparison with the new device below is sound.
    std::shared_ptr<AbstractDevice> kept = devices[DEVICE_METAL];
    devices.erase(DEVICE_METAL);
    // Must come before GetDevice: this is the call that has to make the device.
    auto layout = MetalAppendImplementedLayout(LAYER_ABS, DATA_FORMAT_NCHW);
    AbstractDevice* made = GetDevice(DEVICE_METAL);
    EXPECT_NE(dynamic_cast<MetalDevice*>(made), nullptr);
    EXPECT_NE(made, kept.get());
    // The list is read from the new device, which shares the registries.
    EXPECT_EQ(layout->layouts, (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}));
    // With a device already in place, registering the same type again must leave it there, as the
    // unchanged pointer shows.
    TypeDeviceRegister<MetalDevice> again(DEVICE_METAL);
    EXPECT_EQ(GetDevice(DEVICE_METAL), made);
    // Puts the first device back for the tests that follow. The map lets go of the one made here,
    // so the pointer to it must not be used after this line.
    devices[DEVICE_METAL] = kept;
}

}  // namespace
}  // namespace krni
