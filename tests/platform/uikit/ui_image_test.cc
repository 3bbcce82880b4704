/*
 * Builds small UIImages and checks that the size in points is pixels divided by scale, with a bad
 * scale counting as 1 and an unsupported bitmap leaving the image empty.
 */
#include "platform/uikit/ui_image.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(UIImageTest, SizeInPointsAndRejectedBitmaps) {
    // cv::Mat takes rows first, so this is 40 wide and 30 high: 20 x 15 points at scale 2, not
    // swapped by the orientation.
    const cv::Mat rgba(30, 40, CV_8UC4, cv::Scalar::all(7));
    const UIImage retina(rgba, 2.0, UIImageOrientationRight);
    EXPECT_DOUBLE_EQ(retina.size().width, 20.0);
    EXPECT_DOUBLE_EQ(retina.size().height, 15.0);
    EXPECT_EQ(retina.imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(retina.bitmap().data, rgba.data);  // shared, not copied

    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_DOUBLE_EQ(UIImage(rgba, scale).size().width, 40.0) << scale;
    }
    for (const cv::Mat& bad : {cv::Mat(), cv::Mat(30, 40, CV_8UC3), cv::Mat(30, 40, CV_32FC4)}) {
        const UIImage image(bad);
        EXPECT_TRUE(image.bitmap().empty());
        EXPECT_DOUBLE_EQ(image.size().width, 0.0);
        EXPECT_DOUBLE_EQ(image.size().height, 0.0);
    }
}

}  // namespace
