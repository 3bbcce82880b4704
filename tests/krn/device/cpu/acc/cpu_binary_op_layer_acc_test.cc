/*
 * Runs the CPU element-wise layers, mostly of two operands, on small hand-worked inputs and checks
 * their outputs, statuses and refusal messages. Most tests follow one path: build a param and
 * perhaps a constant resource, add the inputs and then the outputs to a harness, call Init, then
 * Forward, and read the output blob. The order matters, since Init judges the blobs already added
 * and Forward needs an Init that succeeded. A few tests go below the harness, calling the kernels,
 * the shape check or the layer acc directly, to reach inputs that the layers refuse.
 */
#include "krn/device/cpu/acc/cpu_binary_op_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "krn/device/cpu/acc/cpu_binary_kernels.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "krn/utils/raw_buffer.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

// NaN compares unequal to itself, so the tests look for it with isnan or compare its bits as int32
// words, never with a float equality.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The index is the place the stored constant takes among the operands: 0 puts it first, 1 second.
// It shows in kinds where order counts, such as subtraction.
std::shared_ptr<MultidirBroadcastLayerParam> Broadcast(int weight_input_index = 1) {
    auto param                = std::make_shared<MultidirBroadcastLayerParam>();
    param->weight_input_index = weight_input_index;
    return param;
}

std::shared_ptr<EltwiseLayerResource> Constant(const std::vector<float>& values, const DimsVector& dims) {
    auto resource      = std::make_shared<EltwiseLayerResource>();
    // The length is in bytes, so two floats give 8. The const_cast only fits the values to the
    // char pointer taken here.
    resource->constant = RawBuffer(static_cast<int>(values.size() * sizeof(float)),
                                   reinterpret_cast<char*>(const_cast<float*>(values.data())), dims);
    // The buffer is built from plain bytes, so the element type has to be stated apart from them.
    resource->constant.SetDataType(DATA_TYPE_FLOAT);
    return resource;
}

// The expected values are exact: (10 - 1) - 3 = 6 and (20 - 2) - 3 = 15 for the fold, (1 - 4)² = 9
// and (5 - 1)² = 16 for the squared difference. Small whole numbers have no rounding in float, so
// plain equality of the vectors is enough.
TEST(CpuBinaryOpLayerAccTest, OperandsBroadcastFromOutputCoordinates) {
    struct Case {
        LayerType type;
        std::vector<DimsVector> dims;
        std::vector<std::vector<float>> values;
        std::vector<float> expected;
    };
    const Case cases[] = {
        // b[j] pairs with every row; then b[i][0] with every column.
        {LAYER_ADD, {{2, 3}, {3}}, {{1, 2, 3, 4, 5, 6}, {10, 20, 30}}, {11, 22, 33, 14, 25, 36}},
        {LAYER_ADD, {{2, 3}, {2, 1}}, {{1, 2, 3, 4, 5, 6}, {10, 20}}, {11, 12, 13, 24, 25, 26}},
        // Three operands fold left to right: (a - b) - c.
        {LAYER_SUB, {{2}, {2}, {1}}, {{10, 20}, {1, 2}, {3}}, {6, 15}},
        {LAYER_SQUARED_DIFFERENCE, {{2}, {2}}, {{1, 5}, {4, 1}}, {9, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LayerHarness h(c.type, Broadcast());
        for (size_t i = 0; i < c.dims.size(); ++i) h.AddInput(c.dims[i], DATA_TYPE_FLOAT, c.values[i]);
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(h.OutputValues(), c.expected);
    }
}

TEST(CpuBinaryOpLayerAccTest, KernelClampsShortOperandsAndKeepsNaNRules) {
    // [4] with [2], which the layers refuse: the short operand stays on its last element.
    std::vector<float> a = {0, 0, 0, 0}, b = {1, 2}, out(4);
    // With a all zeros, each output is the element of b that was read: indices 0 and 1 give 1 and
    // 2, and indices 2 and 3 stay on the last one, 2.
    CPU_ELEWISE({a.data(), b.data()}, {{4}, {2}}, out.data(), {4}, [](float x, float y) { return x + y; });
    EXPECT_EQ(out, (std::vector<float>{1, 2, 2, 2}));

    // Position 0 has its NaN in the first operand and position 1 in the second. Both are needed,
    // because a bare less-than comparison with NaN is false and would keep or drop the NaN
    // depending on its side.
    std::vector<float> x = {kNaN, 1.0f}, y = {2.0f, kNaN}, m(2);
    for (auto kernel : {CPU_MIN, CPU_MAX}) {
        kernel({x.data(), y.data()}, {{2}, {2}}, m.data(), {2});
        // NaN in either the running result or the operand.
        EXPECT_TRUE(std::isnan(m[0]));
        EXPECT_TRUE(std::isnan(m[1]));
    }
    // An operand of rank 3 cannot broadcast into an output of rank 2, so the check returns an
    // error.
    EXPECT_EQ(CheckBroadcastOperands({{2, 3, 4}}, {3, 4}), KRNERR_LAYER_ERR);
}

// The constant {10, 20} pairs with each row of {{1, 2}, {3, 4}}. Placed first it gives 10 - 1 = 9,
// 20 - 2 = 18, 10 - 3 = 7 and 20 - 4 = 16; placed second, the same numbers negated.
TEST(CpuBinaryOpLayerAccTest, ConstantOperandOrderAndHalfStorage) {
    for (int index : {0, 1}) {
        for (bool half : {false, true}) {
            SCOPED_TRACE(index * 2 + half);
            auto resource = Constant({10, 20}, {2});
            // 10 and 20 are exact in half precision, so the stored half constant must give the
            // very same results as the float one.
            if (half) resource->constant = ConvertFloatToFP16(resource->constant);
            LayerHarness h(LAYER_SUB, Broadcast(index), resource);
            h.AddInput({2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4});
            h.AddOutput();
            ASSERT_EQ(h.Init(), KRN_OK);
            ASSERT_EQ(h.Forward(), KRN_OK);
            const std::vector<float> constant_first = {9, 18, 7, 16}, input_first = {-9, -18, -7, -16};
            EXPECT_EQ(h.OutputValues(), index == 0 ? constant_first : input_first);
        }
    }
}

TEST(CpuBinaryOpLayerAccTest, MissingOperandsFailWithoutWriting) {
    // One input without a constant: the constant's conversion refuses it at Init.
    LayerHarness h(LAYER_ADD, Broadcast());
    h.AddInput({3}, DATA_TYPE_FLOAT, {1, 2, 3});
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRNERR_PARAM_ERR);

    // No input at all reaches Forward.
    nimbo_test::BlobFactory blobs;
    Blob* out   = blobs.Make({3});
    auto param  = Broadcast();
    Status status = nimbo_test::RunAcc(LAYER_ADD, param.get(), nullptr, {}, {out});
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "CpuBinaryLayerAcc invalid inputs count");
    // The output still reads as zeros, which shows that the refusal came before any write.
    EXPECT_EQ(nimbo_test::BlobFactory::Values(out), (std::vector<float>{0, 0, 0}));

    LayerHarness no_param(LAYER_ADD);
    no_param.AddInput({3});
    no_param.AddInput({3});
    no_param.AddOutput();
    // Either stage may refuse the absent param: if Init lets it through, Forward has to return the
    // param error.
    if (no_param.Init() == KRN_OK) {
        EXPECT_EQ(no_param.Forward(), KRNERR_PARAM_ERR);
    }
}

