/*
 * Checks the ARM matrix product layer against a slow reference, MatMulByLoops, which sums in
 * double and applies the same widening and broadcasting rules. Operands arrive either as two
 * inputs or as one input plus a constant built by MatMulConstant, and the weight position in the
 * param says which. The accepted shapes run through ArmLayerHarness, where inputs and the output
 * format are set before Init, and Init comes before Forward. The refusals skip the harness and
 * hand param, resource and blobs straight to RunAcc, comparing code and message.
 */
#include "krn/device/arm/acc/arm_mat_mul_layer_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/arm_layer_harness.h"
#include "support/expect_near.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;

// Batched product by a double loop; 1-D operands widened as the layer does,
// batch axes broadcast per axis.
std::vector<double> MatMulByLoops(DimsVector a_dims, const std::vector<float>& a, DimsVector b_dims,
                                 const std::vector<float>& b) {
    // The dims are taken by value because they are edited here. A 1-D first operand becomes one
    // row and a 1-D second operand one column, so {5} x {5, 3} is computed as {1, 5} x {5, 3}.
    if (a_dims.size() == 1) a_dims.insert(a_dims.begin(), 1);
    if (b_dims.size() == 1) b_dims.push_back(1);
    const int m = a_dims[a_dims.size() - 2], k = a_dims.back(), n = b_dims.back();
    DimsVector ab(a_dims.begin(), a_dims.end() - 2), bb(b_dims.begin(), b_dims.end() - 2);
    const size_t rank = std::max(ab.size(), bb.size());
    // Batch axes line up from the right, so the shorter list gets leading ones. For {2, 1, 3, 4} x
    // {5, 4, 6} the lists {2, 1} and {5} become {2, 1} and {1, 5}, and the batch is {2, 5}.
    ab.insert(ab.begin(), rank - ab.size(), 1);
    bb.insert(bb.begin(), rank - bb.size(), 1);
    DimsVector batch(rank);
    for (size_t i = 0; i < rank; ++i) batch[i] = std::max(ab[i], bb[i]);
    // With no batch axes this relies on the count of an empty list being 1, so that a plain matrix
    // pair still gives one product.
    const int batches = DimsVectorUtils::Count(batch);
    std::vector<double> y;
    for (int index = 0; index < batches; ++index) {
        int ai = 0, bi = 0;
        // Splits the flat batch index into one coordinate per axis and rebuilds each operand's own
        // matrix index, holding axes of size 1 at 0. In the {2, 5} batch above, index 7 gives
        // coordinates 1 and 2, so ai ends at 1 and bi at 2.
        for (size_t axis = 0, rest = index; axis < rank; ++axis) {
            const int stride = DimsVectorUtils::Count(batch, static_cast<int>(axis) + 1);
            const int coordinate = static_cast<int>(rest) / stride;
            rest %= stride;
            ai = ai * ab[axis] + (ab[axis] == 1 ? 0 : coordinate);
            bi = bi * bb[axis] + (bb[axis] == 1 ? 0 : coordinate);
        }
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                double sum = 0;
                // The cast makes the product and the sum double, which keeps the reference's
                // rounding far below the 1e-5 tolerance of the comparisons. Results are appended
                // by batch, then row, then column.
                for (int t = 0; t < k; ++t) sum += double(a[(ai * m + i) * k + t]) * b[(bi * k + t) * n + j];
                y.push_back(sum);
            }
        }
    }
    return y;
}

// The tests pass -1 when both operands are inputs, 0 when the constant is the first operand and 1
// when it is the second.
std::shared_ptr<MatMulLayerParam> MatMulAt(int weight_position) {
    auto param = std::make_shared<MatMulLayerParam>();
    param->weight_position = weight_position;
    return param;
}

std::shared_ptr<MatMulLayerResource> MatMulConstant(const DimsVector& dims, const std::vector<float>& values,
                                                    DataType type) {
    // The number of values is not compared with the dims here, which lets RefusedOperands build a
    // constant one value short.
    auto res = std::make_shared<MatMulLayerResource>();
    res->weight = BlobFactory::Buffer(values, type);
    res->weight.SetBufferDims(dims);
    return res;
}

TEST(ArmMatMulTest, TwoInputsEqualLoopsWithBroadcast) {
    const struct {
        DimsVector a, b;
    } cases[] = {
        {{5}, {5, 3}},                // 1 x 3
        {{4, 5}, {5}},                // M x 1
        {{3, 2, 4}, {1, 4, 5}},       // one B for three batches
        {{2, 1, 3, 4}, {5, 4, 6}},    // per-axis broadcast both ways
        {{2, 7, 13}, {2, 13, 17}},    // partial panels of 4 rows and 8 columns
    };
    // The two seeds differ so that the operands do not share values. In the last case 7 rows leave
    // 3 after one panel of 4, and 17 columns leave 1 after two panels of 8.
    for (const auto& c : cases) {
        const auto a = nimbo_test::RandomFloats(DimsVectorUtils::Count(c.a), 1);
        const auto b = nimbo_test::RandomFloats(DimsVectorUtils::Count(c.b), 2);
        ArmLayerHarness h(LAYER_MATMUL, MatMulAt(-1));
        h.AddInput(c.a, DATA_TYPE_FLOAT, a, "", DATA_FORMAT_NCHW);
        h.AddInput(c.b, DATA_TYPE_FLOAT, b, "", DATA_FORMAT_NCHW);
        h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        nimbo_test::ExpectNear(h.OutputValues(), MatMulByLoops(c.a, a, c.b, b), 1e-5);
    }
}

