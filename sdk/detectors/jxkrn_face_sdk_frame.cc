// Per-frame processing of the face SDK object: frame preparation, the
// detection decision, merging detected rectangles, alignment and 3D fits.

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "sdk/detectors/face_alignmenter.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/face_detector_feature.h"
#include "sdk/detectors/face_unit_pipeline.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "sdk/foundation/image_data_converters.h"
#include "sdk/foundation/mat_transform.h"
#include "sdk/foundation/sdk_log.h"
#include "sdk/foundation/task_queue.h"

namespace vqailib {

namespace {

// Limit in pixels for the longer side of a frame in ProcessData; a larger frame is shrunk before
// detection and alignment.
constexpr int kFaceSdkMaxSide = 2048;

// Host-given normalised values times a pixel size, truncated; values that
// are not finite or leave the int range give 0 or the nearest bound.
int FaceSdkTruncate(float v) {
    // Converting NaN or an out-of-range float to int is undefined. Infinities also end here and
    // give 0, not a bound.
    if (!std::isfinite(v)) return 0;
    // INT_MAX has no exact float and rounds up to 2147483648, so >= catches the first value that
    // no longer fits; the next float below, 2147483520, converts normally.
    if (v >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

int JXKRNFaceSDK::ProcessData(VQImageData* image, FaceDetectResult* result, int option) {
    if (image == nullptr || result == nullptr) return -101;
    cv::Mat bgra;
    if (VQAIImageDataToBGRAMat(*image, &bgra) != 0) {
        VQ_LOGE("[face] input image format not support!");
        return -21;
    }
    return ProcessData(bgra, result, option);
}

int JXKRNFaceSDK::ProcessData(const cv::Mat& image, FaceDetectResult* result, int option) {
    // The remaining steps assume a two-dimensional 8-bit image and bring it to four channels, the
    // BGRA layout the detector call names.
    if (result == nullptr || image.empty() || image.dims != 2 || image.depth() != CV_8U) return -22;
    cv::Mat work;
    switch (image.channels()) {
        case 1: cv::cvtColor(image, work, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(image, work, cv::COLOR_BGR2BGRA); break;
        // Shares the caller's pixels without a copy, which is why DoDetectAsyncIfNeeded has to
        // check who owns them.
        case 4: work = image; break;
        default: return -22;
    }

    // Chosen once, before the turn, so detection and alignment see the same turned frame.
    const DeviceOrientation e = GetPreferOrientation(result);
    cv::Mat turned;
    VQAIRotateMatToPreferOrientation(work, result->orientation, &turned, e);
    work = turned;

    const int longer = std::max(work.cols, work.rows);
    if (longer > kFaceSdkMaxSide) {
        VQ_LOGE("[face] 输入图太大将大幅增加内存、耗时");
        // A 4000x3000 frame becomes 2048x1536. A very thin one can truncate to 0, as 10000x2 does
        // (2 / 10000 * 2048 = 0.41), so the resize below raises each side to at least 1.
        const int w = static_cast<int>(static_cast<float>(static_cast<double>(work.cols) / longer * kFaceSdkMaxSide));
        const int h = static_cast<int>(static_cast<float>(static_cast<double>(work.rows) / longer * kFaceSdkMaxSide));
        cv::Mat resized;
        cv::resize(work, resized, cv::Size(std::max(w, 1), std::max(h, 1)), 0, 0, cv::INTER_LINEAR);
        work = resized;
    }
    // The alignment library reads packed rows only.
    if (!work.isContinuous()) work = work.clone();

    // Runs before alignment so that platform or synchronously detected rectangles are aligned in
    // this same frame; a queued detection may merge only for a later one. It must be called
    // without sdk_mutex, since the callees lock it themselves and std::mutex is not recursive.
    if (!CheckUseSysFaceFrames(result, work, e)) DoDetectWithSdkParam(work);

    // Borrows the pixels of work, which therefore has to outlive DoAlignment and the fits it
    // queues.
    const jx_image_t aligned{work.data, work.cols, work.rows, 0, 4};
    // Built for the reverse of e, with the last pixel indexes of the frame as it stands after
    // turning and shrinking.
    const VQAffineTransform t =
        ComputeFaceTransform(ComputeReverseOrientation(e), work.cols - 1.0f, work.rows - 1.0f, false);
    std::lock_guard<std::mutex> lock(sdk_mutex);
    DoAlignment(result, aligned, t);
    // Holds the orientation while faces are tracked, and lets the next frame choose afresh once
    // none is left.
    last_orientation = tracked_faces.empty() ? VQ_ORIENTATION_UNKNOWN : e;
    return 0;
}

// Prefers the orientation of the last frame while faces are tracked, because their landmarks lie
// in that turned frame. Next come the platform's faces, then the orientation given with the
// result.
DeviceOrientation JXKRNFaceSDK::GetPreferOrientation(FaceDetectResult* result) {
    if (result == nullptr) return VQ_ORIENTATION_UP;
    {
        std::lock_guard<std::mutex> lock(sdk_mutex);
        if (last_orientation != VQ_ORIENTATION_UNKNOWN && !tracked_faces.empty()) return last_orientation;
    }
    const DeviceOrientation platform = result->DetectOrientationFromSystemFace();
    if (platform != VQ_ORIENTATION_UNKNOWN) {
        VQ_LOGI("GetPreferOrientation sysFaceOri = %i", static_cast<int>(platform));
        return platform;
    }
    return result->orientation;
}

// True means the platform's faces stand in for detection, even if the merge then ignores them
// because no more faces are given than are already tracked.
bool JXKRNFaceSDK::CheckUseSysFaceFrames(const FaceDetectResult* result, const cv::Mat& frame, DeviceOrientation e) {
    if (result == nullptr || result->system_faces.empty()) return false;
    // Both bases swap the axes; the unmirrored one also flips one of them and shifts it by 1 to
    // stay within the unit square. The turn for e is likewise computed at size 1x1, as the bounds
    // are normalised.
    const VQAffineTransform base =
        result->is_mirrored ? VQAffineTransform(0, 1, 1, 0, 0, 0) : VQAffineTransform(0, 1, -1, 0, 1, 0);
    const VQAffineTransform t = base.mul(ComputeFaceTransform(e, 1.0f, 1.0f, false));
    std::vector<jx_rect_t> rects;
    rects.reserve(result->system_faces.size());
    for (const SystemFaceInfo& face : result->system_faces) {
        const VQAIRect4f r = VQAIRect4fApplyTransform(face.bounds, t);
        // Scales to pixels of the turned frame: on a 640-wide frame x = 0.25 and w = 0.5 give 160
        // and 320.
        rects.push_back(jx_rect_t{FaceSdkTruncate(r.x * frame.cols), FaceSdkTruncate(r.y * frame.rows),
                                  FaceSdkTruncate(r.w * frame.cols), FaceSdkTruncate(r.h * frame.rows)});
    }
    // Largest first, since new faces keep this order and DoAlignment stops at its face limit. The
    // 64-bit product is needed because clamped sides can each be near 2^31; equal areas keep the
    // platform's order.
    std::stable_sort(rects.begin(), rects.end(), [](const jx_rect_t& a, const jx_rect_t& b) {
        return int64_t{a.width} * a.height > int64_t{b.width} * b.height;
    });
    std::lock_guard<std::mutex> lock(sdk_mutex);
    UpdateLatestTrackInfoByDetectRects(frame, rects);
    return true;
}

void JXKRNFaceSDK::DoDetectWithSdkParam(const cv::Mat& frame) {
    // The detect thread may replace the list, so its size is read under the mutex. The lock ends
    // with this block because DoDetect takes it again. Returning here leaves first_frame and the
    // interval counters as they were.
    if (param.max_face_count > 0) {
        std::lock_guard<std::mutex> lock(sdk_mutex);
        if (tracked_faces.size() >= static_cast<size_t>(param.max_face_count)) return;
    }
    // first_frame is cleared only in this branch, so a host that turns the setting on later still
    // gets one synchronous detection.
    if (first_frame && param.sync_detect_first_frame) {
        DoDetect(frame);
        first_frame = false;
        // Counts this frame as the detecting one of the interval, so an interval above 1 does not
        // detect again on the next frame.
        ++frame_counter;
        return;
    }
    // With the adaptive interval off the check is not called, so its counters stand still and
    // every frame that gets here asks for a detection.
    if (param.adaptive_interval && !CheckFrequencyIfNeedDetect()) return;
    DoDetectAsyncIfNeeded(frame);
}

// Detects when the counter wraps, then lengthens the interval by one. Starting from interval 1
// with a maximum of 5 or more, and if nothing resets it, detections fall on frames 1, 3, 6 and 10.
bool JXKRNFaceSDK::CheckFrequencyIfNeedDetect() {
    // A host may set a maximum below 1; the interval never drops under 1.
    detect_interval = std::max(detect_interval, 1);
    const int r = frame_counter % detect_interval;
    frame_counter = r + 1;
    if (r != 0) return false;
    // A lowered maximum takes effect at the next detection: interval 15 with maximum 5 becomes 5,
    // and a maximum of 0 gives 1.
    detect_interval = detect_interval >= param.max_detect_interval ? std::max(param.max_detect_interval, 1)
                                                                  : detect_interval + 1;
    return true;
}

int JXKRNFaceSDK::DoDetectAsyncIfNeeded(const cv::Mat& frame) {
    if (param.sync_detect) {
        DoDetect(frame);
        return 0;
    }
    if (!detect_queue) return -31;
    // The task must own its pixels: the caller may free borrowed ones as
    // soon as this frame returns.
    const cv::Mat owned = frame.u != nullptr ? frame : frame.clone();
    // Only the newest frame is worth detecting; an older waiting request
    // would only pin its frame.
    detect_queue->CancelAllWaitingTasks();
    // The task captures this, so the queue has to be settled before the pipeline or the faces go,
    // as the destructor and SetupWithModel do.
    detect_queue->RunTask([this, owned] { DoDetect(owned); });
    return 0;
}

void JXKRNFaceSDK::DoDetect(const cv::Mat& frame) {
    if (stopping.load() || !pipeline) return;
    std::vector<jx_rect_t> rects;
    // Runs without the SDK mutex, so on the detect thread a slow detection does not hold up
    // alignment of newer frames. A failure leaves the tracked faces as they were.
    if (pipeline->Detect(frame, &rects, VQ_FORMAT_BGRA) != 0) return;
    std::lock_guard<std::mutex> lock(sdk_mutex);
    UpdateLatestTrackInfoByDetectRects(frame, rects);
}

void JXKRNFaceSDK::UpdateLatestTrackInfoByDetectRects(const cv::Mat& frame, const std::vector<jx_rect_t>& rects) {
    if (alignment_handle == nullptr || face3d_handle == nullptr) return;
    // Only a detection with more rectangles than tracked faces changes the list. With 2 tracked, a
    // result of 1 or 2 is ignored and 3 is merged; lost faces are removed in DoAlignment instead.
    if (rects.size() <= tracked_faces.size()) return;
    // The result is read by rectangle index: a face there continues its track, and null means a
    // new face. A tracked face returned for no rectangle leaves with the old list.
    const auto sorted = VQSortListByRectIOU(tracked_faces, rects);
    std::vector<std::shared_ptr<FaceAlignmenter>> matched;
    std::vector<std::shared_ptr<FaceAlignmenter>> fresh;
    for (size_t j = 0; j < rects.size(); ++j) {
        if (sorted[j]) {
            matched.push_back(sorted[j]);
            continue;
        }
        auto face = std::make_shared<FaceAlignmenter>(alignment_handle, face3d_handle, false);
        face->SetRefineEnable(false);
        face->face_rect = rects[j];
        // A face that fails its set-up is left out without stopping the merge.
        if (face->Setup("", "config.ini") == 0) fresh.push_back(face);
    }
    // Continuing faces go first, so new ones cannot push them past the face limit in DoAlignment.
    matched.insert(matched.end(), fresh.begin(), fresh.end());
    tracked_faces = std::move(matched);
    // The wrap is checked only here, so ids can run a little past 10000: from 9999, three new
    // faces get 10000 to 10002, and the next merge to reach this line restarts the count.
    if (trace_id_counter >= 10000) trace_id_counter = 0;
}

int JXKRNFaceSDK::NextTraceId() {
    // After the counter wraps, a long-lived face may still hold a low id;
    // two faces sharing an id would share their alignment and 3D history.
    bool taken = true;
    // Ends because the tracked faces are finite. With the counter at 0 and ids 1 and 2 still held,
    // the result is 3.
    while (taken) {
        ++trace_id_counter;
        taken = std::any_of(tracked_faces.begin(), tracked_faces.end(),
                            [this](const std::shared_ptr<FaceAlignmenter>& f) { return f->trace_id == trace_id_counter; });
    }
    return trace_id_counter;
}

void JXKRNFaceSDK::DoAlignment(FaceDetectResult* result, const jx_image_t& image, const VQAffineTransform& t) {
    if (tracked_faces.empty() || result == nullptr) return;
    float width = static_cast<float>(image.width);
    float height = static_cast<float>(image.height);
    // The records take the frame size as it is after t, to match the coordinates they are written
    // in.
    VQAISize2fApplyTransform(&width, &height, t);
    // With two or more faces the 3D fits run on the track queue while the next face is aligned. A
    // lone face is fitted inline, where a failed fit also drops it; a queued failure is only
    // logged.
    const bool queued = tracked_faces.size() >= 2 && track_queue;
    const size_t limit = static_cast<size_t>(max_tracked_faces.load());

    std::vector<std::shared_ptr<FaceAlignmenter>> kept;
    std::vector<std::shared_ptr<FaceDetectorFeature>> records;
    for (const auto& face : tracked_faces) {
        // A face gets its id at its first alignment and keeps it afterwards, so the records of one
        // face can be linked across frames.
        if (face->trace_id < 0) face->trace_id = NextTraceId();
        // Copied every frame because the host may change the parameters between frames.
        face->half_pixel_shift = param.half_pixel_shift;
        face->build_perspective = param.build_perspective;
        face->merge_mode = param.merge_mode_2 ? 2 : 1;
        auto feature = std::make_shared<FaceDetectorFeature>(face->trace_id, width, height);
        const int ret = param.align_by_detect ? face->Detect(image, feature.get(), t)
                                              : face->Track(image, feature.get(), t, param.track_fail_tolerance);
        // Skipping a face here also ends its tracking, since only the faces in kept replace
        // tracked_faces below.
        if (ret != 0) continue;
        if (param.enable_3d == 1 && Track3D(face, image, feature, queued) != 0) continue;
        kept.push_back(face);
        records.push_back(feature);
        // Faces after the limit are not aligned and are dropped from tracking too: with a limit of
        // 5 and 7 good faces, the last two go.
        if (kept.size() >= limit) break;
    }
    // Takes both lists so that face and record stay paired by index. A fit still queued for a
    // removed face holds its own shared pointers, so its objects stay alive.
    CleanupAllInsetFeatures(&kept, &records, 0.9f);
    // Any counter modulo 1 is 0, so when all faces are lost the adaptive check asks for a
    // detection on the next frame.
    if (kept.empty()) detect_interval = 1;
    // Has to come before the return: the queued fits still read the caller's image and write into
    // the records handed out below. Waiting under the SDK mutex works because the queued lambda
    // does not lock it.
    if (queued) track_queue->WaitCurrentTasksFinished();
    tracked_faces = std::move(kept);
    result->faces = std::move(records);
}

int JXKRNFaceSDK::Track3D(const std::shared_ptr<FaceAlignmenter>& face, const jx_image_t& image,
                          const std::shared_ptr<FaceDetectorFeature>& feature, bool queued) {
    // Copied to locals so that a queued fit uses this frame's settings and does not read param
    // from the track thread.
    const float fov = param.camera_fov;
    const auto level = static_cast<VQFace3DExpressionLevel>(param.expression_level);
    const int mesh_type = param.mesh_type;
    const bool deep = param.deep_fitting;
    if (queued && track_queue) {
        // The frame waits for its fits, so the image stays valid.
        track_queue->RunTask([face, feature, image, fov, level, mesh_type, deep] {
            const int ret = face->Track3D(image, feature.get(), fov, level, mesh_type, deep);
            if (ret != 0) SdkLogLine(stderr, "Track3D", "", __LINE__, "[face] track face 3d failed : %i", ret);
        });
        return 0;
    }
    return face->Track3D(image, feature.get(), fov, level, mesh_type, deep);
}

// Uses temporary faces and leaves tracked_faces alone, and runs no 3D fit. The rectangles are used
// as given, so they must be in the coordinates of the turned frame.
int JXKRNFaceSDK::TrackData(const cv::Mat& frame, const std::vector<jx_rect_t>& rects, FaceDetectResult* result) {
    if (alignment_handle == nullptr || face3d_handle == nullptr || result == nullptr) return -1;
    if (frame.empty() || frame.depth() != CV_8U || frame.channels() != 4) return -22;
    // Locks the SDK mutex itself, so it must not be held here.
    const DeviceOrientation e = GetPreferOrientation(result);
    cv::Mat work;
    VQAIRotateMatToPreferOrientation(frame, result->orientation, &work, e);
    if (!work.isContinuous()) work = work.clone();
    const jx_image_t aligned{work.data, work.cols, work.rows, 0, 4};
    const VQAffineTransform t =
        ComputeFaceTransform(ComputeReverseOrientation(e), work.cols - 1.0f, work.rows - 1.0f, false);
    std::vector<std::shared_ptr<FaceDetectorFeature>> records;
    for (size_t i = 0; i < rects.size(); ++i) {
        FaceAlignmenter face(alignment_handle, face3d_handle, false);
        // The id is the rectangle's index, which still identifies the source when failures are
        // skipped: if rectangle 0 fails, the first record carries id 1.
        face.trace_id = static_cast<int>(i);
        face.face_rect = rects[i];
        face.Setup("", "config.ini");
        face.half_pixel_shift = param.half_pixel_shift;
        face.build_perspective = param.build_perspective;
        face.merge_mode = param.merge_mode_2 ? 2 : 1;
        auto feature = std::make_shared<FaceDetectorFeature>(face.trace_id, static_cast<float>(work.cols),
                                                             static_cast<float>(work.rows));
        if (face.Detect(aligned, feature.get(), t) == 0) records.push_back(feature);
    }
    result->faces = std::move(records);
    return 0;
}

}  // namespace vqailib
