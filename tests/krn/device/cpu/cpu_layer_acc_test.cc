/*
 * These tests cover how the CPU device finds an acceleration for a layer type, and what the
 * acceleration base does with blob formats and constant inputs during Init and Reshape. Creators
 * live in one map shared by the whole process, so a test that adds a temporary entry must take it
 * out again. The later tests drive a spy layer through a harness: inputs, constants and outputs
 * are added first, then Init runs, then Forward or Reshape. The spy copies its first input to the
 * output, which makes it visible which memory the layer really read.
 */
#include "krn/device/cpu/cpu_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/device/cpu/acc/cpu_activation_layer_acc.h"
#include "krn/device/cpu/acc/cpu_binary_op_layer_acc.h"
#include "krn/device/cpu/acc/cpu_channel_layer_acc.h"
#include "krn/device/cpu/acc/cpu_norm_layer_acc.h"
#include "krn/device/cpu/acc/cpu_reduce_layer_acc.h"
#include "krn/device/cpu/acc/cpu_softmax_layer_acc.h"
#include "krn/device/cpu/acc/cpu_unary_layer_acc.h"
#include "support/layer_harness.h"
#include "support/spy_layer.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// Every layer type the CPU device serves with the acceleration class it makes.
// Each acceleration adds its row here.
struct Registration {
    // An int, so that the spy's type and the LAYER_ values fit one column; it is cast to LayerType
    // when the acceleration is created.
    int key;
    // type_index rather than type_info, because type_info can be neither copied nor stored in a
    // table by value.
    std::type_index acc_class;
};

