/*
 * Builds the hand units and supplies the per-frame stages that find, track and mark hands.
 * ForwardDetect reuses cached hands or runs the presence check and box detector; ForwardTrack and
 * ForwardKeypoint then refine one item each, in place. The stages share the box stabiliser and the
 * classifier's smoothing state, and a lost hand resets both so that old motion and gestures don't
 * carry over to the next one. Set-up stores each unit before its Init, and one clean-up path
 * serves failures and destruction.
 */
#include "sdk/detectors/hand_detect_handler.h"

#include <algorithm>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>

#include "sdk/detectors/gesture_detect_centernet.h"
#include "sdk/detectors/gesture_keypoints.h"
#include "sdk/detectors/gesture_pre_detect.h"
#include "sdk/detectors/vq_hand_classify.h"
#include "sdk/detectors/vq_hand_track.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/point_stablizer.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

namespace {

constexpr float kHandMinBoxConfidence = 0.5f;
constexpr int kHandGestureWindow = 4;

}  // namespace

HandDetectHandler::HandDetectHandler() {
    // Must be set before set-up, because the tracker takes the ratio when it is constructed.
    track_ratio_ = kHandTrackRatio;
}

HandDetectHandler::~HandDetectHandler() {
    // Inside the destructor this call resolves to this class's version, which runs the base's
    // clean-up too.
    CleanupModelData();
}

int HandDetectHandler::SetupWithModelConfigInternal(const DetectHandlerConfig& config) {
    // result stays -1 until some stage succeeds. Repeating a call with the same paths and no
    // pre-detection model creates nothing, so it ends at -1 and the clean-up below removes the
    // units of the first call.
    int result = config.predetect_model.empty() ? -1 : 0;
    int failure = 0;
    // Creates the stage's unit when wanted (and absent, unless `always`);
    // stores it before Init so that a failure's clean-up deletes it.
    auto setup = [&](auto& unit, const std::string& proto, const std::string& model, bool always, auto make) {
        // Once one stage has failed, the remaining setup calls do nothing, so failure holds the
        // first code.
        if (failure != 0 || model.empty() || (unit && !always)) {
            return;
        }
        unit = make();
        const int code = unit->Init(proto, model, config.device, "");
        if (code != 0) {
            failure = code;
        } else {
            result = 0;
        }
    };
    setup(predetect_unit_, config.predetect_proto, config.predetect_model, true,
          [] { return std::make_unique<GesturePreDetect>(); });
    setup(detect_unit_, config.detect_proto, config.detect_model, false,
          [] { return std::make_unique<GestureDetectCenternet>(); });
    setup(track_unit_, config.track_proto, config.track_model, false,
          [this] { return std::make_unique<VQHandTrack>(track_ratio_); });
    setup(keypoint_unit_, config.keypoint_proto, config.keypoint_model, false,
          [] { return std::make_unique<GestureKeypoints>(); });
    // The reference captures are good only because setup runs the lambda before this method
    // returns.
    setup(classify_unit_, config.classify_proto, config.classify_model, false, [&] {
        auto classify = std::make_unique<VQHandClassify>(static_cast<unsigned>(config.labels.size()), config.labels);
        classify->SetSmoothCachedFrameCount(kHandGestureWindow);
        return classify;
    });
    // An earlier stage may already have set result to 0, so the failure has to override it.
    if (failure != 0) {
        result = failure;
    }
    if (result != 0) {
        CleanupModelData();
    }
    return result;
}

int HandDetectHandler::ForwardDetect(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items,
                                     VQDetectCommonForwardOption option) {
    // With an empty cache, detection runs even though its bit is off.
    if ((option & kDetectCommonForwardDetect) == 0 && keep_last_result_ && !cached_result_.items.empty()) {
        *items = cached_result_.items;
        return 0;
    }
    if (predetect_unit_) {
        const int present = predetect_unit_->Detect(frame);
        // Leaves before the detector, so a frame without a hand doesn't count as a gesture miss
        // here.
        if (present != 0) {
            return present;
        }
    }
    if (!detect_unit_) {
        return 0;
    }
    const int code = detect_unit_->Forward(frame, items, 0);
    if (code != 0) {
        ResetClassifySmoothing();
    }
    return code;
}

int HandDetectHandler::ForwardTrack(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (item == nullptr) {
        return -101;
    }
    const int code = track_unit_ ? track_unit_->Forward(frame, item) : 0;
    if (code == 0 && item->frame.confidence >= kHandMinBoxConfidence) {
        if (point_stablizer_) {
            point_stablizer_->DoStablerFrame(item);
        }
        // A hand below 0.5 whose tracker succeeded also ends in a return of 0, further down; only
        // the item's confidence tells the two apart.
        return 0;
    }
    if (point_stablizer_) {
        point_stablizer_->Reset();
    }
    ResetClassifySmoothing();
    return code;
}

int HandDetectHandler::ForwardKeypoint(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (item == nullptr) {
        return -101;
    }
    const int code = DetectHandlerBase::ForwardKeypoint(frame, item);
    if (landmark_smooth_strength_ > 0) {
        // Runs on failure too: the code goes in as status, and the trackers then append their own
        // outputs in place of the points.
        StablizeAllPointXAndY(&item->point_x, &item->point_y, code);
    }
    if (code != 0 && point_stablizer_) {
        point_stablizer_->Reset();
    }
    return code;
}

void HandDetectHandler::StablizeAllPointXAndY(std::vector<float>* x, std::vector<float>* y, int status) {
    if (x == nullptr || y == nullptr) {
        return;
    }
    // With status 0 and 10 points, trackers 0 to 9 get and replace them, while 10 to 22 are fed
    // the default point. Every tracker runs on each call, so their delays stay in step.
    const size_t known = status == 0 ? std::min(x->size(), y->size()) : 0;
    for (size_t i = 0; i < landmark_trackers_.size(); ++i) {
        const cv::Point input = i < known ? cv::Point(TruncateToInt((*x)[i]), TruncateToInt((*y)[i])) : cv::Point();
        cv::Point output;
        landmark_trackers_[i].GegenderNewPoint(input, &output, landmark_smooth_strength_);
        if (status != 0) {
            x->push_back(static_cast<float>(output.x));
            y->push_back(static_cast<float>(output.y));
        } else if (i < known) {
            (*x)[i] = static_cast<float>(output.x);
            (*y)[i] = static_cast<float>(output.y);
        }
    }
}

void HandDetectHandler::CleanupModelData() {
    DetectHandlerBase::CleanupModelData();
    predetect_unit_.reset();
    // The stabiliser goes as well, so it has to be installed again after a clean-up, including the
    // one that follows a failed set-up.
    point_stablizer_.reset();
}

void HandDetectHandler::CleanupCachedResultData() {
    DetectHandlerBase::CleanupCachedResultData();
    // The cast gives null when there is no classifier or it is of another type, and the step is
    // then skipped.
    if (auto* classify = dynamic_cast<VQHandClassify*>(classify_unit_.get())) {
        classify->CleanupCachedData();
    }
}

void HandDetectHandler::InstallPointStablizer(std::unique_ptr<PointStablizer> stablizer) {
    point_stablizer_ = std::move(stablizer);
}

void HandDetectHandler::SetLandmarkSmoothStrength(int strength) {
    landmark_smooth_strength_ = strength;
}

void HandDetectHandler::ResetClassifySmoothing() {
    if (classify_unit_) {
        classify_unit_->ResetSmoothCachedValues();
    }
}

}  // namespace vqailib
