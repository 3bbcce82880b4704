#ifndef NIMBO_3DFACELIB_VQFACE3DFLAT_H_
#define NIMBO_3DFACELIB_VQFACE3DFLAT_H_

#include <cstddef>
#include <exception>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "3DFaceLib/VQFace3DLog.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

class FaceAlgorithm;

// Steps shared by the V3 and V1 functions of the flat 3D face interface.
namespace VQFace3DFlat {

#define DKO_LOG(operation, format, ...) \
    VQFace3DLogLine(operation, "3DFaceLib/dko_face3D", __LINE__, format, ##__VA_ARGS__)

// The fitter behind a non-null handle.
inline FaceAlgorithm* Fitter(void* handle) {
    return static_cast<FaceAlgorithm*>(handle);
}

// Runs body, turning anything thrown into −1 with a log line.
template <typename Body>
int Guarded(const char* op, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        DKO_LOG(op, "failed: %s\n", e.what());
    } catch (...) {
        DKO_LOG(op, "failed\n");
    }
    return -1;
}

// True when none of the count values is NaN or infinite: what a fit must
// hold for its record to leave the library.
bool AllFinite(const float* values, size_t count);

// Takes a fit back unless it is kept: a fit that fails, throws or whose
// record is refused leaves no trace in what later fits read — the face's
// parked stabiliser state and the handle's calibration (a pending request
// stays pending).
class FitUndo {
public:
    FitUndo(FaceAlgorithm& fa, int face_id);
    ~FitUndo();
    FitUndo(const FitUndo&) = delete;
    FitUndo& operator=(const FitUndo&) = delete;
    // The fit's record goes out: nothing is taken back.
    void Keep() { kept_ = true; }

private:
    FaceAlgorithm& fa_;
    VQFace3DPointsStable::ParkedFace parked_;
    bool calibrate_requested_;
    float calibration_weight_;
    std::vector<float> reference_identity_;
    std::vector<float> reference_expression_;
    bool kept_ = false;
};

// The generation a fit function serves.
enum class Generation { V3, V1 };

// The handle was filled by the loader of that generation; else logs
// "face_algo_handle->version_V3 == true" (V3) or "… == false" (V1).
bool KindAccepted(const FaceAlgorithm& fa, Generation generation, const char* op);
// What every fit checks before it touches any state: the handle kind, 68,
// 83, 94, 106 or 256 finite landmarks (83, 94 or 256 with needs83), a
// camera (width and height 1 … 2^24, a field of view in (0, 180) degrees
// that gives a focal length of at most 2^24 pixels), and alignment
// landmarks that do not coincide.
bool FitInputAccepted(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                      bool needs83, Generation generation, const char* op);
// The checks of the deep functions: 83, 94 or 256 points and, where the
// pixels are read, a CV_8UC4 image.
bool DeepInputAccepted(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                       bool reads_pixels, Generation generation, const char* op);
// The network's 52 slot weights, or empty when it is not loaded or gave too
// few values.
std::vector<float> NetworkWeights(FaceAlgorithm& fa, const cv::Mat& image, const std::vector<cv::Point2f>& points83);
bool NetworkLoaded(const FaceAlgorithm& fa);
// (slot, w[slot]) for all 52 slots.
std::vector<std::pair<int, float>> AllSlots(const std::vector<float>& w);

}  // namespace VQFace3DFlat

#endif  // NIMBO_3DFACELIB_VQFACE3DFLAT_H_
