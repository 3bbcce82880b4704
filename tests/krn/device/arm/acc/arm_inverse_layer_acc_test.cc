/*
 * Checks two ARM layers, the inverse of 2 x 2 matrices and the index of the largest or smallest
 * value along an axis. Both are fed plain NCHW blobs, because they work on axes that the packed
 * layout would split up. Hand-made cases cover exact results, singular matrices, ties, NaN and the
 * refusals with their errors. Random data then goes through the ARM and CPU devices for
 * comparison, with the plain layout set just on the ARM side.
 */
#include "krn/device/arm/acc/arm_inverse_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "krn/device/arm/acc/arm_arg_max_or_min_layer_acc.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// Without values the blob serves as an output or as the input of a call that is expected to be
// refused.
Blob* InversePlain(BlobFactory& blobs, const DimsVector& dims, DataType data_type = DATA_TYPE_FLOAT,
                   const std::vector<float>& values = {}) {
    return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NCHW, data_type, values);
}

TEST(ArmInverseTest, InvertsEveryMatrix) {
    BlobFactory blobs;
    LayerParam param;
    Blob* out = InversePlain(blobs, {3, 2, 2});
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_INVERSE, &param, nullptr,
                                 {InversePlain(blobs, {3, 2, 2}, DATA_TYPE_FLOAT, {4, 7, 2, 6, 1, 0, 0, 2, 2, 1, 1, 1})},
                                 {out}, DEVICE_ARM),
              KRN_OK);
    // The first matrix (4, 7; 2, 6) has determinant 24 - 14 = 10, so its inverse is (6, -7; -2, 4)
    // / 10. The others have determinants 2 and 1, and a mix-up between matrices would show.
    const std::vector<float> expected = {0.6f, -0.7f, -0.2f, 0.4f, 1, 0, 0, 0.5f, 1, -1, -1, 2};
    const std::vector<float> values = BlobFactory::Values(out);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-6f) << i;

    // Singular: OK with non-finite values.
    Blob* flat = InversePlain(blobs, {2, 2});
    // The determinant is 1 * 4 - 2 * 2 = 0 and is not reported as an error. Callers have to look
    // at the values to notice a singular matrix.
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_INVERSE, &param, nullptr,
                                 {InversePlain(blobs, {2, 2}, DATA_TYPE_FLOAT, {1, 2, 2, 4})}, {flat}, DEVICE_ARM),
              KRN_OK);
    for (float v : BlobFactory::Values(flat)) EXPECT_FALSE(std::isfinite(v));

    struct Case {
        DimsVector dims;
        DataType data_type;
        Status expected;
    };
    // Each row fails for one reason: a 3 x 3 matrix, a data type other than float, or a blob with
    // a single axis.
    const Case cases[] = {
        {{2, 3, 3}, DATA_TYPE_FLOAT,
         Status(KRNERR_NOT_IMPLEMENTED, "ArmInverseLayerAcc now only support inverse of matrix batchx2x2\n")},
        {{2, 2}, DATA_TYPE_HALF,
         Status(KRNERR_NOT_IMPLEMENTED, "ArmInverseLayerAcc now only support float data type\n")},
        {{4}, DATA_TYPE_FLOAT, Status(KRNERR_PARAM_ERR, "ArmInverseLayerAcc only support input dims >= 2")},
    };
    for (const Case& c : cases) {
        const Status status = nimbo_test::RunAcc(LAYER_INVERSE, &param, nullptr,
                                                 {InversePlain(blobs, c.dims, c.data_type)},
                                                 {InversePlain(blobs, c.dims, c.data_type)}, DEVICE_ARM);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(status.message(), c.expected.message());
    }
}

TEST(ArmInverseTest, MatchesTheCpuDevice) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(0.5f, 3.0f);
    std::vector<float> values(5 * 3 * 4);
    for (float& v : values) v = dist(gen);
    LayerParam param;
    ExpectArmMatchesNaive(LAYER_INVERSE, std::make_shared<LayerParam>(param), [&](LayerHarness& h) {
        // The matrices lie in the last two axes, so the ARM blobs are switched to NCHW on both
        // sides; the five by three leading dims give 15 matrices.
        if (auto* arm = dynamic_cast<ArmLayerHarness*>(&h)) {
            arm->AddInput({5, 3, 2, 2}, DATA_TYPE_FLOAT, values, "", DATA_FORMAT_NCHW);
            h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
        } else {
            h.AddInput({5, 3, 2, 2}, DATA_TYPE_FLOAT, values);
            h.AddOutput();
        }
    });
}

