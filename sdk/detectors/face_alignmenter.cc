/*
 * Finds and follows the landmarks of one face through the alignment library, fits the face in 3D,
 * and matches or thins out lists of such faces. Setup or the constructor supplies the alignment
 * handle, and the caller sets face_rect before Detect or Track. Both send the library's shape
 * through the caller's transform, cache it and publish it into the feature together with smoothed
 * visibility ratios. Track3D runs after that, because it reads the feature's 83 points and needs
 * the cached shape. Alignment and 3D calls have separate mutexes, while the cached shape and last
 * transform link the two stages.
 */
#include "sdk/detectors/face_alignmenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "sdk/detectors/face_detector_feature.h"
#include "sdk/detectors/face_library_calls.h"
#include "sdk/detectors/face_shape_converters.h"
#include "sdk/foundation/euler_correction.h"
#include "sdk/foundation/key_point_log.h"
#include "sdk/foundation/report_keys.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

constexpr int kAlignerMinDetectSide = 10;
constexpr float kAlignerDefaultFov = 60.0f;
constexpr float kAlignerVisibleThreshold = 0.7f;
constexpr int kAlignerVisibleWindow = 5;
constexpr float kAlignerDegToRad = 3.14159265358979323846f / 180.0f;

float AlignerElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Intersection area of a and b, sides clamped at 0, in 64-bit so that huge
// rectangles cannot overflow.
int64_t AlignerIntersection(const jx_rect_t& a, const jx_rect_t& b) {
    // The right edge is summed in 64-bit before the left edge is taken off. With x 0 and 50 and
    // both widths 100, this gives min(100, 150) - 50 = 50; disjoint sides come out negative and
    // are clamped in the return.
    const int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
    const int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
    return std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0);
}

// Share of a's area that b covers; 0 for an a without area.
float AlignerCoverRatio(const jx_rect_t& a, const jx_rect_t& b) {
    // Widening one factor first keeps the product in 64-bit: 50000 x 50000 is 2.5 billion, more
    // than a signed 32-bit int holds.
    const int64_t area = int64_t{a.width} * a.height;
    if (area <= 0) return 0.0f;
    return static_cast<float>(AlignerIntersection(a, b)) / static_cast<float>(area);
}

}  // namespace

FaceAlignmenter::FaceAlignmenter(jx_face_alignment_handle_t* alignment_handle, void* face3d_handle,
                                 bool owns_alignment_handle)
    : alignment_handle_(alignment_handle),
      face3d_handle_(face3d_handle),
      owns_alignment_handle_(owns_alignment_handle) {
    // The base class owns this member, so it is set in the body rather than in the initializer
    // list.
    event_name_ = kEventFace;
}

FaceAlignmenter::~FaceAlignmenter() { CleanupModel(true); }

int FaceAlignmenter::Setup(const std::string& config_dir, const std::string& config_name) {
    if (alignment_handle_ != nullptr) return 0;
    std::lock_guard<std::mutex> lock(alignment_mutex_);
    const auto start = std::chrono::steady_clock::now();
    alignment_handle_ = VQCreateFaceAlignmentHandle(config_dir, config_name);
    if (alignment_handle_ != nullptr) ReportSetupModelCost(kSetupFaceAlignmentModelKey, AlignerElapsedMs(start));
    // Set even when creation failed; CleanupModel also tests the handle for null, so nothing is
    // destroyed in that case.
    owns_alignment_handle_ = true;
    return 0;
}

int FaceAlignmenter::CleanupModel(bool release) {
    if (!release) return 0;
    std::lock_guard<std::mutex> lock(alignment_mutex_);
    // A borrowed handle is left alive for its owner; only the pointer is dropped below.
    if (owns_alignment_handle_ && alignment_handle_ != nullptr) FaceLibraries().align_destroy(alignment_handle_);
    alignment_handle_ = nullptr;
    return 0;
}

// The cached shape, the visibility histories and the failure count stay as they are. With a zero
// rectangle Detect and Track return -30 until the owner sets face_rect again.
int FaceAlignmenter::ResetCacheData() {
    trace_id = -1;
    face_rect = jx_rect_t{};
    return 0;
}

