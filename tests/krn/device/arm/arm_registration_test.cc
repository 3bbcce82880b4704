/*
 * Checks what the ARM device has registered against a table written out by hand: the acceleration
 * class, the layouts and the precisions of each layer type. The first two tests only read the
 * registries and compare them with Rows(). The last two change process-wide state, namely the
 * layout map, the creator map and the device map, and undo their registrations or put the device
 * back at the end, so that tests running later in the same process see what they expect. A new
 * acceleration needs a row here, and an entry in the bfloat16 set if it computes in that type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <typeindex>
#include <vector>

#include "krn/device/arm/acc/arm_add_layer_acc.h"
#include "krn/device/arm/acc/arm_arg_max_or_min_layer_acc.h"
#include "krn/device/arm/acc/arm_batch_norm_layer_acc.h"
#include "krn/device/arm/acc/arm_binary_members_layer_acc.h"
#include "krn/device/arm/acc/arm_cast_layer_acc.h"
#include "krn/device/arm/acc/arm_clip_layer_acc.h"
#include "krn/device/arm/acc/arm_concat_layer_acc.h"
#include "krn/device/arm/acc/arm_detection_output_layer_acc.h"
#include "krn/device/arm/acc/arm_expand_layer_acc.h"
#include "krn/device/arm/acc/arm_gather_layer_acc.h"
#include "krn/device/arm/acc/arm_gelu_layer_acc.h"
#include "krn/device/arm/acc/arm_grid_sample_layer_acc.h"
#include "krn/device/arm/acc/arm_inner_product_layer_acc.h"
#include "krn/device/arm/acc/arm_instance_norm_layer_acc.h"
#include "krn/device/arm/acc/arm_inverse_layer_acc.h"
#include "krn/device/arm/acc/arm_layer_norm_layer_acc.h"
#include "krn/device/arm/acc/arm_lstm_layer_acc.h"
#include "krn/device/arm/acc/arm_mat_mul_layer_acc.h"
#include "krn/device/arm/acc/arm_normalize_layer_acc.h"
#include "krn/device/arm/acc/arm_pad_layer_acc.h"
#include "krn/device/arm/acc/arm_padv2_layer_acc.h"
#include "krn/device/arm/acc/arm_permute_layer_acc.h"
#include "krn/device/arm/acc/arm_pixel_shuffle_layer_acc.h"
#include "krn/device/arm/acc/arm_pooling_layer_acc.h"
#include "krn/device/arm/acc/arm_pow_layer_acc.h"
#include "krn/device/arm/acc/arm_prelu_layer_acc.h"
#include "krn/device/arm/acc/arm_prior_box_layer_acc.h"
#include "krn/device/arm/acc/arm_reduce_layer_acc.h"
#include "krn/device/arm/acc/arm_reformat_layer_acc.h"
#include "krn/device/arm/acc/arm_relu_layer_acc.h"
#include "krn/device/arm/acc/arm_reorg_layer_acc.h"
#include "krn/device/arm/acc/arm_reshape_layer_acc.h"
#include "krn/device/arm/acc/arm_shuffle_layer_acc.h"
#include "krn/device/arm/acc/arm_sign_layer_acc.h"
#include "krn/device/arm/acc/arm_signed_mul_layer_acc.h"
#include "krn/device/arm/acc/arm_softmax_layer_acc.h"
#include "krn/device/arm/acc/arm_splitv_layer_acc.h"
#include "krn/device/arm/acc/arm_squeeze_layer_acc.h"
#include "krn/device/arm/acc/arm_stride_slice_layer_acc.h"
#include "krn/device/arm/acc/arm_tile_layer_acc.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/device/arm/acc/arm_upsample_layer_acc.h"
#include "krn/device/arm/acc/convolution/arm_conv1d_layer_acc.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_acc.h"
#include "krn/device/arm/arm_device.h"

namespace krni {
namespace {

// Every ARM acceleration with its layouts in preference order. Each issue
// that adds accelerations adds its rows.
struct Row {
    // The key under which the device is asked for an acceleration. No two rows may share it, since
    // the table's length is compared with the number of registered types.
    LayerType type;
    // A type_index can be copied and compared, which a type_info cannot, so rows can live in a
    // vector. One class may stand in several rows: reshape and flatten share theirs, as do the two
    // batch norm types.
    std::type_index acc_class;
    // Compared as a vector, so both the order and any repeats count. An empty list is a valid
    // expectation and says that the type has no layouts registered.
    std::vector<DataFormat> layouts;
};

// The table is a function-local static, built on the first call and then shared by the tests that
// loop over it. It is returned by const reference, so no test can alter what another one sees.
const std::vector<Row>& Rows() {
    // Where a row lists two layouts, NC4HW4 comes first, except for grid sample, which prefers
    // NCHW. Swapping the pair changes the expected preference and fails the comparison.
    static const std::vector<Row> rows = {
        {LAYER_REFORMAT, typeid(ArmReformatLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CAST, typeid(ArmCastLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_POOLING, typeid(ArmPoolingLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CONCAT, typeid(ArmConcatLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_SOFTMAX, typeid(ArmSoftmaxLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_INNER_PRODUCT, typeid(ArmInnerProductLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_REDUCE_SUM, typeid(ArmReduceSumLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_MEAN, typeid(ArmReduceMeanLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_MAX, typeid(ArmReduceMaxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_MIN, typeid(ArmReduceMinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_PROD, typeid(ArmReduceProdLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_L1, typeid(ArmReduceL1LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_L2, typeid(ArmReduceL2LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_LOG_SUM_EXP, typeid(ArmReduceLogSumExpLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_SUM_SQUARE, typeid(ArmReduceSumSquareLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REDUCE_LOG_SUM, typeid(ArmReduceLogSumLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_BATCH_NORM, typeid(ArmBatchNormLayerAcc), {DATA_FORMAT_NC4HW4}},
        // An acceleration without a layout list of its own.
        {LAYER_BATCH_NORM_EX, typeid(ArmBatchNormLayerAcc), {}},
        {LAYER_SCALE, typeid(ArmScaleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_NORMALIZE, typeid(ArmNormalizeLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_INST_BATCH_NORM, typeid(ArmInstanceNormLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_UPSAMPLE, typeid(ArmUpsampleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PIXEL_SHUFFLE, typeid(ArmPixelShuffleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_GRIDSAMPLE, typeid(ArmGridSampleLayerAcc), {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}},
        {LAYER_ARG_MAX_OR_MIN, typeid(ArmArgMaxOrMinLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_PRIOR_BOX, typeid(ArmPriorBoxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_DETECTION_OUTPUT, typeid(ArmDetectionOutputLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_REORG, typeid(ArmReorgLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RESHAPE, typeid(ArmReshapeLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_FLATTEN, typeid(ArmReshapeLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_SQUEEZE, typeid(ArmSqueezeLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_UNSQUEEZE, typeid(ArmUnsqueezeLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_PERMUTE, typeid(ArmPermuteLayerAcc), {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}},
        {LAYER_GATHER, typeid(ArmGatherLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_EXPAND, typeid(ArmExpandLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_REPEAT, typeid(ArmTileLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_STRIDED_SLICE, typeid(ArmStrideSliceLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_STRIDED_SLICE_V2, typeid(ArmStrideSliceV2LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SPLITV, typeid(ArmSplitVLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_INVERSE, typeid(ArmInverseLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_ADD, typeid(ArmAddLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SUB, typeid(ArmSubLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MUL, typeid(ArmMulLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_DIV, typeid(ArmDivLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MAXIMUM, typeid(ArmMaxLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MINIMUM, typeid(ArmMinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_HARDSWISH, typeid(ArmHardSwishLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIGNED_MUL, typeid(ArmSignedMulLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RELU6, typeid(ArmRelu6LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_FLOOR, typeid(ArmFloorLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CEIL, typeid(ArmCeilLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIGMOID, typeid(ArmSigmoidLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SOFTPLUS, typeid(ArmSoftplusLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ELU, typeid(ArmEluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LOGSIGMOID, typeid(ArmLogSigmoidLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_EXP, typeid(ArmExpLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SELU, typeid(ArmSeluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_HARDSIGMOID, typeid(ArmHardSigmoidLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RECIPROCAL, typeid(ArmReciprocalLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_NEG, typeid(ArmNegLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_TANH, typeid(ArmTanhLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_TAN, typeid(ArmTanLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ATAN, typeid(ArmAtanLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIN, typeid(ArmSinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ASIN, typeid(ArmAsinLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_COS, typeid(ArmCosLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ACOS, typeid(ArmAcosLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LOG, typeid(ArmLogLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SQRT, typeid(ArmSqrtLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RSQRT, typeid(ArmRsqrtLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_ABS, typeid(ArmAbsLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_RELU, typeid(ArmReluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CLIP, typeid(ArmClipLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_SIGN, typeid(ArmSignLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_POWER, typeid(ArmPowLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CONVOLUTION, typeid(ArmConvLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_DECONVOLUTION, typeid(ArmDeconvLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_CONVOLUTION_1D, typeid(ArmConv1DLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_MATMUL, typeid(ArmMatMulLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_LAYER_NORM, typeid(ArmLayerNormLayerAcc), {DATA_FORMAT_NCHW}},
        {LAYER_SHUFFLE_CHANNEL, typeid(ArmShuffleLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PRELU, typeid(ArmPReluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PAD, typeid(ArmPadLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_PADV2, typeid(ArmPadV2LayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_GELU, typeid(ArmGeluLayerAcc), {DATA_FORMAT_NC4HW4}},
        {LAYER_LSTMONNX, typeid(ArmLSTMONNXLayerAcc), {DATA_FORMAT_NCHW}},
    };
    return rows;
}

// Test layer types live at 9000 and above.
bool IsRealType(LayerType type) {
    // Keeps types registered by tests out of the count of real accelerations: 8999 would still
    // count as real, 9000 and the 9096 used below do not.
    return type < 9000;
}

// Goes through the table in one direction and the creator map in the other, so both a missing and
// a surplus registration show up.
TEST(ArmRegistrationTest, EveryRowIsRegisteredWithItsLayouts) {
    // A missing device ends the test here, because the calls below go through this pointer.
    AbstractDevice* device = GetDevice(DEVICE_ARM);
    ASSERT_NE(device, nullptr);
    for (const Row& row : Rows()) {
        // CreateLayerAcc hands back a raw pointer that the caller owns, so it is wrapped at once
        // and freed at the end of the pass.
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(row.type));
        ASSERT_NE(acc, nullptr) << row.type;
        // Applied to the object, typeid gives its dynamic class. This asks for exactly the row's
        // class, so a subclass would fail here although a dynamic_cast would accept it.
        EXPECT_EQ(std::type_index(typeid(*acc)), row.acc_class) << row.type;
        // The second object is made while the first is still alive. Two live objects cannot share
        // an address, so different pointers prove that the creator makes a new one per call; with
        // the first already freed, its address could be used again.
        std::unique_ptr<AbstractLayerAcc> second(device->CreateLayerAcc(row.type));
        EXPECT_NE(second.get(), acc.get());
        // Checks content and order together: a type registered with NCHW before NC4HW4 differs
        // from a row that lists them the other way round.
        EXPECT_EQ(device->GetImplementedLayout(row.type)->layouts, row.layouts) << row.type;
    }
    // Nothing is registered beyond the table.
    size_t real = 0;
    for (const auto& entry : ArmDevice::GetLayerCreatorMap()) {
        real += IsRealType(entry.first) ? 1 : 0;
    }
    // The loop above found an acceleration for each row, and the rows have distinct types, so an
    // equal count leaves no room for a registered type that the table lacks.
    EXPECT_EQ(real, Rows().size());
    // A real type without an ARM acceleration.
    EXPECT_EQ(std::unique_ptr<AbstractLayerAcc>(device->CreateLayerAcc(static_cast<LayerType>(320))), nullptr);
}

// The layer types whose acceleration computes in bfloat16 in every
// configuration it accepts: at low precision they run in it, every other
// type in float between reformats. None runs in half: precision -1 and 0
// give float blobs here.
TEST(ArmRegistrationTest, Bfloat16TypesAndNoHalf) {
    // The set is looked up for each row of the table, so a type listed here is checked only if it
    // also has a row. Types left out, such as clip, sign and gelu, are expected to report no
    // bfloat16.
    const std::set<LayerType> bfloat16 = {
        LAYER_CONVOLUTION, LAYER_DECONVOLUTION, LAYER_POOLING,    LAYER_CONCAT,        LAYER_SOFTMAX,
        LAYER_RESHAPE,     LAYER_FLATTEN,       LAYER_BATCH_NORM, LAYER_BATCH_NORM_EX, LAYER_SCALE,
        LAYER_PRELU,       LAYER_PIXEL_SHUFFLE, LAYER_ADD,        LAYER_SUB,           LAYER_MUL,
        LAYER_DIV,         LAYER_MAXIMUM,       LAYER_MINIMUM,    LAYER_HARDSWISH,     LAYER_SIGNED_MUL,
        LAYER_RELU,        LAYER_RELU6,         LAYER_FLOOR,      LAYER_CEIL,          LAYER_SIGMOID,
        LAYER_SOFTPLUS,    LAYER_ELU,           LAYER_LOGSIGMOID, LAYER_EXP,           LAYER_SELU,
        LAYER_HARDSIGMOID, LAYER_RECIPROCAL,    LAYER_NEG,        LAYER_TANH,          LAYER_TAN,
        LAYER_ATAN,        LAYER_SIN,           LAYER_ASIN,       LAYER_COS,           LAYER_ACOS,
        LAYER_LOG,         LAYER_SQRT,          LAYER_RSQRT,      LAYER_ABS,           LAYER_INNER_PRODUCT,
    };
    AbstractDevice* device = GetDevice(DEVICE_ARM);
    for (const Row& row : Rows()) {
        std::shared_ptr<ImplementedPrecision> precision = device->GetImplementedPrecision(row.type);
        // The equality works both ways: a type in the set whose flag is off fails, and so does a
        // type outside the set whose flag is on.
        EXPECT_EQ(precision->bfp16_implemented, bfloat16.count(row.type) > 0) << row.type;
        EXPECT_FALSE(precision->fp16_implemented) << row.type;
    }
}

// Shows the two registries behaving differently on repeated registration: layouts for a type add
// up in order, while a second creator takes the place of the first.
TEST(ArmRegistrationTest, LayoutsAppendAndCreatorsReplace) {
    // A number from the test range, so neither the table nor the count of real types is touched,
    // and the type starts with no layouts or creator of its own.
    const LayerType type = static_cast<LayerType>(9096);
    {
        // The registrars do their work when constructed, and what they registered outlasts them,
        // as the checks after the block show. The order of these three lines is the order expected
        // below, and the repeated NC4HW4 is kept as a third entry rather than merged with the
        // first.
        ArmTypeLayerLayoutRegister packed(type, ArmAppendImplementedLayout(type, DATA_FORMAT_NC4HW4));
        ArmTypeLayerLayoutRegister plain(type, ArmAppendImplementedLayout(type, DATA_FORMAT_NCHW));
        ArmTypeLayerLayoutRegister again(type, ArmAppendImplementedLayout(type, DATA_FORMAT_NC4HW4));
    }
    EXPECT_EQ(GetDevice(DEVICE_ARM)->GetImplementedLayout(type)->layouts,
              (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}));
    // The map belongs to the whole process, so the test type's entry is removed once it has been
    // checked.
    ArmDevice::GetLayerLayoutMap().erase(type);

    { ArmTypeLayerAccRegister<ArmCastLayerAcc> first(type); }
    // After the first registrar alone, the device makes a cast acceleration for this type. This is
    // the state that the second registrar has to replace.
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_ARM)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<ArmCastLayerAcc*>(acc.get()), nullptr);
    { ArmTypeLayerAccRegister<ArmReformatLayerAcc> second(type); }
    // Asks again after a second registrar has run for the same type. The reset frees the cast
    // object, and the new one has to be a reformat acceleration, so the latest creator wins.
    acc.reset(GetDevice(DEVICE_ARM)->CreateLayerAcc(type));
    EXPECT_NE(dynamic_cast<ArmReformatLayerAcc*>(acc.get()), nullptr);
    // Leaving this entry behind would let a later lookup of type 9096 find a creator.
    ArmDevice::GetLayerCreatorMap().erase(type);
}

// Takes the ARM device out of the global map and checks that asking for a layout list brings a new
// one into being, as can happen when a layout is registered before its device.
TEST(ArmRegistrationTest, ALayoutRegistrationCreatesAMissingDevice) {
    DeviceMap& devices = GetGlobalDeviceMap();
    // This shared pointer keeps the original device alive while it is out of the map. It allows
    // the device to be put back at the end and ensures that the new one has a different address.
    std::shared_ptr<AbstractDevice> kept = devices[DEVICE_ARM];
    devices.erase(DEVICE_ARM);
    // The append is the first ARM call after the erase, so it is the one that has to create the
    // device. Its list begins with the two layouts from the cast row, followed by the NCHW added
    // here.
    auto layout = ArmAppendImplementedLayout(LAYER_CAST, DATA_FORMAT_NCHW);
    AbstractDevice* made = GetDevice(DEVICE_ARM);
    EXPECT_NE(dynamic_cast<ArmDevice*>(made), nullptr);
    // Without this check the test could pass on the old device, had it never really left the map.
    EXPECT_NE(made, kept.get());
    // The list is read from the new device, which shares the registries.
    EXPECT_EQ(layout->layouts, (std::vector<DataFormat>{DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW}));
    // The device's own registrar finds it present.
    TypeDeviceRegister<ArmDevice> again(DEVICE_ARM);
    // The same pointer as before shows that registering a device type already present leaves the
    // existing device in place.
    EXPECT_EQ(GetDevice(DEVICE_ARM), made);
    // The checks since the erase are EXPECTs, so this line is reached even when one fails and
    // later tests get the original device back. The map lets go of the new device here, so made
    // must not be used afterwards.
    devices[DEVICE_ARM] = kept;
}

}  // namespace
}  // namespace krni