// One case of a kind on two operands of one data type; raw 32-bit words so
// int32 extremes and float bit patterns pass unchanged.
struct TypedCase {
    LayerType type;
    DataType data_type;
    std::vector<int32_t> a, b;
    // Status expected of Forward; Init has to succeed for every case.
    int status;
    std::vector<int32_t> expected;  // output words (bytes for int8 outputs)
};

// Gives the bits of a float as an int32 word, for example 1.0f as 0x3F800000. The memcpy avoids
// reading a float through an int32 pointer, which the language leaves undefined.
int32_t F(float v) {
    int32_t w;
    std::memcpy(&w, &v, sizeof(w));
    return w;
}

// Int32 results wrap: INT_MAX + 1 gives INT_MIN, and 65536 * 65536 = 2^32 leaves 0. Int32 division
// truncates toward zero, so -7 / 2 is -3, a zero divisor gives 0, and INT_MIN / -1 gives INT_MIN.
// Comparisons with NaN are false, while 0.0 equals -0.0 though their bits differ.
TEST(CpuBinaryOpLayerAccTest, KindsByDataType) {
    const int32_t nan = F(kNaN);
    // Volatile keeps the division from being folded at compile time, so the NaN carries the sign
    // the machine gives at run time.
    volatile float zero = 0.0f;
    const int32_t zero_by_zero = F(zero / zero);  // the sign of this NaN is the machine's
    const TypedCase cases[] = {
        {LAYER_ADD, DATA_TYPE_INT32, {INT_MAX}, {1}, KRN_OK, {INT_MIN}},
        {LAYER_MUL, DATA_TYPE_INT32, {65536}, {65536}, KRN_OK, {0}},
        {LAYER_DIV, DATA_TYPE_FLOAT, {F(1), F(0)}, {F(0), F(0)}, KRN_OK, {F(kInf), zero_by_zero}},
        {LAYER_DIV, DATA_TYPE_INT32, {-7, 5, INT_MIN}, {2, 0, -1}, KRN_OK, {-3, 0, INT_MIN}},
        {LAYER_LESS, DATA_TYPE_FLOAT, {nan, F(1)}, {F(1), F(2)}, KRN_OK, {0, 1}},
        {LAYER_GREATER, DATA_TYPE_FLOAT, {nan, F(3)}, {F(1), F(2)}, KRN_OK, {0, 1}},
        {LAYER_GREATER, DATA_TYPE_INT32, {-1, 5}, {1, 5}, KRN_OK, {0, 0}},
        {LAYER_EQUAL, DATA_TYPE_FLOAT, {F(0.0f), nan}, {F(-0.0f), nan}, KRN_OK, {1, 0}},
        {LAYER_EQUAL, DATA_TYPE_INT32, {7, 7}, {7, 8}, KRN_OK, {1, 0}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " type " << c.data_type);
        LayerHarness h(c.type, Broadcast());
        const DimsVector dims = {static_cast<int>(c.a.size())};
        for (const std::vector<int32_t>* words : {&c.a, &c.b}) {
            Blob* blob = h.AddInput(dims, c.data_type);
            for (size_t i = 0; i < words->size(); ++i) {
                if (c.data_type == DATA_TYPE_INT8) {
                    BlobData<int8_t>(blob)[i] = static_cast<int8_t>((*words)[i]);
                } else {
                    BlobData<int32_t>(blob)[i] = (*words)[i];
                }
            }
        }
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        EXPECT_EQ(h.Forward(), c.status);
        // The width to read comes from the output blob itself: the comparisons here give int8
        // flags, the arithmetic kinds 32-bit words. Comparing integers lets a NaN result match its
        // expected bits.
        const DataType out_type = h.output(0)->GetBlobDesc().data_type;
        std::vector<int32_t> words;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            words.push_back(out_type == DATA_TYPE_INT8 ? BlobData<int8_t>(h.output(0))[i]
                                                       : BlobData<int32_t>(h.output(0))[i]);
        }
        EXPECT_EQ(words, c.expected);
    }
}

