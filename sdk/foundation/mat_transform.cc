#include "sdk/foundation/mat_transform.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vqailib {
namespace {

// The cv::rotate code whose output equals the bilinear warp of src through
// t, or -1. At integer source positions the warp's weights are exactly 1 and
// 0, so for 8-bit pixels a grid-exact turn gives the same bytes as a copy.
int ExactRotation(const cv::Mat& src, const VQAffineTransform& t) {
    const int channels = src.channels();
    if (src.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
        return -1;
    }
    const float w1 = static_cast<float>(src.cols - 1), h1 = static_cast<float>(src.rows - 1);
    if (t.a == 0.0f && t.b == -1.0f && t.c == 1.0f && t.d == 0.0f && t.tx == 0.0f && t.ty == w1) {
        return cv::ROTATE_90_COUNTERCLOCKWISE;  // (x, y) -> (y, w - 1 - x)
    }
    if (t.a == -1.0f && t.b == 0.0f && t.c == 0.0f && t.d == -1.0f && t.tx == w1 && t.ty == h1) {
        return cv::ROTATE_180;
    }
    if (t.a == 0.0f && t.b == 1.0f && t.c == -1.0f && t.d == 0.0f && t.tx == h1 && t.ty == 0.0f) {
        return cv::ROTATE_90_CLOCKWISE;  // (x, y) -> (h - 1 - y, x)
    }
    return -1;
}

}  // namespace

void CVMatApplyTransform(const cv::Mat& src, cv::Mat* dst, const VQAffineTransform& t) {
    if (dst == nullptr) {
        return;
    }
    if (t.IsIdentitiy()) {
        if (dst != &src) {
            *dst = src;
        }
        return;
    }
    float w = static_cast<float>(src.cols), h = static_cast<float>(src.rows);
    VQAISize2fApplyTransform(&w, &h, t);
    const cv::Size size(static_cast<int>(w), static_cast<int>(h));
    cv::Mat out;
    // OpenCV reads an empty output size as "the source size": never ask for it.
    if (!src.empty() && size.width > 0 && size.height > 0) {
        const int rotation = ExactRotation(src, t);
        if (rotation >= 0) {
            cv::rotate(src, out, rotation);
        } else {
            const cv::Matx23f m(t.a, t.c, t.tx, t.b, t.d, t.ty);
            try {
                cv::warpAffine(src, out, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
            } catch (const cv::Exception&) {
                out.release();  // an element type the warp does not take (int32, say)
            }
        }
    }
    *dst = out;
}

void CVMatApplyOrientation(const cv::Mat& src, cv::Mat* dst, DeviceOrientation o) {
    const VQAffineTransform t =
        ComputeFaceTransform(o, static_cast<float>(src.cols - 1), static_cast<float>(src.rows - 1));
    CVMatApplyTransform(src, dst, t);
}

void VQAIRotateMatToPreferOrientation(const cv::Mat& src, DeviceOrientation from, cv::Mat* dst,
                                      DeviceOrientation to) {
    if (dst == nullptr) {
        return;
    }
    if (from == to) {
        if (dst != &src) {
            *dst = src;
        }
        return;
    }
    const VQAffineTransform undo = ComputeFaceTransform(ComputeReverseOrientation(from),
                                                        static_cast<float>(src.cols - 1),
                                                        static_cast<float>(src.rows - 1));
    float w = static_cast<float>(src.cols), h = static_cast<float>(src.rows);
    VQAISize2fApplyTransform(&w, &h, undo);
    CVMatApplyTransform(src, dst, undo.mul(ComputeFaceTransform(to, w - 1.0f, h - 1.0f)));
}

}  // namespace vqailib
