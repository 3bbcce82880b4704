#ifndef SDK_DETECTORS_FACE_ALIGNMENTER_H_
#define SDK_DETECTORS_FACE_ALIGNMENTER_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "3DFaceLib/dko_face3D.h"
#include "face_alignment/jx_face_alignment_api.h"
#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/reporter_base.h"

namespace cv {
class Mat;
}

namespace vqailib {

class FaceDetectorFeature;

// One tracked face of the face SDK: its rectangle and trace id, alignment or
// tracking through the face alignment library, the last landmark shape, a
// short per-part visibility history and the 3D fit through the 3D face
// library. The owner holds its own mutex around every call; the face's
// alignment and 3D mutexes are taken after it. Library calls go through
// FaceLibraries().
class FaceAlignmenter : public VQReporterBase {
public:
    // Borrows (owns = false) or takes over the alignment handle; the 3D
    // handle is always borrowed. Event name "face".
    FaceAlignmenter(jx_face_alignment_handle_t* alignment_handle, void* face3d_handle, bool owns_alignment_handle);
    ~FaceAlignmenter() override;
    FaceAlignmenter(const FaceAlignmenter&) = delete;
    FaceAlignmenter& operator=(const FaceAlignmenter&) = delete;

    // 0 at once with a handle; otherwise creates and owns one from the
    // configuration (a failure leaves the face without a handle, so later
    // Detect and Track give -30). Always 0.
    int Setup(const std::string& config_dir, const std::string& config_name);
    // With true, destroys an owned handle and forgets the handle. 0.
    int CleanupModel(bool release);
    // Trace id -1, rectangle zero. 0.
    int ResetCacheData();

    // One full alignment of face_rect; the landmarks go through t into the
    // feature, face_rect itself stays. -30 without handle, feature or pixels
    // or for a rectangle under 10 pixels wide or high; else the library's
    // code.
    int Detect(jx_image_t image, FaceDetectorFeature* feature, const VQAffineTransform& t);
    // One tracking step by trace id; face_rect follows the tracked shape. A
    // failure republishes the cached shape and gives 0 while fewer than
    // tolerance failures came before it, else the library's code. -30 as
    // Detect, but any rectangle of at least 1 x 1 is taken.
    int Track(jx_image_t image, FaceDetectorFeature* feature, const VQAffineTransform& t, int tolerance);
    // The same over an 8-bit matrix of 1 (gray), 3 (BGR) or 4 (BGRA)
    // channels, whose rows must follow each other without padding; -30 for
    // anything else.
    int Detect(const cv::Mat& image, FaceDetectorFeature* feature, const VQAffineTransform& t);
    int Track(const cv::Mat& image, FaceDetectorFeature* feature, const VQAffineTransform& t, int tolerance);

    // Fits the face in 3D from the feature's 83 points (or, image_based, from
    // the image too, which must be BGRA (4) or BGR (0) and is not changed):
    // writes pose, rollback angles, the face3d record and, when
    // build_perspective, a new perspective record. fov <= 1 means 60. -20
    // without a cached shape, -1 without a 3D handle or for another pixel
    // format, the library's code when the fit fails (the feature unchanged).
    int Track3D(jx_image_t image, FaceDetectorFeature* feature, float fov, VQFace3DExpressionLevel level,
                int mesh_type, bool image_based);

    // Caches shape (unless null or the cache itself) and, with a feature and
    // contour points, publishes it with the visibility ratios.
    void UpdateFaceShape(const jx_face_shape_t* shape, FaceDetectorFeature* feature);
    // The five visibility ratios (eyes, eyebrows, mouth; threshold 0.7,
    // window 5) into the feature's visible_ratio.
    void updateHighVisPtRatioWithResult(FaceDetectorFeature* feature, jx_face_shape_t shape);
    // Share of the count values above threshold, averaged with the history,
    // which then takes it (keeping at most window + 1 values). 0 for null
    // visibility or a count below 1.
    float updateHighVisPtRatioWithPartData(const float* visibility, int count, float threshold,
                                           std::vector<float>* history, int window);

    void SetRefineEnable(bool enable) { refine_ = enable; }
    bool GetRefineEnable() const { return refine_; }
    const jx_face_shape_t* GetFaceShape() const { return &cached_shape_; }

    jx_rect_t face_rect{};       // in alignment-image pixels
    int trace_id = -1;           // the SDK assigns one before the first alignment
    bool build_perspective = false;
    bool half_pixel_shift = false;
    int merge_mode = 1;

private:
    // Pixels, width, height and format of a matrix; false for a layout the
    // library cannot read.
    static bool WrapMat(const cv::Mat& image, jx_image_t* out);
    // The cached 83 points in alignment-image coordinates.
    std::vector<float> PointsInAlignmentImage(const FaceDetectorFeature& feature) const;

    jx_face_alignment_handle_t* alignment_handle_ = nullptr;
    void* face3d_handle_ = nullptr;
    bool owns_alignment_handle_ = false;
    jx_face_shape_t cached_shape_{};
    // The transform of the last published shape: the image-based 3D fit maps
    // the record's points back through it to the pixels it hands over.
    VQAffineTransform last_transform_;
    bool refine_ = false;
    int track_failures_ = 0;
    std::mutex alignment_mutex_;
    std::mutex face3d_mutex_;
    std::vector<float> eye1_history_;
    std::vector<float> eye2_history_;
    std::vector<float> brow1_history_;
    std::vector<float> brow2_history_;
    std::vector<float> mouth_history_;
};

// A new alignment handle from the configuration, or null (logged).
jx_face_alignment_handle_t* VQCreateFaceAlignmentHandle(const std::string& config_dir, const std::string& config_name);
// A new V3 3D handle from the bundle, or null (logged).
void* VQCreateFace3dHandle(const std::string& bundle_path);

// Lines faces up with rects: slot j holds the face that best covers rect j
// (share of the face's own area), or null; unplaced faces follow in order.
// A face of zero area covers nothing.
std::vector<std::shared_ptr<FaceAlignmenter>> VQSortListByRectIOU(
    const std::vector<std::shared_ptr<FaceAlignmenter>>& faces, const std::vector<jx_rect_t>& rects);

// Drops every face that an earlier face covers by at least threshold (share
// of the earlier face's area; zero area: 0), with its feature at the same
// index. Returns the faces left.
int CleanupAllInsetFeatures(std::vector<std::shared_ptr<FaceAlignmenter>>* faces,
                            std::vector<std::shared_ptr<FaceDetectorFeature>>* features, float threshold);

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_ALIGNMENTER_H_