TEST(ArmMatMulTest, ConstantOperandFloatOrHalf) {
    // Exactly representable in half, so both constants give the same product.
    std::vector<float> weight(30);
    // The inner cast to int comes before the subtraction because i is unsigned: 0 - 3 would wrap
    // around instead of giving -3. The values run from -0.75 to 0.75 in steps of 0.25.
    for (size_t i = 0; i < weight.size(); ++i) weight[i] = static_cast<float>(static_cast<int>(i % 7) - 3) * 0.25f;
    const auto a = nimbo_test::RandomFloats(120, 3);
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_HALF}) {
        // The {5, 6} constant serves all six 4 x 5 matrices of the input, for an output of 2 x 3 x
        // 4 x 6 = 144 values.
        ArmLayerHarness h(LAYER_MATMUL, MatMulAt(1), MatMulConstant({5, 6}, weight, type));
        h.AddInput({2, 3, 4, 5}, DATA_TYPE_FLOAT, a, "", DATA_FORMAT_NCHW);
        h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        nimbo_test::ExpectNear(h.OutputValues(), MatMulByLoops({2, 3, 4, 5}, a, {5, 6}, weight), 1e-5);
    }
    // A batched constant B, packed once, broadcast over A's leading axis.
    const auto batched = nimbo_test::RandomFloats(90, 5);
    // The constant's batch axis of 3 lines up with A's second axis. Batch index 4 has coordinates
    // (1, 1), so it pairs A's matrix 4 with B's matrix 1.
    ArmLayerHarness hb(LAYER_MATMUL, MatMulAt(1), MatMulConstant({3, 5, 6}, batched, DATA_TYPE_FLOAT));
    hb.AddInput({2, 3, 4, 5}, DATA_TYPE_FLOAT, a, "", DATA_FORMAT_NCHW);
    hb.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
    ASSERT_EQ(hb.Init(), KRN_OK);
    ASSERT_EQ(hb.Forward(), KRN_OK);
    // The second run makes the compared output come from a constant that has already been used
    // once; a Forward that altered its packed copy would show here.
    ASSERT_EQ(hb.Forward(), KRN_OK);
    nimbo_test::ExpectNear(hb.OutputValues(), MatMulByLoops({2, 3, 4, 5}, a, {3, 5, 6}, batched), 1e-5);
    // The constant as the first operand.
    const auto b = nimbo_test::RandomFloats(12, 4);
    // With position 0 the single input becomes the right-hand operand, so {5, 6} x {6, 2} gives 5
    // x 2 values.
    ArmLayerHarness h(LAYER_MATMUL, MatMulAt(0), MatMulConstant({5, 6}, weight, DATA_TYPE_FLOAT));
    h.AddInput({6, 2}, DATA_TYPE_FLOAT, b, "", DATA_FORMAT_NCHW);
    h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    nimbo_test::ExpectNear(h.OutputValues(), MatMulByLoops({5, 6}, weight, {6, 2}, b), 1e-5);
}

TEST(ArmMatMulTest, RefusedOperands) {
    BlobFactory blobs;
    Blob* a = nimbo_test::MakeArmBlob(blobs, {2, 3}, DATA_FORMAT_NCHW);
    Blob* y = nimbo_test::MakeArmBlob(blobs, {2, 4}, DATA_FORMAT_NCHW);
    Blob* int32 = nimbo_test::MakeArmBlob(blobs, {2, 3}, DATA_FORMAT_NCHW, DATA_TYPE_INT32);
    MatMulLayerParam param;
    param.weight_position = 1;
    // Both matrix shapes are written into the param by hand, as these cases do not go through the
    // harness. They agree with the blobs, so each case has one thing wrong.
    param.matrix_a_dims = {2, 3};
    param.matrix_b_dims = {3, 4};
    auto constant = MatMulConstant({3, 4}, std::vector<float>(12, 1.0f), DATA_TYPE_FLOAT);
    // Holds 11 floats where the {3, 4} shape needs 12.
    auto short_constant = MatMulConstant({3, 4}, std::vector<float>(11, 1.0f), DATA_TYPE_FLOAT);
    const struct {
        MatMulLayerResource* resource;
        Blob* input;
        int code;
        const char* message;
    } cases[] = {
        {nullptr, a, KRNERR_PARAM_ERR, "ArmMatMulLayerAcc::Init resource is null"},
        {constant.get(), int32, KRNERR_LAYER_ERR, "ARM MatMul not support data type"},
        {short_constant.get(), a, KRNERR_PARAM_ERR, "MatMul has wrong shape of matrix_a or matrix_b"},
    };
    for (const auto& c : cases) {
        const Status status = nimbo_test::RunAcc(LAYER_MATMUL, &param, c.resource, {c.input}, {y}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    // The output must hold batch x M x N values.
    Blob* small = nimbo_test::MakeArmBlob(blobs, {2, 3}, DATA_FORMAT_NCHW);
    const Status status = nimbo_test::RunAcc(LAYER_MATMUL, &param, constant.get(), {a}, {small}, DEVICE_ARM);
    EXPECT_EQ(status.message(), "MatMul has wrong shape of matrix_a or matrix_b");
}

}  // namespace
}  // namespace krni
