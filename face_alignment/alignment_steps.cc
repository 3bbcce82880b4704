// The detect-mode and track-mode alignment steps of JXFaceAlignment.

#include <algorithm>

#include "face_alignment/contour_closure.h"
#include "face_alignment/dense_shape_assembly.h"
#include "face_alignment/face_track_state.h"
#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/landmark_layout.h"
#include "face_alignment/shape_completion.h"
#include "krn/core/mat.h"
#include "krn/utils/mat_utils.h"

namespace {

// Both ConvertToGray and PrepareStep return this for a refused format before they write any
// output, so the caller's points and state stay as they were.
constexpr int kUnsupportedFormat = -110;

// Points per blended part of the full and reduced layouts, in slot order; the
// points after the last part keep their new values.
constexpr int kFullBlendParts[8] = {16, 16, 24, 24, 22, 72, 41, 7};
// The first seven parts add up to 117, the size of the sparse shape, and all eight to 124. The
// full table adds up to 222. Visibility and previous points must reach at least that far, because
// BlendWithPrevious indexes them without a bounds check.
constexpr int kReducedBlendParts[8] = {8, 8, 8, 8, 22, 22, 41, 7};
// The face contour follows its visibility alone.
constexpr int kContourPartSize = 41;

// Channels of the source view per pixel format; 0 for a refused format.
int SourceChannels(int32_t format) {
    switch (format) {
        case 0:
        case 1:
        case 3:
        case 6:
        case 7:
            return 3;
        case 2:
            return 1;
        case 4:
        case 5:
            return 4;
        default:
            return 3;
    }
}

// SourceView and the conversion table index arrays directly by format, so this test has to come
// first. It keeps the index within 0 to 7.
bool IsSupportedFormat(int32_t format) {
    return format >= 0 && format <= 7 && format != 3;
}

// A view of the caller's pixels in their own format.
krni::Mat SourceView(int32_t device, const jx_image_t& image) {
    // Indexed by the format number, so the entries must stay in format order. The view holds the
    // caller's pointer, so the image data has to outlive every use of it.
    static const krni::MatType kTypes[8] = {krni::N8UC3, krni::N8UC3, krni::NGRAY, krni::N8UC3,
                                            krni::N8UC4, krni::N8UC4, krni::NNV21, krni::NNV12};
    return krni::Mat(static_cast<krni::DeviceType>(device), kTypes[image.format],
                     {1, SourceChannels(image.format), image.height, image.width}, const_cast<uint8_t*>(image.data));
}

// Every point of part k moves to new x w + previous x (1 - w), w from the
// part's mean visibility (plus 0.5 but for the contour), at most 1.
void BlendWithPrevious(const std::vector<cv::Point2f>& previous, const std::vector<float>& visibility,
                       std::vector<cv::Point2f>& points) {
    // The point count alone selects the layout. A shape of any size other than the full one is
    // read with the reduced table.
    const int* parts = points.size() == static_cast<size_t>(kFullShapePoints) ? kFullBlendParts : kReducedBlendParts;
    int first = 0;
    for (int k = 0; k < 8; ++k) {
        const int size = parts[k];
        float sum = 0.0f;
        for (int i = first; i < first + size; ++i) {
            sum += visibility[i];
        }
        const float mean = sum / static_cast<float>(size);
        // A part with mean visibility 0.3 takes 0.8 of its new position and 0.2 of the previous
        // one. From a mean of 0.5 on, the previous position no longer counts. The contour is
        // recognised by its size of 41, which no other part has, and at 0.3 it takes only 0.3 of
        // the new position.
        const float w = std::min(size == kContourPartSize ? mean : mean + 0.5f, 1.0f);
        for (int i = first; i < first + size; ++i) {
            points[i] = points[i] * w + previous[i] * (1.0f - w);
        }
        first += size;
    }
}

}  // namespace

