/*
 * Checks the ARM grid sample layer, which reads a map at positions given by a second input. A
 * helper samples a tiny map at one point, so the bilinear weights and the zero padding can be
 * worked out by hand in both data layouts. Another test pins the refusals and their messages, and
 * the last one compares random maps and grids with the CPU device. The grid is a blob with a
 * layout of its own, so tests vary it separately from the map's.
 */
#include "krn/device/arm/acc/arm_grid_sample_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// Samples the 2 x 2 map (1, 2; 3, 4) at one grid point, NCHW or packed.
float SampleAt(float x, float y, DataFormat format) {
    ArmLayerHarness h(LAYER_GRIDSAMPLE, std::make_shared<GridSampleLayerParam>());
    h.AddInput({1, 1, 2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4}, "", format);
    // The grid stays in NCHW whatever the format of the map, because x and y lie side by side
    // along its last axis.
    h.AddInput({1, 1, 1, 2}, DATA_TYPE_FLOAT, {x, y}, "", DATA_FORMAT_NCHW);
    Blob* out = h.AddOutput();
    // The output has to be given the map's format before Init.
    out->GetBlobDesc().data_format = format;
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues()[0];
}

TEST(ArmGridSampleTest, BilinearWithZeroPadding) {
    for (DataFormat format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
        // With edges at -1 and 1, x maps to ((x + 1) * 2 - 1) / 2, so -1 gives -0.5: column 0 and
        // the missing column -1 get 0.5 each, and the same holds for y.
        EXPECT_FLOAT_EQ(SampleAt(-1, -1, format), 0.25f);  // only in(0, 0), weight 0.25
        EXPECT_FLOAT_EQ(SampleAt(0, 0, format), 2.5f);     // the mean
        // x = 2 maps to 2.5, between columns 2 and 3, while the map has columns 0 and 1.
        EXPECT_EQ(SampleAt(2, 0, format), 0.0f);           // both columns outside
        EXPECT_EQ(SampleAt(NAN, 0, format), 0.0f);
        // 1e30 does not fit an integer index, so the range has to be settled before any conversion
        // to one.
        EXPECT_EQ(SampleAt(0, 1e30f, format), 0.0f);
    }
}

TEST(ArmGridSampleTest, RefusedParams) {
    nimbo_test::BlobFactory blobs;
    Blob* map = blobs.Make({1, 1, 2, 2});
    Blob* grid = blobs.Make({1, 1, 1, 2});
    Blob* out = blobs.Make({1, 1, 1, 1});
    auto aligned = std::make_shared<GridSampleLayerParam>();
    aligned->align_corners = 1;
    Status status = nimbo_test::RunAcc(LAYER_GRIDSAMPLE, aligned.get(), nullptr, {map, grid}, {out}, DEVICE_ARM);
    EXPECT_EQ(static_cast<int>(status), KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(),
              "ARM GridSample: align_corners 1 is not supported: -1 and 1 are the outer edges of the border pixels "
              "(align_corners 0)");
    Blob* half = blobs.Make({1, 1, 2, 2}, DATA_TYPE_HALF);
    auto plain = std::make_shared<GridSampleLayerParam>();
    status = nimbo_test::RunAcc(LAYER_GRIDSAMPLE, plain.get(), nullptr, {half, grid}, {out}, DEVICE_ARM);
    EXPECT_EQ(status.message(), "Error: Arm layer acc don't support datatype\n");
    Blob* wide_grid = blobs.Make({1, 1, 1, 3});
    status = nimbo_test::RunAcc(LAYER_GRIDSAMPLE, plain.get(), nullptr, {map, wide_grid}, {out}, DEVICE_ARM);
    EXPECT_EQ(status.message(), "ARM GridSample: a grid of dims [1, 1, 1, 3] does not fit data of dims [1, 1, 2, 2]: "
                                "the grid is (N, Hg, Wg, 2)");
    // Two grid rows call for an output two high, but the output blob has one row.
    Blob* tall_grid = blobs.Make({1, 2, 1, 2});
    status = nimbo_test::RunAcc(LAYER_GRIDSAMPLE, plain.get(), nullptr, {map, tall_grid}, {out}, DEVICE_ARM);
    EXPECT_EQ(status.message(), "Error: grid sample inputs do not fit the output");
}

TEST(ArmGridSampleTest, MatchesTheCpuDevice) {
    for (int channels : {1, 3, 5, 8}) {
        for (DataFormat grid_format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
            SCOPED_TRACE(testing::Message() << "c" << channels << " grid format " << grid_format);
            const DimsVector dims = {2, channels, 4, 5};
            const std::vector<float> values = nimbo_test::RandomFloats(2 * channels * 20, 31, -2.0f, 2.0f);
            // The range reaches past the map: at x = 1.3 the column is (2.3 * 5 - 1) / 2 = 5.25,
            // beyond the last column 4.
            const std::vector<float> grid = nimbo_test::RandomFloats(2 * 3 * 6 * 2, 37, -1.3f, 1.3f);
            nimbo_test::ExpectArmMatchesNaive(LAYER_GRIDSAMPLE, std::make_shared<GridSampleLayerParam>(),
                                              [&](LayerHarness& h) {
                                                  // The cast gives null for the CPU harness, which
                                                  // then gets the same grid without a layout argument.
                                                  auto* arm = dynamic_cast<ArmLayerHarness*>(&h);
                                                  h.AddInput(dims, DATA_TYPE_FLOAT, values);
                                                  if (arm) {
                                                      arm->AddInput({2, 3, 6, 2}, DATA_TYPE_FLOAT, grid, "",
                                                                    grid_format);
                                                  } else {
                                                      h.AddInput({2, 3, 6, 2}, DATA_TYPE_FLOAT, grid);
                                                  }
                                                  h.AddOutput();
                                              });
        }
    }
}

}  // namespace
}  // namespace krni