int FaceAlignmenter::Detect(jx_image_t image, FaceDetectorFeature* feature, const VQAffineTransform& t) {
    if (alignment_handle_ == nullptr || feature == nullptr || image.data == nullptr ||
        face_rect.width < kAlignerMinDetectSide || face_rect.height < kAlignerMinDetectSide) {
        VQ_LOGI("[face] params error (feature or size) / not setup!\n");
        return -30;
    }
    std::lock_guard<std::mutex> lock(alignment_mutex_);
    jx_face_shape_t shape{};
    // merge_mode is a public field that may change between calls, so it is handed to the library
    // before each alignment.
    FaceLibraries().align_set_merge_mode(alignment_handle_, merge_mode);
    const int ret = FaceLibraries().align(alignment_handle_, face_rect, &shape, image);
    // On failure the feature, the cached shape and last_transform_ all keep their previous values.
    if (ret != 0) return ret;
    JexaFaceShapeApplyTransform(&shape, t);
    // Stored together with the shape it moved, since PointsInAlignmentImage inverts it later.
    last_transform_ = t;
    UpdateFaceShape(&shape, feature);
    // Must follow UpdateFaceShape, which sets the feature's face_rect to the bounds of the
    // landmarks. This replaces it with the input rectangle, moved into result coordinates.
    feature->face_rect = TruncateRectToJX(VQAIRect4fApplyTransform(JXRectToRect4f(face_rect), t));
    return 0;
}

int FaceAlignmenter::Track(jx_image_t image, FaceDetectorFeature* feature, const VQAffineTransform& t,
                           int tolerance) {
    if (alignment_handle_ == nullptr || feature == nullptr || image.data == nullptr || face_rect.width < 1 ||
        face_rect.height < 1) {
        VQ_LOGI("[face] params error (feature or size) / not setup!\n");
        return -30;
    }
    int ret = 0;
    {
        // The inner scope releases the mutex before the failure handling below, which makes no
        // library call.
        std::lock_guard<std::mutex> lock(alignment_mutex_);
        jx_face_shape_t shape{};
        FaceLibraries().align_set_merge_mode(alignment_handle_, merge_mode);
        const auto start = std::chrono::steady_clock::now();
        ret = FaceLibraries().align_track(alignment_handle_, trace_id, face_rect, &shape, image);
        // The time is recorded for failed steps as well.
        AppendPerformance(kFaceTrackKey, AlignerElapsedMs(start));
        if (ret == 0) {
            // Taken before the transform, because face_rect is in alignment-image pixels and is
            // the input of the next tracking step. After the next line the shape is in result
            // coordinates.
            face_rect = TruncateRectToJX(ComputeMaxRectWithShape(&shape));
            JexaFaceShapeApplyTransform(&shape, t);
            last_transform_ = t;
            UpdateFaceShape(&shape, feature);
            track_failures_ = 0;
            return 0;
        }
    }
    // Counts consecutive failures, as a successful step sets it back to 0. With tolerance 2, the
    // first two failures see 0 and 1 and republish the cached shape; the third sees 2 and returns
    // the library's code.
    const int failures_before = track_failures_++;
    if (failures_before >= tolerance) return ret;
    // The cached shape already went through its transform when it was stored, so it is published
    // without applying t again. Each republication also adds an entry to the visibility histories.
    // If no shape with contour points was cached, the feature is left as it was.
    UpdateFaceShape(&cached_shape_, feature);
    return 0;
}

// The wrapped image borrows the matrix's pixels, so the matrix must outlive the library call. Only
// data, width, height and format are passed on, with no row stride, which is why padded rows are
// refused.
bool FaceAlignmenter::WrapMat(const cv::Mat& image, jx_image_t* out) {
    if (image.depth() != CV_8U || image.dims != 2 || (!image.empty() && !image.isContinuous())) return false;
    switch (image.channels()) {
        case 1: out->format = 2; break;
        case 3: out->format = 0; break;
        case 4: out->format = 4; break;
        default: return false;
    }
    out->data = image.data;
    out->width = image.cols;
    out->height = image.rows;
    out->reserved = 0;
    return true;
}

