#include "sdk/framework/point_stablizer.h"

#include <gtest/gtest.h>

#include <array>

#include "sdk/foundation/detect_common_item_params.h"

namespace vqailib {
namespace {

using Box = std::array<float, 4>;

Box Stable(PointStablizer& stabiliser, Box box) {
    stabiliser.DoStabler(box[0], box[1], box[2], box[3]);
    return box;
}

// A 40-pixel box at (100 + i, 200 + i).
Box Sample(float i) {
    return {100 + i, 200 + i, 140 + i, 240 + i};
}

TEST(PointStablizerTest, WarmsUpThenSmoothsOrHolds) {
    // Threshold 10, ratio 0.1, 40-pixel box: s = 4, T = int(10 / 4 + 4) = 6.
    PointStablizer stabiliser(5, 0.1f, 10);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(Stable(stabiliser, Sample(i)), Sample(i)) << i;
    }
    // The fifth: the mean of samples 3 to 5.
    const Box fifth = Stable(stabiliser, Sample(5));
    EXPECT_FLOAT_EQ(fifth[0], 104.0f);
    EXPECT_FLOAT_EQ(fifth[3], 244.0f);
    // Moves up to T hold the fifth call's own corners.
    EXPECT_EQ(Stable(stabiliser, Sample(6)), Sample(5));
    EXPECT_EQ(Stable(stabiliser, Box{111, 205, 151, 245}), Sample(5));
    const Box moved = Stable(stabiliser, Box{112.5f, 205, 152.5f, 245});
    EXPECT_NE(moved, Sample(5));
    EXPECT_NE(moved, (Box{112.5f, 205, 152.5f, 245}));

    // Reset starts warming up again.
    stabiliser.Reset();
    EXPECT_EQ(Stable(stabiliser, Sample(30)), Sample(30));
}

TEST(PointStablizerTest, ShortWindowsFramesAndIdleReset) {
    PointStablizer stabiliser(2, 0.1f, 10);  // raised to 4
    stabiliser.Reset();                      // nothing pushed: nothing to do
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Stable(stabiliser, Sample(i)), Sample(i)) << i;
    }
    VQDetectCommonItemParams item;
    item.frame = DetectItemBaseFrame{104, 204, 40, 40, 0.5f};
    stabiliser.DoStablerFrame(&item);
    // Mean of samples 2 to 4: (103, 203) to (143, 243).
    EXPECT_FLOAT_EQ(item.frame.x, 103.0f);
    EXPECT_FLOAT_EQ(item.frame.y, 203.0f);
    EXPECT_FLOAT_EQ(item.frame.w, 40.0f);
    EXPECT_FLOAT_EQ(item.frame.confidence, 0.5f);
    stabiliser.DoStablerFrame(nullptr);
}

}  // namespace
}  // namespace vqailib