// Types no device computes the kind in are refused by the layer when it is
// made, naming it.
TEST(CpuBinaryOpLayerAccTest, TypesNoDeviceComputesAreRefusedWhenMade) {
    const struct {
        LayerType type;
        DataType a, b;
        const char* message;
    } cases[] = {
        {LAYER_MINIMUM, DATA_TYPE_INT32, DATA_TYPE_INT32,
         "layer layer (Minimum) computes float or quantised int8 data only: blob input0 holds int32"},
        {LAYER_AND, DATA_TYPE_FLOAT, DATA_TYPE_FLOAT,
         "layer layer (And) computes int8 data only: blob input0 holds float"},
        {LAYER_ADD, DATA_TYPE_FLOAT, DATA_TYPE_INT32,
         "layer layer (Add) computes its data in one type: blob input0 holds float, blob input1 holds int32"},
        // Int8 values without scales.
        {LAYER_MUL, DATA_TYPE_INT8, DATA_TYPE_INT8,
         "layer layer (Mul) computes float or quantised int8 or int32 data only: blob input0 holds int8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LayerHarness h(c.type, Broadcast());
        h.AddInput({2}, c.a);
        h.AddInput({2}, c.b);
        h.AddOutput();
        // The refusal must come from Init, so Forward is never called here. The exact message is
        // compared because it has to name the layer, the blob and the type it holds.
        const Status status = h.Init();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
}

// Read as unsigned, -1 and -3 would be 255 and 253 and both Less results would flip. And is
// logical, not bitwise: 2, -3 and 1 are all nonzero and give 1, though 2 & -3 is 0.
TEST(CpuBinaryOpLayerAccTest, BytesAreSignedAndAndFoldsAllInputs) {
    LayerHarness h(LAYER_LESS, Broadcast());
    h.AddInput({2}, DATA_TYPE_INT8, {-1, 3});
    h.AddInput({2}, DATA_TYPE_INT8, {1, -3});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{1, 0}));

    LayerHarness both(LAYER_AND, Broadcast());
    both.AddInput({2}, DATA_TYPE_INT8, {2, 0});
    both.AddInput({2}, DATA_TYPE_INT8, {-3, 5});
    both.AddInput({2}, DATA_TYPE_INT8, {1, 1});
    both.AddOutput();
    ASSERT_EQ(both.Init(), KRN_OK);
    ASSERT_EQ(both.Forward(), KRN_OK);
    EXPECT_EQ(both.OutputValues(), (std::vector<float>{1, 0}));
}