int FaceAlignmenter::Detect(const cv::Mat& image, FaceDetectorFeature* feature, const VQAffineTransform& t) {
    jx_image_t wrapped{};
    if (!WrapMat(image, &wrapped)) {
        VQ_LOGI("[face] params error (feature or size) / not setup!\n");
        return -30;
    }
    return Detect(wrapped, feature, t);
}

int FaceAlignmenter::Track(const cv::Mat& image, FaceDetectorFeature* feature, const VQAffineTransform& t,
                           int tolerance) {
    jx_image_t wrapped{};
    if (!WrapMat(image, &wrapped)) {
        VQ_LOGI("[face] params error (feature or size) / not setup!\n");
        return -30;
    }
    return Track(wrapped, feature, t, tolerance);
}

// Undoes publication in reverse order: first the half-pixel shift, then the transform. With a
// transform that doubles coordinates, pixel 100 was published as 200.5; taking off 0.5 and
// inverting gives 100 again. The transform must be invertible, and the feature's points must not
// have been moved since they were published, as last_transform_ would not know of it.
std::vector<float> FaceAlignmenter::PointsInAlignmentImage(const FaceDetectorFeature& feature) const {
    std::vector<float> xy(83 * 2);
    const float shift = half_pixel_shift ? 0.5f : 0.0f;
    for (int i = 0; i < 83; ++i) {
        xy[2 * i] = feature.points83[i][0] - shift;
        xy[2 * i + 1] = feature.points83[i][1] - shift;
    }
    VQAIPointsApplyTransform(reinterpret_cast<float(*)[2]>(xy.data()), 83, last_transform_.inverse());
    return xy;
}