// The result is either a view of the caller's pixels or a converted image, depending on the
// format, so code that writes into gray could change the input frame.
int JXFaceAlignment::ConvertToGray(krni::Mat& gray, const jx_image_t& image) {
    const krni::DeviceType device = static_cast<krni::DeviceType>(device_type_);
    // NV21 and NV12 store the full-size luma plane first, so its bytes already are the gray image
    // and no conversion is needed.
    if (image.format == 6 || image.format == 7) {
        gray = krni::Mat(device, krni::NGRAY, {1, 1, image.height, image.width}, const_cast<uint8_t*>(image.data));
        return 0;
    }
    if (!IsSupportedFormat(image.format)) {
        return kUnsupportedFormat;
    }
    krni::Mat source = SourceView(device_type_, image);
    if (image.format == 2) {
        gray = source;
        return 0;
    }
    // Only formats 0, 1, 4 and 5 get here: 2 has returned its own view above and 3 has been
    // refused. Their entries merely keep the index aligned.
    static const krni::ColorConversionType kConversions[6] = {krni::CVT_BGR_TO_GRAY,  krni::CVT_RGB_TO_GRAY,
                                                              krni::CVT_BGR_TO_GRAY,  krni::CVT_BGR_TO_GRAY,
                                                              krni::CVT_BGRA_TO_GRAY, krni::CVT_RGBA_TO_GRAY};
    return static_cast<int>(krni::MatUtils::CvtColor(source, gray, kConversions[image.format], nullptr));
}

// Common start of both alignment steps. Whatever can fail runs before the outputs are cleared, so
// an error code leaves points, visibility, score and occlusion untouched. Without need_gray the
// gray matrix stays as the caller passed it.
int JXFaceAlignment::PrepareStep(const jx_image_t& image, krni::Mat& gray, krni::Mat& source,
                                 std::vector<cv::Point2f>& points, std::vector<float>& visibility, float& score,
                                 float& occlusion, bool need_gray) {
    if (!IsSupportedFormat(image.format)) {
        return kUnsupportedFormat;
    }
    if (need_gray) {
        const krni::DeviceType device = static_cast<krni::DeviceType>(device_type_);
        gray = krni::Mat(device, krni::NGRAY, {1, SourceChannels(image.format), image.height, image.width});
        // Formats 2, 6 and 7 replace this matrix by a view of the input. The others convert into
        // it.
        const int code = ConvertToGray(gray, image);
        if (code != 0) {
            return code;
        }
    }
    source = SourceView(device_type_, image);
    points.clear();
    visibility.clear();
    score = 0.0f;
    occlusion = 0.0f;
    return 0;
}

// Detect mode: five points are found in the rectangle, the sparse shape is placed from them, and
// FinishStep turns it into the output layout. There is no blending with an earlier frame here. The
// result becomes previous_shape for the next tracked frame, while previous_visibility is not
// written, unlike in AlignFromShape.
int JXFaceAlignment::AlignFromRect(const jx_rect_t& rect, FaceTrackState& state, std::vector<cv::Point2f>& points,
                                   std::vector<float>& visibility, float& score, const jx_image_t& image,
                                   float& occlusion) {
    krni::Mat gray, source;
    // The five-point search reads the gray image, so it is needed here whatever the mode.
    int code = PrepareStep(image, gray, source, points, visibility, score, occlusion, true);
    if (code != 0) {
        return code;
    }
    std::vector<cv::Point2f> five, sparse;
    code = AlignFaceSparse5p(gray, rect, five);
    if (code != 0) {
        return code;
    }
    code = AlignFaceSparse(image, source, five, state, sparse, visibility, score);
    if (code != 0) {
        return code;
    }
    code = FinishStep(image, gray, state, sparse, points, visibility);
    if (code != 0) {
        return code;
    }
    occlusion = LowVisibilityRatio(*this, points, visibility);
    state.previous_shape = points;
    return 0;
}

