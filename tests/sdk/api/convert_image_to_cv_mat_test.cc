/*
 * Converts solid-colour UIImages to matrices and reads single pixels back. The last argument picks
 * the byte order (true puts blue first), colours come out multiplied by alpha, and the output
 * matrix is reused when its size and type already fit. Input that cannot be drawn leaves the
 * output empty.
 */
#include "sdk/api/convert_image_to_cv_mat.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "platform/uikit/ui_image.h"

namespace vqailib {
namespace {

TEST(ConvertImageToCVMatTest, PremultipliesIntoEitherByteOrder) {
    const UIImage image(cv::Mat(2, 3, CV_8UC4, cv::Scalar(200, 100, 50, 128)));
    cv::Mat out;
    ConvertImageToCVMat(&image, &out, false, true);
    ASSERT_EQ(out.type(), CV_8UC4);
    ASSERT_EQ(out.size(), cv::Size(3, 2));
    // 200 * 128 / 255 is about 100.4, stored as 100; 100 becomes 50 and 50 becomes 25, while alpha
    // stays 128.
    EXPECT_EQ(out.at<cv::Vec4b>(1, 2), cv::Vec4b(25, 50, 100, 128));
    ConvertImageToCVMat(&image, &out, true, false);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(100, 50, 25, 128));

    // Opaque and clear pixels.
    const UIImage edges(cv::Mat(1, 1, CV_8UC4, cv::Scalar(255, 1, 0, 255)));
    ConvertImageToCVMat(&edges, &out, false, false);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 1, 0, 255));
    const UIImage clear(cv::Mat(1, 1, CV_8UC4, cv::Scalar(255, 255, 255, 0)));
    ConvertImageToCVMat(&clear, &out, false, false);
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 0, 0));
}

TEST(ConvertImageToCVMatTest, MatchingMatrixIsDrawnInPlace) {
    const UIImage image(cv::Mat(4, 6, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
    // A view into a larger matrix keeps its buffer and row step.
    cv::Mat canvas(10, 10, CV_8UC4, cv::Scalar::all(9));
    // Rect takes x, y, width, height, so the view matches the 6 x 4 image and its first pixel is
    // canvas row 3, column 2.
    cv::Mat out = canvas(cv::Rect(2, 3, 6, 4));
    const uchar* buffer = out.data;
    ConvertImageToCVMat(&image, &out, false, true);
    EXPECT_EQ(out.data, buffer);
    EXPECT_EQ(canvas.at<cv::Vec4b>(3, 2), cv::Vec4b(30, 20, 10, 255));
    EXPECT_EQ(canvas.at<cv::Vec4b>(3, 1), cv::Vec4b(9, 9, 9, 9));

    cv::Mat wrong(4, 6, CV_8UC3);
    ConvertImageToCVMat(&image, &wrong, false, true);
    EXPECT_EQ(wrong.type(), CV_8UC4);
}

TEST(ConvertImageToCVMatTest, SizeComesFromPointsAndBadSizesGiveNothing) {
    // 5 x 3 pixels at scale 2 are 2.5 x 1.5 points: drawn at 2 x 1.
    const UIImage image(cv::Mat(3, 5, CV_8UC4, cv::Scalar(40, 40, 40, 255)), 2.0);
    cv::Mat out;
    ConvertImageToCVMat(&image, &out, false, true);
    // Fractions are dropped: rounding would turn 1.5 points into a height of 2.
    EXPECT_EQ(out.size(), cv::Size(2, 1));
    EXPECT_EQ(out.at<cv::Vec4b>(0, 1), cv::Vec4b(40, 40, 40, 255));

    cv::Mat kept(2, 2, CV_8UC4);
    ConvertImageToCVMat(nullptr, &kept, false, true);
    EXPECT_TRUE(kept.empty());
    ConvertImageToCVMat(&image, nullptr, false, true);

    // Below one pixel, or a tiny scale that would ask for gigabytes.
    for (double scale : {8.0, 1e-6}) {
        // Scale 8 gives 0.625 x 0.375 points; 1e-6 gives 5 million x 3 million.
        const UIImage odd(cv::Mat(3, 5, CV_8UC4, cv::Scalar::all(1)), scale);
        cv::Mat drawn(1, 1, CV_8UC4);
        ConvertImageToCVMat(&odd, &drawn, false, true);
        EXPECT_TRUE(drawn.empty()) << scale;
    }
}

}  // namespace
}  // namespace vqailib