int FaceAlignmenter::Track3D(jx_image_t image, FaceDetectorFeature* feature, float fov,
                             VQFace3DExpressionLevel level, int mesh_type, bool image_based) {
    // Tests the contour count of the cache, so a cached shape without contour points is refused
    // too.
    if (cached_shape_.counts[4] <= 0) {
        VQ_LOGI("[face] face shape 3d failed (no cached 2D point, must Track first!)\n");
        return -20;
    }
    if (face3d_handle_ == nullptr || feature == nullptr) return -1;
    if (image_based && (image.data == nullptr || (image.format != 4 && image.format != 0))) return -1;

    std::vector<cv::Point2f> points(83);
    if (image_based) {
        // The record's points are in result coordinates; the network crops
        // the alignment image, so they go back to its pixels first.
        const std::vector<float> xy = PointsInAlignmentImage(*feature);
        for (int i = 0; i < 83; ++i) points[i] = cv::Point2f(xy[2 * i], xy[2 * i + 1]);
    } else {
        // The mesh fit takes the points in result coordinates, together with the feature's own
        // image size further down.
        for (int i = 0; i < 83; ++i) points[i] = cv::Point2f(feature->points83[i][0], feature->points83[i][1]);
    }

    // Value-initialized, so the record starts zeroed. It is kept local, and the feature is written
    // only after the fit has succeeded.
    std::unique_ptr<vq_face_shape_3d> record(new vq_face_shape_3d());
    bool kiss = false;
    int ret = 0;
    {
        std::lock_guard<std::mutex> lock(face3d_mutex_);
        // A fov of 0 or 1 becomes 60, while 45 is used as given.
        const float used_fov = fov > 1.0f ? fov : kAlignerDefaultFov;
        const auto start = std::chrono::steady_clock::now();
        if (image_based) {
            // Wraps the pixels without copying them; the const_cast is there because cv::Mat takes
            // a non-const pointer. No step is given, so rows must follow each other without
            // padding.
            cv::Mat pixels(image.height, image.width, image.format == 4 ? CV_8UC4 : CV_8UC3,
                           const_cast<uint8_t*>(image.data));
            cv::Mat bgra;
            if (image.format == 4) {
                // Shares the caller's pixels, whereas the BGR branch converts into a buffer of its
                // own.
                bgra = pixels;
            } else {
                cv::cvtColor(pixels, bgra, cv::COLOR_BGR2BGRA);
            }
            ret = FaceLibraries().face3d_deep_fit(face3d_handle_, points, bgra, used_fov, trace_id, *record,
                                                  mesh_type);
        } else {
            ret = FaceLibraries().face3d_mesh_fit(face3d_handle_, points, static_cast<int>(feature->image_width),
                                                  static_cast<int>(feature->image_height), used_fov, trace_id,
                                                  *record, level, mesh_type, {}, false);
        }
        FaceLibraries().face3d_express_detect(face3d_handle_, kiss, BlendshapeExpressionKiss);
        AppendPerformance(kFace3DKey, AlignerElapsedMs(start));
    }
    if (ret != 0) {
        VQ_LOGE("[face] vq 3dmm failed = %i\n", ret);
        return ret;
    }

    const float p = record->pose[0];
    const float y = record->pose[1];
    const float r = record->pose[2];
    // The pose is in degrees and the feature takes all three angles negated: a fitted pose of 10,
    // 20, 30 is stored as -10, -20, -30.
    feature->pitch = -p;
    feature->yaw = -y;
    feature->roll = -r;
    if (build_perspective) {
        // A new object for each fit, so anyone still holding the previous perspective keeps its
        // values unchanged.
        auto perspective = std::make_shared<VQAIFaceFeaturePerspective>();
        static_assert(sizeof(perspective->points) == sizeof(record->subset_points), "1000 xyz points");
        std::memcpy(perspective->points, record->subset_points, sizeof(perspective->points));
        perspective->pitch = -p;
        perspective->yaw = -y;
        perspective->roll = -r;
        std::memcpy(perspective->matrix, record->model_matrix, sizeof(perspective->matrix));
        feature->perspective = std::move(perspective);
    } else {
        // Dropped so that a perspective from an earlier fit does not stay beside the new pose.
        feature->perspective.reset();
    }
    if (feature->face3d) {
        VQAIFace3DResult& out = *feature->face3d;
        out.kiss = kiss;
        out.trace_id = feature->trace_id;
        out.weight_count = kVQAIFace3DWeightCount;
        std::memcpy(out.weights, record->expression_weights, sizeof(out.weights));
        out.blendshape_count = kVQAIFace3DBlendshapeCount;
        std::memcpy(out.blendshape_weights, record->blendshape_weights, sizeof(out.blendshape_weights));
        // This field takes the record's pose_matrix; the record's model_matrix goes into the
        // perspective above.
        std::memcpy(out.model_matrix, record->pose_matrix, sizeof(out.model_matrix));
        static_assert(sizeof(out.vertices) == sizeof(record->mesh), "2459 xyz vertices");
        std::memcpy(out.vertices, record->mesh, sizeof(out.vertices));
        out.vertex_count = kVQAIFace3DVertexCount;
        // In radians, and the pitch keeps the fitted sign here, unlike the feature's pitch; yaw
        // and roll are negated in both. A pose of 10, 20, 30 gives about 0.175, -0.349, -0.524.
        out.euler[0] = p * kAlignerDegToRad;
        out.euler[1] = -y * kAlignerDegToRad;
        out.euler[2] = -r * kAlignerDegToRad;
        out.pose_values[0] = record->pose[3];
        out.pose_values[1] = record->pose[4];
        out.scale_x = 1.0f;
        out.scale_y = 1.0f;
    }
    const float angles[3] = {-p * kAlignerDegToRad, -y * kAlignerDegToRad, -r * kAlignerDegToRad};
    VQAICorrectEulerToRollBackCoords(angles, feature->rollback_euler, true);
    feature->euler[0] = feature->pitch;
    feature->euler[1] = feature->yaw;
    feature->euler[2] = feature->roll;
    return 0;
}