// Track mode: the sparse shape is placed from the state instead of a rectangle, then visibility
// and points are smoothed against the previous frame. An error return skips the update of
// previous_shape and previous_visibility, though FinishStep may already have advanced the
// stabilizers and sparse_shape.
int JXFaceAlignment::AlignFromShape(FaceTrackState& state, std::vector<cv::Point2f>& points,
                                    std::vector<float>& visibility, float& score, float& occlusion,
                                    const jx_image_t& image) {
    krni::Mat gray, source;
    // Only the dense network reads the gray image in this step: a colour
    // frame is converted only for it.
    const bool dense = mode_ == kModeDense && state.mode == kModeDense;
    int code = PrepareStep(image, gray, source, points, visibility, score, occlusion, dense);
    if (code != 0) {
        return code;
    }
    std::vector<cv::Point2f> sparse;
    code = AlignFaceSparse(image, source, state, sparse, visibility, score);
    if (code != 0) {
        return code;
    }
    code = FinishStep(image, gray, state, sparse, points, visibility);
    if (code != 0) {
        return code;
    }
    // A differing size, as on a first frame or after a change of layout, skips the averaging.
    // Since the average itself is stored below, an old frame's share halves with every step: 0.8
    // before and 0.2 now give 0.5, and another 0.2 then gives 0.35.
    if (state.previous_visibility.size() == visibility.size()) {
        for (size_t i = 0; i < visibility.size(); ++i) {
            visibility[i] = (state.previous_visibility[i] + visibility[i]) * 0.5f;
        }
    }
    // Measured on the averaged visibility but on the points before they are blended.
    occlusion = LowVisibilityRatio(*this, points, visibility);
    // The averaged visibility sets the weights, so a part that becomes hidden for a single frame
    // is not pulled back at full strength at once.
    if (state.previous_shape.size() == points.size()) {
        BlendWithPrevious(state.previous_shape, visibility, points);
    }
    // The blended points are stored, not the raw ones, so a poorly visible part moves away from
    // its last position only gradually.
    state.previous_shape = points;
    state.previous_visibility = visibility;
    return 0;
}

// Takes the raw sparse shape to the final layout: close the lips, smooth, add the dense points if
// wanted, then append the derived points. On entry visibility holds the sparse values, and it must
// grow along with points.
int JXFaceAlignment::FinishStep(const jx_image_t& image, krni::Mat& gray, FaceTrackState& state,
                                std::vector<cv::Point2f>& sparse, std::vector<cv::Point2f>& points,
                                std::vector<float>& visibility) {
    // The closing step writes only the paired lip points, so the destination has to start out
    // holding the whole shape.
    const std::vector<cv::Point2f> sparse_copy = sparse;
    CloseSparseContours(sparse_copy, sparse);
    int code = state.sparse_stabilizer.PushAndSmooth(sparse, points);
    if (code != 0) {
        return code;
    }
    // Has to be set before AlignFaceDense, which places its crops from state.sparse_shape. At this
    // moment points still holds only the smoothed sparse shape.
    state.sparse_shape = points;
    // The dense network runs only if both engine and face are in dense mode. With a dense engine
    // and a face in another mode neither branch runs, and the sparse points go on towards the
    // reduced layout.
    if (mode_ == kModeDense && state.mode == kModeDense) {
        std::vector<cv::Point2f> dense;
        code = AlignFaceDense(image, gray, state, dense);
        if (code != 0) {
            return code;
        }
        const std::vector<cv::Point2f> dense_copy = dense;
        CloseDenseContours(dense_copy, dense);
        code = state.dense_stabilizer.PushAndSmooth(dense, dense);
        if (code != 0) {
            return code;
        }
        AssembleFullShape(*this, dense, points, visibility);
    } else if (mode_ != kModeDense) {
        // DensifySparseShape fills these zeros by interpolation when the engine is in sparse mode.
        std::vector<cv::Point2f> dense(kDenseShapePoints, cv::Point2f(0.0f, 0.0f));
        AssembleFullShape(*this, dense, points, visibility);
    }
    AppendArcPoints(points, visibility);
    // The size tells the layouts apart. The full one already received the visibility of its
    // centres and rings in AssembleFullShape, so only points are added. The reduced one needs
    // both.
    if (points.size() > static_cast<size_t>(kReducedShapePoints)) {
        AppendRingPoints(points);
    } else {
        AppendCentrePoints(points);
        AppendCentreVisibility(visibility);
    }
    return 0;
}