TEST(CpuLayerAccTest, RegisteredAccelerations) {
    // Must run before the loop, since the spy's row needs its creator in the map.
    nimbo_test::RegisterSpyLayer();
    const Registration registrations[] = {
        {nimbo_test::kSpyLayerType, typeid(nimbo_test::SpyLayerAcc)},
        {LAYER_ADD, typeid(CpuAddLayerAcc)},
        {LAYER_SUB, typeid(CpuSubLayerAcc)},
        {LAYER_MUL, typeid(CpuMulLayerAcc)},
        {LAYER_DIV, typeid(CpuDivLayerAcc)},
        {LAYER_MINIMUM, typeid(CpuMinLayerAcc)},
        {LAYER_MAXIMUM, typeid(CpuMaxLayerAcc)},
        {LAYER_SQUARED_DIFFERENCE, typeid(CpuSquaredDifferenceLayerAcc)},
        {LAYER_LESS, typeid(CpuLessLayerAcc)},
        {LAYER_GREATER, typeid(CpuGreaterLayerAcc)},
        {LAYER_AND, typeid(CpuAndLayerAcc)},
        {LAYER_EQUAL, typeid(CpuEqualLayerAcc)},
        {LAYER_WHERE, typeid(CpuWhereLayerAcc)},
        {LAYER_POWER, typeid(CpuPowLayerAcc)},
        {LAYER_ABS, typeid(CpuAbsLayerAcc)},
        {LAYER_ACOS, typeid(CpuAcosLayerAcc)},
        {LAYER_ASIN, typeid(CpuAsinLayerAcc)},
        {LAYER_ATAN, typeid(CpuAtanLayerAcc)},
        {LAYER_CEIL, typeid(CpuCeilLayerAcc)},
        {LAYER_CLIP, typeid(CpuClipLayerAcc)},
        {LAYER_COS, typeid(CpuCosLayerAcc)},
        {LAYER_ELU, typeid(CpuEluLayerAcc)},
        {LAYER_ERF, typeid(CpuErfLayerAcc)},
        {LAYER_EXP, typeid(CpuExpLayerAcc)},
        {LAYER_FLOOR, typeid(CpuFloorLayerAcc)},
        {LAYER_HARDSIGMOID, typeid(CpuHardSigmoidLayerAcc)},
        {LAYER_LOG, typeid(CpuLogLayerAcc)},
        {LAYER_LOGSIGMOID, typeid(CpuLogSigmoidLayerAcc)},
        {LAYER_NEG, typeid(CpuNegLayerAcc)},
        {LAYER_NOT, typeid(CpuNotLayerAcc)},
        {LAYER_RECIPROCAL, typeid(CpuReciprocalLayerAcc)},
        {LAYER_RSQRT, typeid(CpuRsqrtLayerAcc)},
        {LAYER_SELU, typeid(CpuSeluLayerAcc)},
        {LAYER_SIGMOID, typeid(CpuSigmoidLayerAcc)},
        {LAYER_SIGN, typeid(CpuSignLayerAcc)},
        {LAYER_SIN, typeid(CpuSinLayerAcc)},
        {LAYER_SOFTPLUS, typeid(CpuSoftplusLayerAcc)},
        {LAYER_SQRT, typeid(CpuSqrtLayerAcc)},
        {LAYER_TAN, typeid(CpuTanLayerAcc)},
        {LAYER_TANH, typeid(CpuTanhLayerAcc)},
        {LAYER_RELU, typeid(CpuReluLayerAcc)},
        {LAYER_RELU6, typeid(CpuRelu6LayerAcc)},
        {LAYER_GELU, typeid(CpuGeluLayerAcc)},
        {LAYER_HARDSWISH, typeid(CpuHardSwishLayerAcc)},
        {LAYER_PRELU, typeid(CpuPReluLayerAcc)},
        {LAYER_BIAS_ADD, typeid(CpuBiasAddLayerAcc)},
        {LAYER_SIGNED_MUL, typeid(CpuSignedMulLayerAcc)},
        {LAYER_BITSHIFT, typeid(CpuBitShiftLayerAcc)},
        {LAYER_REDUCE_SUM, typeid(CpuReduceSumLayerAcc)},
        {LAYER_REDUCE_MEAN, typeid(CpuReduceMeanLayerAcc)},
        {LAYER_REDUCE_MAX, typeid(CpuReduceMaxLayerAcc)},
        {LAYER_REDUCE_MIN, typeid(CpuReduceMinLayerAcc)},
        {LAYER_REDUCE_PROD, typeid(CpuReduceProdLayerAcc)},
        {LAYER_REDUCE_L1, typeid(CpuReduceL1LayerAcc)},
        {LAYER_REDUCE_L2, typeid(CpuReduceL2LayerAcc)},
        {LAYER_REDUCE_LOG_SUM, typeid(CpuReduceLogSumLayerAcc)},
        {LAYER_REDUCE_LOG_SUM_EXP, typeid(CpuReduceLogSumExpLayerAcc)},
        {LAYER_REDUCE_SUM_SQUARE, typeid(CpuReduceSumSquareLayerAcc)},
        {LAYER_SOFTMAX, typeid(CpuSoftMaxLayerAcc)},
        {LAYER_LOGSOFTMAX, typeid(CpuLogSoftMaxLayerAcc)},
        {LAYER_ARG_MAX_OR_MIN, typeid(CpuArgMaxOrMinLayerAcc)},
        {LAYER_BATCH_NORM, typeid(CpuBatchNormLayerAcc)},
        {LAYER_BATCH_NORM_EX, typeid(CpuBatchNormLayerAcc)},
        {LAYER_SCALE, typeid(CpuScaleLayerAcc)},
        {LAYER_INST_BATCH_NORM, typeid(CpuInstanceNormLayerAcc)},
        {LAYER_LAYER_NORM, typeid(CpuLayerNormLayerAcc)},
        {LAYER_GROUP_NORM, typeid(CpuGroupNormLayerAcc)},
        {LAYER_LRN, typeid(CpuLRNLayerAcc)},
        {LAYER_NORMALIZE, typeid(CpuNormalizeLayerAcc)},
    };
    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.key);
        // CreateLayerAcc returns a new object that the caller owns.
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(static_cast<LayerType>(r.key)));
        ASSERT_NE(acc, nullptr);
        // typeid on the dereferenced pointer gives the dynamic type, and the comparison is exact:
        // a class derived from the expected one would fail here, where a dynamic_cast would accept
        // it. Two keys may share one class, as LAYER_BATCH_NORM and LAYER_BATCH_NORM_EX do.
        EXPECT_EQ(std::type_index(typeid(*acc)), r.acc_class);
    }
    // A kind with a layer class but no CPU acceleration.
    EXPECT_EQ(device->CreateLayerAcc(LAYER_SOFTSIGN), nullptr);
}

// Siblings that add nothing to the spy: a dynamic_cast to one fails on an instance of the other,
// so the test can tell which creator ran.
class FirstAcc : public nimbo_test::SpyLayerAcc {};
class SecondAcc : public nimbo_test::SpyLayerAcc {};