void FaceAlignmenter::UpdateFaceShape(const jx_face_shape_t* shape, FaceDetectorFeature* feature) {
    // Caching comes before the contour test, so a shape without contour points replaces the cache
    // without being published. The address test spares a self-copy when Track republishes the
    // cache.
    if (shape != nullptr && shape != &cached_shape_) cached_shape_ = *shape;
    if (shape == nullptr || feature == nullptr || shape->counts[4] == 0) return;
    feature->UpdateFaceShape(shape, half_pixel_shift);
    updateHighVisPtRatioWithResult(feature, cached_shape_);
}

void FaceAlignmenter::updateHighVisPtRatioWithResult(FaceDetectorFeature* feature, jx_face_shape_t shape) {
    if (feature == nullptr) return;
    // Visibility slots by part: eyebrows from 0 and 16, eyes from 32 and 56, mouth from 102. The
    // clamps match the room of each part (16, 24 and 72), so a larger count cannot read into the
    // next part, and a negative one becomes 0.
    const int eyes = std::min(std::max(shape.counts[0], 0), 24);
    const int brows = std::min(std::max(shape.counts[1], 0), 16);
    const int mouth = std::min(std::max(shape.counts[3], 0), 72);
    const float th = kAlignerVisibleThreshold;
    const int win = kAlignerVisibleWindow;
    feature->visible_ratio[0] = updateHighVisPtRatioWithPartData(shape.visibility + 32, eyes, th, &eye1_history_, win);
    feature->visible_ratio[1] = updateHighVisPtRatioWithPartData(shape.visibility + 56, eyes, th, &eye2_history_, win);
    feature->visible_ratio[2] = updateHighVisPtRatioWithPartData(shape.visibility + 0, brows, th, &brow1_history_, win);
    feature->visible_ratio[3] =
        updateHighVisPtRatioWithPartData(shape.visibility + 16, brows, th, &brow2_history_, win);
    feature->visible_ratio[4] =
        updateHighVisPtRatioWithPartData(shape.visibility + 102, mouth, th, &mouth_history_, win);
}

float FaceAlignmenter::updateHighVisPtRatioWithPartData(const float* visibility, int count, float threshold,
                                                        std::vector<float>* history, int window) {
    if (visibility == nullptr || history == nullptr || count < 1) return 0.0f;
    int above = 0;
    // Strictly above: a value equal to the threshold does not count.
    for (int i = 0; i < count; ++i) above += visibility[i] > threshold ? 1 : 0;
    const float ratio = static_cast<float>(above) / static_cast<float>(count);
    float sum = ratio;
    for (float v : *history) sum += v;
    // Counted before the oldest entry is dropped, so the average covers the whole history plus the
    // new ratio. With 3 of 4 points visible and a history of {0.25}, the result is (0.75 + 0.25) /
    // 2 = 0.5.
    const float n = static_cast<float>(history->size() + 1);
    if (static_cast<int>(history->size()) > window) history->erase(history->begin());
    // The raw ratio is stored, not the average, so smoothing does not feed back into itself. With
    // window 5 the history settles at 6 entries.
    history->push_back(ratio);
    return sum / n;
}

jx_face_alignment_handle_t* VQCreateFaceAlignmentHandle(const std::string& config_dir, const std::string& config_name) {
    LogKeyPoint(0, "[face] start creating face alignment handle, config dir = %s, config name = %s\n",
                config_dir.c_str(), config_name.c_str());
    jx_face_alignment_handle_t* handle = nullptr;
    const int ret = FaceLibraries().align_create(&handle, config_dir.c_str(), config_name.c_str());
    if (ret != 0) {
        LogKeyPoint(-2, "[face] New Alignment Fail %s %s %i\n", config_dir.c_str(), config_name.c_str(), ret);
        return nullptr;
    }
    LogKeyPoint(0, "[face] finish creating face alignment handle successfully\n");
    return handle;
}