// The third input is the condition: nonzero, -1 included, takes the element of the first input,
// and 0 that of the second. Words are compared because float equality would reject the NaN and
// miss a lost sign on -0.0.
TEST(CpuBinaryOpLayerAccTest, WhereCopiesWordsBitForBit) {
    LayerHarness h(LAYER_WHERE);
    const std::vector<int32_t> x = {F(kNaN), F(-0.0f), 5}, y = {1, 2, 3};
    std::memcpy(BlobData<int32_t>(h.AddInput({3}, DATA_TYPE_FLOAT)), x.data(), 12);
    std::memcpy(BlobData<int32_t>(h.AddInput({3}, DATA_TYPE_FLOAT)), y.data(), 12);
    h.AddInput({3}, DATA_TYPE_INT8, {1, -1, 0});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const int32_t* out = BlobData<int32_t>(h.output(0));
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{x[0], x[1], 3}));
}

// Worked for Add: channel 0 is 3 + ((10 - 2) * 0.5 + (4 + 2) * 0.25) / 0.1 = 58, channel 1 is 3 +
// (9 + 2) / 0.1 = 113. Sub leaves the zero points out: (5 - 1) / 0.1 = 40 and (10 - 1.5) / 0.1 =
// 85. None of these saturates, so a wrong scale or zero point would show.
TEST(CpuBinaryOpLayerAccTest, QuantisedAddUsesZeroPointsAndSubIgnoresThem) {
    for (LayerType type : {LAYER_ADD, LAYER_SUB}) {
        SCOPED_TRACE(type);
        LayerHarness h(type, Broadcast());
        // Two channels; input 0 holds one scale, so entry 0 serves every list.
        h.AddInput(h.blobs.MakeInt8({1, 2, 1, 1}, {10, 20}, {0.5f}, {2}, "input0"));
        // The second entries, 8.0 and 9 here and 7.0 and 1 on the output, must not be used: the
        // expected values take entry 0 for both channels.
        h.AddInput(h.blobs.MakeInt8({1, 2, 1, 1}, {4, 6}, {0.25f, 8.0f}, {-2, 9}, "input1"));
        h.AddOutput(h.blobs.MakeInt8({1, 2, 1, 1}, {0, 0}, {0.1f, 7.0f}, {3, 1}, "output0"));
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const int8_t* out = BlobData<int8_t>(h.output(0));
        for (int c = 0; c < 2; ++c) {
            const int8_t a = c == 0 ? 10 : 20, b = c == 0 ? 4 : 6;
            const int8_t expected =
                type == LAYER_ADD ? float2int8(3.0f + ((a - 2.0f) * 0.5f + (b + 2.0f) * 0.25f) / 0.1f)
                                  : float2int8((a * 0.5f - b * 0.25f) / 0.1f);
            EXPECT_EQ(out[c], expected);
        }
    }
    // A constant operand has no scales of its own: refused before writing.
    auto constant = Constant({1}, {1});
    LayerHarness h(LAYER_SUB, Broadcast(), constant);
    h.AddInput(h.blobs.MakeInt8({1, 1, 1, 1}, {10}, {0.5f}));
    h.AddOutput(h.blobs.MakeInt8({1, 1, 1, 1}, {0}, {0.5f}, {0}, "output0"));
    if (h.Init() == KRN_OK) {
        EXPECT_EQ(h.Forward(), KRNERR_MODEL_ERR);
        EXPECT_EQ(BlobData<int8_t>(h.output(0))[0], 0);
    }
}

// Rounding half to even would give 2 and -2 for the first two values. 126.5 rounds up to 127, the
// top of the range, while 300 and -200 are clamped to 127 and -128.
TEST(CpuBinaryOpLayerAccTest, Float2Int8RoundsHalfAwayAndSaturates) {
    const float in[]     = {2.5f, -2.5f, 126.5f, 300.0f, -200.0f};
    const int8_t out[]   = {3, -3, 127, 127, -128};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(float2int8(in[i]), out[i]) << in[i];
}

TEST(CpuBinaryOpLayerAccTest, PowerWithExponentHalfIsTheSquareRoot) {
    auto param      = std::make_shared<PowLayerParam>();
    param->exponent = 0.5f;
    LayerHarness h(LAYER_POWER, param);
    h.AddInput({3}, DATA_TYPE_FLOAT, {4, 2, -1});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    // This comparison allows a few units in the last place, so a general power function passes as
    // well as a square root. A negative base gives NaN, as a square root does.
    EXPECT_FLOAT_EQ(out[1], std::sqrt(2.0f));
    EXPECT_TRUE(std::isnan(out[2]));

    // A param of another class fails the operator's Init.
    nimbo_test::BlobFactory blobs;
    Blob* blob = blobs.Make({1});
    LayerParam plain;
    // The param pointer is not null here, only of the base class, yet the status and message are
    // those of a nil pow param. One blob can serve as both input and output because the call fails
    // at Init.
    Status status = nimbo_test::RunAcc(LAYER_POWER, &plain, nullptr, {blob}, {blob});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: pow layer param is nil");
}

}  // namespace
}  // namespace krni
