/*
 * Guards and helpers that surround a 3D face fit. The input checks run from the cheapest to the
 * one that needs converted landmarks, log the reason for a refusal and return false. FitUndo
 * snapshots the state a fit may change and puts it back unless the fit is kept. The network
 * helpers reorder the expression outputs into blend-shape slots and list them as overrides.
 */
#include "3DFaceLib/VQFace3DFlat.h"

#include <cmath>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"

namespace VQFace3DFlat {

namespace {

// Expression network output i feeds blend-shape slot kNetworkSlots[i]; slot
// 49 (tongueOut) has no output.
constexpr int kNetworkOutputs = 51;
constexpr int kNetworkSlots[kNetworkOutputs] = {42, 51, 0,  34, 40, 45, 26, 18, 22, 37, 24, 30, 2,  39, 25, 8,  13,
                                                14, 3,  10, 41, 29, 36, 15, 28, 27, 47, 19, 43, 12, 17, 20, 44, 48,
                                                5,  46, 32, 38, 1,  11, 35, 21, 23, 6,  7,  33, 31, 4,  50, 9,  16};

// The fitter works in float pixels: past 2^24 a float no longer resolves
// whole pixels, so no frame side or focal length beyond it describes a
// camera the fit can use (a frame INT_MAX wide or a field of view of 1e-30
// degrees only gives a pose thousands of kilometres away).
constexpr int kLargestPixelSpan = 1 << 24;

// Must hold before ConvertFacePts68 is called on the points.
bool FitterCount(size_t n) {
    return n == 68 || n == 83 || n == 94 || n == 106 || n == 256;
}
// Counts accepted where needs83 is set; 68 and 106 pass only without it.
bool LayoutOf83(size_t n) {
    return n == 83 || n == 94 || n == 256;
}

}  // namespace

bool AllFinite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Construct this before the fit touches fa, because the values copied here are the ones the
// destructor restores. fa is held by reference and must outlive this object.
FitUndo::FitUndo(FaceAlgorithm& fa, int face_id)
    : fa_(fa),
      parked_(fa.points_stable->Parked(face_id)),
      calibrate_requested_(fa.calibrate_requested),
      calibration_weight_(fa.calibration_weight),
      reference_identity_(fa.reference_identity_coefficients),
      reference_expression_(fa.reference_expression_weights) {}

// Runs on early returns and during stack unwinding too, so a throwing fit is rolled back without a
// catch. The saved vectors can be moved out because this object is ending.
FitUndo::~FitUndo() {
    if (kept_) return;
    fa_.points_stable->RestoreParked(parked_);
    fa_.calibrate_requested = calibrate_requested_;
    fa_.calibration_weight = calibration_weight_;
    fa_.reference_identity_coefficients = std::move(reference_identity_);
    fa_.reference_expression_weights = std::move(reference_expression_);
}

bool KindAccepted(const FaceAlgorithm& fa, Generation generation, const char* op) {
    if (generation == Generation::V3 && !fa.is_V3) {
        DKO_LOG(op, "%s\n", "face_algo_handle->version_V3 == true");
        return false;
    }
    // A bundle-only handle is not V3 either but holds no V1 model.
    if (generation == Generation::V1 && (fa.is_V3 || fa.model_kind != FaceModelKind::V1)) {
        DKO_LOG(op, "%s\n", "face_algo_handle->version_V3 == false");
        return false;
    }
    return true;
}

// The order matters: the count and finiteness checks come before the alignment step, which
// computes with the points.
bool FitInputAccepted(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                      bool needs83, Generation generation, const char* op) {
    if (!KindAccepted(fa, generation, op)) return false;
    if (!FitterCount(points.size()) || (needs83 && !LayoutOf83(points.size()))) {
        DKO_LOG(op, "unsupported landmark count %zu\n", points.size());
        return false;
    }
    for (const cv::Point2f& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            DKO_LOG(op, "landmarks are not finite\n");
            return false;
        }
    const bool frame = width > 0 && height > 0 && width <= kLargestPixelSpan && height <= kLargestPixelSpan;
    // The focal length is computed only for a frame with a valid size; otherwise 0 stands in and
    // the test below refuses it.
    const float f = frame ? VQFace3DFrame::FocalLength(height, fov) : 0.f;
    // The ranges are written as negated conditions so that a NaN field of view or focal length,
    // for which each comparison is false, is refused as well.
    if (!frame || !(fov > 0.f && fov < 180.f) || !(f > 0.f && f <= float(kLargestPixelSpan))) {
        DKO_LOG(op, "no camera for a %d x %d frame and field of view %g\n", width, height, double(fov));
        return false;
    }
    if (VQFace3DFrame::AlignmentSimilarity(fa.ConvertFacePts68(points)).empty()) {
        DKO_LOG(op, "alignment landmarks coincide\n");
        return false;
    }
    return true;
}

// The image size serves as the camera frame even when no pixels are read, so an image with zero
// columns or rows is refused in either case.
bool DeepInputAccepted(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                       bool reads_pixels, Generation generation, const char* op) {
    if (reads_pixels && (image.empty() || image.type() != CV_8UC4)) {
        DKO_LOG(op, "the image is not 8-bit four-channel\n");
        return false;
    }
    return FitInputAccepted(fa, points, image.cols, image.rows, fov, true, generation, op);
}

std::vector<float> NetworkWeights(FaceAlgorithm& fa, const cv::Mat& image, const std::vector<cv::Point2f>& points83) {
    if (!NetworkLoaded(fa)) return {};
    const std::vector<float> o = fa.deep_face->forwardImageWithPoints(image, points83);
    // Fewer than 51 outputs would make the loop below read past the end; extra outputs are
    // ignored.
    if (o.size() < size_t(kNetworkOutputs)) return {};
    std::vector<float> w(size_t(kVQFace3DSlotCount), 0.f);
    // Output 0 goes to slot 42 and output 2 to slot 0, while slot 49 keeps its initial 0.
    for (int i = 0; i < kNetworkOutputs; ++i) w[size_t(kNetworkSlots[i])] = o[size_t(i)];
    return w;
}

bool NetworkLoaded(const FaceAlgorithm& fa) {
    // The null test must stay first, as it shields the member access.
    return fa.deep_face != nullptr && fa.deep_face->ready;
}

std::vector<std::pair<int, float>> AllSlots(const std::vector<float>& w) {
    std::vector<std::pair<int, float>> overrides;
    // at() throws when w has fewer than 52 entries, as with the empty result of NetworkWeights, so
    // test for that before calling.
    for (int j = 0; j < kVQFace3DSlotCount; ++j) overrides.emplace_back(j, w.at(size_t(j)));
    return overrides;
}

}  // namespace VQFace3DFlat