void* VQCreateFace3dHandle(const std::string& bundle_path) {
    LogKeyPoint(0, "[face] start creating face3d handle, bundle path = %s\n", bundle_path.c_str());
    void* handle = nullptr;
    const int ret = FaceLibraries().face3d_create(bundle_path.c_str(), handle);
    // A zero code with a null handle also counts as failure. The caller keeps ownership of a
    // returned handle, since FaceAlignmenter only borrows it.
    if (ret != 0 || handle == nullptr) {
        LogKeyPoint(-2, "[face] failed to create face3d handle %s, ret = %i\n", bundle_path.c_str(), ret);
        return nullptr;
    }
    LogKeyPoint(0, "[face] finish creating face3d handle successfully\n");
    return handle;
}

// Greedy matching on a faces-by-rects table: each round takes the highest remaining score, places
// that face and strikes out its row and column. If faces A and B cover one rect by 0.9 and 0.6, A
// takes slot 0 and B is appended at index 1. Without rects the list comes back unchanged.
std::vector<std::shared_ptr<FaceAlignmenter>> VQSortListByRectIOU(
    const std::vector<std::shared_ptr<FaceAlignmenter>>& faces, const std::vector<jx_rect_t>& rects) {
    if (rects.empty()) return faces;
    std::vector<std::shared_ptr<FaceAlignmenter>> result(rects.size());
    if (faces.empty()) return result;
    const size_t rows = faces.size();
    const size_t cols = rects.size();
    std::vector<float> score(rows * cols, 0.0f);
    for (size_t i = 0; i < rows; ++i) {
        if (!faces[i]) continue;
        for (size_t j = 0; j < cols; ++j) score[i * cols + j] = AlignerCoverRatio(faces[i]->face_rect, rects[j]);
    }
    std::vector<bool> used(rows, false);
    for (size_t round = 0; round < cols; ++round) {
        float best = 0.0f;
        size_t bi = rows;
        size_t bj = cols;
        for (size_t i = 0; i < rows; ++i) {
            for (size_t j = 0; j < cols; ++j) {
                // Starting from 0 with a strict comparison means that pairs without overlap and
                // struck-out cells at -1 are not chosen. On a tie the lowest face index wins, then
                // the lowest rect index.
                if (score[i * cols + j] > best) {
                    best = score[i * cols + j];
                    bi = i;
                    bj = j;
                }
            }
        }
        if (bi == rows) break;
        if (!used[bi]) result[bj] = faces[bi];
        used[bi] = true;
        for (size_t j = 0; j < cols; ++j) score[bi * cols + j] = -1.0f;
        for (size_t i = 0; i < rows; ++i) score[i * cols + bj] = -1.0f;
    }
    for (size_t i = 0; i < rows; ++i) {
        // Null entries of the input are never placed, so they end up here as well.
        if (!used[i]) result.push_back(faces[i]);
    }
    return result;
}

int CleanupAllInsetFeatures(std::vector<std::shared_ptr<FaceAlignmenter>>* faces,
                            std::vector<std::shared_ptr<FaceDetectorFeature>>* features, float threshold) {
    if (faces == nullptr) return 0;
    if (faces->size() < 2) return static_cast<int>(faces->size());
    // Earlier faces win, so list order decides which of two overlapping faces stays. If the later
    // face overlaps 60 x 100 of an earlier 100 x 100 one, the ratio is 0.6 and a threshold of 0.5
    // drops it.
    for (size_t a = 0; a < faces->size(); ++a) {
        size_t b = a + 1;
        while (b < faces->size()) {
            const auto& fa = (*faces)[a];
            const auto& fb = (*faces)[b];
            const float ratio = (fa && fb) ? AlignerCoverRatio(fa->face_rect, fb->face_rect) : 0.0f;
            if (ratio >= threshold) {
                // b is not advanced after an erase, because the next face has moved into its
                // index. Features are erased at the same index, so the two lists must be parallel
                // on entry.
                faces->erase(faces->begin() + static_cast<std::ptrdiff_t>(b));
                if (features != nullptr && b < features->size()) {
                    features->erase(features->begin() + static_cast<std::ptrdiff_t>(b));
                }
            } else {
                ++b;
            }
        }
    }
    return static_cast<int>(faces->size());
}

}  // namespace vqailib