TEST(CpuLayerAccTest, LastRegistrationWins) {
    const LayerType key = static_cast<LayerType>(9098);
    // Constructing the register object is what stores the creator under the key.
    CpuTypeLayerAccRegister<TypeLayerAccCreator<FirstAcc>> first(key);
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(key));
    EXPECT_NE(dynamic_cast<FirstAcc*>(acc.get()), nullptr);
    // The same key again: this creator replaces the earlier one, the reverse of device
    // registration, where the first entry stays.
    CpuTypeLayerAccRegister<TypeLayerAccCreator<SecondAcc>> second(key);
    acc.reset(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(key));
    EXPECT_NE(dynamic_cast<SecondAcc*>(acc.get()), nullptr);
    // Without this the key would go on producing SecondAcc for whatever runs later in the same
    // process.
    CpuDevice::GetLayerCreatorMap().erase(key);
}

// An AUTO format is resolved from the number of dims: five give NCDHW, and the other counts tried
// here, from one to six, give NCHW. A format that is already set is not converted; NC4HW4 makes
// Init fail and stays on the blob.
TEST(CpuLayerAccTest, BlobFormatsAreNchwOrNcdhw) {
    struct Case {
        DimsVector dims;
        DataFormat preset;
        // Held as an int, which Status can be compared with directly.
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
        // The format has to be set before Init, because Init is the step that resolves or rejects
        // it.
        h.AddInput(c.dims)->GetBlobDesc().data_format = c.preset;
        h.AddOutput();
        Status status = h.Init();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(h.input(0)->GetBlobDesc().data_format, c.resolved);
        if (status == KRN_OK) {
            // The output was added without a format of its own and must end up with the same one
            // as the input.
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

// The input blob starts as zeros while the constant registered under its name holds 1, 2, 3, so
// reading 1, 2, 3 from the blob proves that the constant arrived. Tests may still change the
// harness's constants and flags before they call Init, which SetUp leaves to them.
class CpuConstantInputTest : public ::testing::Test {
protected:
    // Input 0 is the constant "c"; input 1 changes, so Forward runs and copies input 0 to the output.
    void SetUp() override {
        nimbo_test::RegisterSpyLayer();
        h.AddInput({1, 3}, DATA_TYPE_FLOAT, {0, 0, 0}, "c");
        h.AddInput({1, 3}, DATA_TYPE_FLOAT, {}, "x");
        h.AddConstant("c", {1, 3}, DATA_TYPE_FLOAT, {1, 2, 3});
        h.AddOutput();
        // Taken before Init, so that a test can tell whether the blob was later pointed at other
        // memory.
        own_memory = h.input(0)->GetHandle().base;
    }
    // Reads the handle afresh on each call, because Init and Reshape may change the base pointer.
    void* InputBase() { return h.input(0)->GetHandle().base; }

    LayerHarness h{nimbo_test::kSpyLayerType};
    // The blob's address from before Init, kept for comparison only and not freed here.
    void* own_memory = nullptr;
};

// Init does not copy the constant into the memory the input had: it gives the blob a different
// base, and Forward then reads from there.
TEST_F(CpuConstantInputTest, InputsReadTheConstantAfterInit) {
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_NE(InputBase(), own_memory);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({1, 2, 3}));
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), std::vector<float>({1, 2, 3}));
    // The changing input keeps its own memory.
    EXPECT_EQ(BlobFactory::Values(h.input(1)), std::vector<float>({0, 0, 0}));
}

// Reshape reloads a constant only if its name is in the flag map. The first replacement is ignored
// and the blob keeps 1, 2, 3; once "c" is flagged, the same call picks up 4, 5, 6.
TEST_F(CpuConstantInputTest, ReshapeReloadsConstantsOfTheFlagMap) {
    ASSERT_EQ(h.Init(), KRN_OK);
    // Remembered to tell an update in place from a replacement: three floats over three floats
    // keep this address, while growing from 12 to 16 bytes does not.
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

// With no flag map at all there is nothing to restrict the reload, so Reshape takes the new values
// of "c" although it was not flagged.
TEST_F(CpuConstantInputTest, WithoutFlagMapEveryConstantReloads) {
    h.use_constant_flags = false;
    ASSERT_EQ(h.Init(), KRN_OK);
    h.AddConstant("c", {1, 3}, DATA_TYPE_FLOAT, {4, 5, 6});
    ASSERT_EQ(h.Reshape(), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(h.input(0)), std::vector<float>({4, 5, 6}));
}

TEST_F(CpuConstantInputTest, MissingConstantBufferFailsInit) {
    // The entry exists but holds no buffer, so input 1 now counts as a constant whose data cannot
    // be loaded. Init must report this instead of going on with the blob's old contents.
    h.constants["x"] = nullptr;
    Status status = h.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "RawBuffer2Blob:: buffer is null");
}

}  // namespace
}  // namespace krni
