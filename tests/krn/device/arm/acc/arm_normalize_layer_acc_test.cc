/*
 * Checks that the normalize layer divides each pixel's channels by a norm taken over those
 * channels alone, for the sum of magnitudes, the Euclidean norm, the largest value and the
 * smallest. ArmNormalized runs small hand-computed cases with a large number planted in a pad
 * lane. Unsupported params are refused, and wider shapes are compared with the CPU device.
 */
#include "krn/device/arm/acc/arm_normalize_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// The order selects the norm: 1 sums magnitudes, 2 is Euclidean, INT_MAX takes the largest value
// and INT_MIN the smallest. The other fields keep their defaults.
std::shared_ptr<NormalizeLayerParam> NormOrder(int p) {
    auto param = std::make_shared<NormalizeLayerParam>();
    param->p = p;
    return param;
}

std::vector<float> ArmNormalized(int p, const DimsVector& dims, const std::vector<float>& values,
                                 std::vector<float>* raw = nullptr) {
    ArmLayerHarness h(LAYER_NORMALIZE, NormOrder(p));
    Blob* in = h.AddInput(dims, DATA_TYPE_FLOAT, values);
    // Pad lanes hold what an earlier layer left there; they take no part in the norm.
    if (dims[1] % 4 != 0) BlobData<float>(in)[3] = 100.0f;
    h.AddOutput();
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    // Copies the first pixel's whole block, pad lanes included, which OutputValues leaves out.
    if (raw) {
        const float* out = BlobData<float>(h.output(0));
        raw->assign(out, out + 4);
    }
    return h.OutputValues();
}

TEST(ArmNormalizeTest, NormsOverTheRealChannels) {
    std::vector<float> raw;
    // The norm is sqrt(9 + 16) = 5. Had the planted 100 been counted, it would be about 100.1 and
    // the first result near 0.03.
    EXPECT_EQ(ArmNormalized(2, {1, 2, 1, 1}, {3, 4}, &raw), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(raw[2], 0.0f);
    // An all-zero pixel divides by epsilon.
    EXPECT_EQ(ArmNormalized(2, {1, 2, 1, 1}, {0, 0}), (std::vector<float>{0, 0}));
    // The divisor is 1 + 2 + 3 = 6, and the signs survive the division.
    EXPECT_EQ(ArmNormalized(1, {1, 3, 1, 1}, {-1, 2, -3}), (std::vector<float>{-1.0f / 6, 2.0f / 6, -3.0f / 6}));
    // The largest and smallest values are folded from channel 0: an all-negative
    // pixel divides by its largest value, a positive one by its smallest.
    EXPECT_EQ(ArmNormalized(INT_MAX, {1, 3, 1, 1}, {-1, -2, -3}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(ArmNormalized(INT_MIN, {1, 3, 1, 1}, {1, 2, 3}), (std::vector<float>{1, 2, 3}));
}

TEST(ArmNormalizeTest, RefusedParams) {
    // Each case breaks one setting and keeps the other two at accepted values: across_spatial 0,
    // axis 1 and order 2.
    const struct {
        int across_spatial, axis, p;
    } cases[] = {{1, 1, 2}, {0, 2, 2}, {0, 1, 3}};
    for (const auto& c : cases) {
        auto param = NormOrder(c.p);
        param->across_spatial = c.across_spatial;
        param->axis = c.axis;
        nimbo_test::BlobFactory blobs;
        Blob* blob = blobs.Make({1, 4, 1, 1});
        blob->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
        const Status status = nimbo_test::RunAcc(LAYER_NORMALIZE, param.get(), nullptr, {blob}, {blob}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), KRNERR_COMMAND_QUEUE);
        EXPECT_EQ(status.message(), "Error: layer param is not supported now");
    }
}

TEST(ArmNormalizeTest, MatchesTheCpuDevice) {
    for (int p : {1, 2, INT_MAX, INT_MIN}) {
        // The counts cover a partial block, a full one, one full plus 2 channels and three full
        // plus 1. Two batches of 3 x 2 pixels give the 12 values per channel.
        for (int channels : {1, 3, 4, 6, 13}) {
            SCOPED_TRACE(testing::Message() << "p " << p << " c" << channels);
            const DimsVector dims = {2, channels, 3, 2};
            const std::vector<float> values = nimbo_test::RandomFloats(12 * channels, 9, 0.25f, 2.0f);
            nimbo_test::ExpectArmMatchesNaive(LAYER_NORMALIZE, NormOrder(p), [&](LayerHarness& h) {
                h.AddInput(dims, DATA_TYPE_FLOAT, values);
                h.AddOutput();
            });
        }
    }
}

}  // namespace
}  // namespace krni
