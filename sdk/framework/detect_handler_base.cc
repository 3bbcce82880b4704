/*
 * Runs a frame through a chain of network units and gathers the surviving items in the caller's
 * record. Set-up creates the units first and then copies the input shape of one of them. Forward
 * takes the whole item list through detection once, then sends each item separately through
 * tracking, key points and classification, passing over stages without a unit. cached_result_
 * links the frames: it can supply the items of a later frame that does not ask for detection.
 */
#include "sdk/framework/detect_handler_base.h"

#include <algorithm>
#include <iterator>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>

#include "sdk/framework/classify_mat.h"
#include "sdk/framework/detect_mat.h"
#include "sdk/framework/keypoint_mat.h"
#include "sdk/framework/track_mat.h"

namespace vqailib {

namespace {

// Expansion ratio of the key-point unit's crop.
constexpr float kKeypointExpandRatio = 0.1f;
// Key-point stage: the points do not match the configured count.
constexpr int kKeypointCountMismatch = -303;
// Forward without a result record.
constexpr int kNullResult = -101;

bool HasBit(VQDetectCommonForwardOption option, VQDetectCommonForwardOption bit) {
    return (option & bit) != 0;
}

}  // namespace

DetectHandlerBase::DetectHandlerBase() = default;

DetectHandlerBase::~DetectHandlerBase() {
    // Virtual calls in a destructor reach this class's own clean-up.
    CleanupModelData();
}

int DetectHandlerBase::SetupWithModelConfig(const DetectHandlerConfig& config) {
    const int code = SetupWithModelConfigInternal(config);
    if (code == 0) {
        CustomParamsWhenModelHadBeenLoaded(config);
    }
    return code;
}

int DetectHandlerBase::SetupWithModelConfigInternal(const DetectHandlerConfig& config) {
    bool created = false;
    int code = 0;
    // Creates the stage's unit when its model is given and it does not exist
    // yet; stores it before Init so that a failure's clean-up deletes it.
    auto setup = [&](auto& unit, const std::string& proto, const std::string& model, auto make) {
        // Once a stage has failed, the later calls do nothing, so code keeps the first failure. A
        // unit that already exists is kept, which lets a later call add a missing stage.
        if (code != 0 || model.empty() || unit) {
            return;
        }
        unit = make();
        created = true;
        code = unit->Init(proto, model, config.device, "");
    };
    setup(detect_unit_, config.detect_proto, config.detect_model, [] { return std::make_unique<DetectMat>(); });
    // track_ratio_ is read when the unit is made, so a derived handler has to change it before
    // set-up.
    setup(track_unit_, config.track_proto, config.track_model,
          [this] { return std::make_unique<TrackMat>(track_ratio_); });
    setup(keypoint_unit_, config.keypoint_proto, config.keypoint_model,
          [&] { return std::make_unique<KeypointMat>(config.keypoint_count, kKeypointExpandRatio); });
    // The label count doubles as the class count, so scores beyond the labels are ignored; with no
    // labels it is 0, which the unit takes as all scores.
    setup(classify_unit_, config.classify_proto, config.classify_model,
          [&] { return std::make_unique<ClassifyMat>(config.labels.size(), config.labels); });
    if (code != 0) {
        CleanupModelData();
        return code;
    }
    if (!created) {
        CleanupModelData();
        return -1;
    }
    return 0;
}

int DetectHandlerBase::CustomParamsWhenModelHadBeenLoaded(const DetectHandlerConfig& config) {
    keep_last_result_ = config.keep_last_result;
    keypoint_count_ = config.keypoint_count;
    // The two pointers have different types; the casts give the conditional one common base to
    // read the shape from.
    const DetectBase* shape_unit = detect_unit_ ? static_cast<const DetectBase*>(detect_unit_.get())
                                                : static_cast<const DetectBase*>(classify_unit_.get());
    if (shape_unit != nullptr) {
        std::copy(std::begin(shape_unit->input_shape_), std::end(shape_unit->input_shape_), net_input_size_.begin());
    }
    return 0;
}

bool DetectHandlerBase::ModelHadBeenLoaded() const {
    // The width is filled in by CustomParamsWhenModelHadBeenLoaded, so on a new handler units made
    // by SetupWithModelConfigInternal alone do not count yet.
    return (detect_unit_ || keypoint_unit_ || classify_unit_) && net_input_size_[3] > 0;
}

int DetectHandlerBase::Forward(const cv::Mat& frame, VQDetectCommonResultStruct* result,
                               VQDetectCommonForwardOption option) {
    if (result == nullptr) {
        return kNullResult;
    }
    // This has to happen before the bit tests, which would all fail on 0.
    if (option == 0) {
        option = kDetectCommonForwardAll;
    }
    std::vector<VQDetectCommonItemParams> working = result->items;
    // Without a detect unit the cache is not consulted either, and the caller's items go on as
    // they are. With one, detections join the starting items: two given and one found make three.
    int status = detect_unit_ ? ForwardDetect(frame, &working, option) : 0;
    result->image_width = static_cast<float>(frame.cols);
    result->image_height = static_cast<float>(frame.rows);
    // The list is emptied before the status test so that a failed detection cannot leave the
    // starting items looking like results.
    result->items.clear();
    if (status != 0) {
        return status;
    }
    for (const VQDetectCommonItemParams& source : working) {
        VQDetectCommonItemParams item = source;
        // The item may come from the caller or the cache with an earlier frame's results, so it is
        // reset before the stages write to it.
        DetectCommonItemResetToDefaultParamsWithoutFrame(&item);
        if (HasBit(option, kDetectCommonForwardTrack) && track_unit_) {
            status = ForwardTrack(frame, &item);
            if (status != 0) {
                continue;
            }
        }
        if (HasBit(option, kDetectCommonForwardKeypoint) && keypoint_unit_) {
            // Unlike a track failure, a failure here keeps the item, and a classify stage that
            // runs next replaces the status.
            status = ForwardKeypoint(frame, &item);
        }
        if (HasBit(option, kDetectCommonForwardClassify) && classify_unit_) {
            status = ForwardClassify(frame, &item);
        }
        result->items.push_back(std::move(item));
    }
    // The whole result is stored, even an empty one. A failed detection has returned earlier, so
    // the older cache survives it.
    if (keep_last_result_) {
        cached_result_ = *result;
    }
    return status;
}

int DetectHandlerBase::ForwardDetect(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items,
                                     VQDetectCommonForwardOption option) {
    // An empty cache falls through to detection, so a caller that stopped requesting it gets new
    // items once the old ones are lost.
    if (!HasBit(option, kDetectCommonForwardDetect) && keep_last_result_ && !cached_result_.items.empty()) {
        *items = cached_result_.items;
        return 0;
    }
    return detect_unit_ ? detect_unit_->Forward(frame, items, 0) : 0;
}

int DetectHandlerBase::ForwardTrack(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    return track_unit_ ? track_unit_->Forward(frame, item) : 0;
}

int DetectHandlerBase::ForwardKeypoint(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (!keypoint_unit_) {
        return 0;
    }
    const int code = keypoint_unit_->Forward(frame, item);
    if (code != 0) {
        item->pointsCount = 0;
        return code;
    }
    const size_t count = item->point_x.size();
    // With keypoint_count_ = 5, five x and five y values pass, while four y values are a mismatch.
    // Below 1 the expected number is the one found, so only the two lengths have to agree.
    const size_t expected = keypoint_count_ >= 1 ? static_cast<size_t>(keypoint_count_) : count;
    if (item->point_y.size() == count && count == expected) {
        item->pointsCount = static_cast<int32_t>(expected);
        return 0;
    }
    // Only the count is zeroed; the point lists keep what the unit wrote, so readers have to go by
    // pointsCount.
    item->pointsCount = 0;
    return kKeypointCountMismatch;
}

int DetectHandlerBase::ForwardClassify(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (!classify_unit_) {
        return 0;
    }
    const int code = classify_unit_->Forward(frame, item);
    // The index is not reset here, so after a failure it holds whatever the unit left in it.
    if (code != 0) {
        item->classifyName.clear();
        item->classifyConfidence = 0.0f;
    }
    return code;
}

void DetectHandlerBase::CleanupModelData() {
    CleanupCachedResultData();
    detect_unit_.reset();
    track_unit_.reset();
    keypoint_unit_.reset();
    classify_unit_.reset();
}

void DetectHandlerBase::CleanupCachedResultData() {
    // Clearing the items is enough to disable the cache, because ForwardDetect tests nothing else
    // in it.
    cached_result_.items.clear();
}

}  // namespace vqailib