std::shared_ptr<ArgMaxOrMinLayerParam> ArgParam(int mode, int axis) {
    auto param = std::make_shared<ArgMaxOrMinLayerParam>();
    param->mode = mode;
    param->axis = axis;
    // The reduced axis stays with length 1, which is why the outputs below have dims such as {1,
    // 1, 1}.
    param->keep_dims = 1;
    return param;
}

TEST(ArmArgMaxOrMinTest, IndicesTiesAndNaN) {
    struct Case {
        // Mode 0 looks for the smallest value and 1 for the largest; the last case shows that 7
        // acts like 1.
        int mode;
        std::vector<float> values;
        int expected;
    };
    // The first of equal values wins, so 1, 5, 5 gives index 1. A comparison with NaN is false, so
    // a leading NaN is not replaced and gives 0, while a later one is passed over: the smallest of
    // 1, NAN, 0 is at index 2.
    const Case cases[] = {
        {1, {1, 5, 5}, 1},   {0, {2, 2, 1, 1}, 2}, {1, {NAN, 5, 7}, 0}, {0, {NAN, 5, 7}, 0},
        {1, {1, NAN, 0}, 0}, {0, {1, NAN, 0}, 2},  {7, {1, 3, 2}, 1},
    };
    BlobFactory blobs;
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size());
        Blob* out = InversePlain(blobs, {1, 1, 1}, DATA_TYPE_INT32);
        ASSERT_EQ(nimbo_test::RunAcc(LAYER_ARG_MAX_OR_MIN, ArgParam(c.mode, 1).get(), nullptr,
                                     {InversePlain(blobs, {1, n, 1}, DATA_TYPE_FLOAT, c.values)}, {out}, DEVICE_ARM),
                  KRN_OK);
        // The index is read as int32 straight from the buffer, matching the output type set above.
        EXPECT_EQ(BlobData<int32_t>(out)[0], c.expected) << c.mode << " " << n;
    }
    // The last axis: consecutive rows.
    Blob* rows = InversePlain(blobs, {2, 1}, DATA_TYPE_INT32);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_ARG_MAX_OR_MIN, ArgParam(1, 1).get(), nullptr,
                                 {InversePlain(blobs, {2, 3}, DATA_TYPE_FLOAT, {0, 9, 1, 8, 2, 3})}, {rows},
                                 DEVICE_ARM),
              KRN_OK);
    // Row 0, 9, 1 gives 1 and row 8, 2, 3 gives 0, each counted from the start of its own row.
    EXPECT_EQ(BlobFactory::Values(rows), (std::vector<float>{1, 0}));

    // The input is valid float here, so the output type alone causes the refusal: indices have to
    // go into an int32 blob.
    for (DataType bad_out : {DATA_TYPE_FLOAT, DATA_TYPE_INT8}) {
        const Status status = nimbo_test::RunAcc(LAYER_ARG_MAX_OR_MIN, ArgParam(1, 1).get(), nullptr,
                                                 {InversePlain(blobs, {1, 3, 1})},
                                                 {InversePlain(blobs, {1, 1, 1}, bad_out)}, DEVICE_ARM);
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), "Error: layer acc dont support datatype");
    }
    // The reverse case, a valid int32 output with an int8 input.
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_ARG_MAX_OR_MIN, ArgParam(1, 1).get(), nullptr,
                                 {InversePlain(blobs, {1, 3, 1}, DATA_TYPE_INT8)},
                                 {InversePlain(blobs, {1, 1, 1}, DATA_TYPE_INT32)}, DEVICE_ARM),
              KRNERR_MODEL_ERR);
}

TEST(ArmArgMaxOrMinTest, MatchesTheCpuDevice) {
    std::mt19937 gen(11);
    // Just five different whole numbers are drawn, so equal values are common and both devices
    // have to agree on which index wins a tie.
    std::uniform_int_distribution<int> dist(0, 4);
    for (int axis : {1, 2, 3}) {
        for (int mode : {0, 1}) {
            std::vector<float> values(2 * 5 * 3 * 4);
            for (float& v : values) v = static_cast<float>(dist(gen));
            ExpectArmMatchesNaive(LAYER_ARG_MAX_OR_MIN, ArgParam(mode, axis), [&](LayerHarness& h) {
                if (auto* arm = dynamic_cast<ArmLayerHarness*>(&h)) {
                    arm->AddInput({2, 5, 3, 4}, DATA_TYPE_FLOAT, values, "", DATA_FORMAT_NCHW);
                    // The output is declared int32 on both devices, as the ARM layer refuses a
                    // float one.
                    h.AddOutput("", DATA_TYPE_INT32)->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
                } else {
                    h.AddInput({2, 5, 3, 4}, DATA_TYPE_FLOAT, values);
                    h.AddOutput("", DATA_TYPE_INT32);
                }
            });
        }
    }
}

}  // namespace
}  // namespace krni
