/*
 * Connects the general algorithm interface to the hand chain. SetupWithModel resolves model paths
 * into a handler record; Forward unpacks the input and output maps, converts the image to BGRA and
 * passes it to ProcessData, which runs the handler and turns the coordinates to match the result's
 * orientation. The handler is created only in the constructor, so after CleanupModelData the
 * object can't be set up again. Set-up has to come before the first frame, and tracked hands
 * persist between frames until the cached data is cleared.
 */
#include "sdk/detectors/hand_detecter.h"

#include <opencv2/core/mat.hpp>

#include "sdk/detectors/hand_detect_handler.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/device_orientation.h"
#include "sdk/foundation/image_data.h"
#include "sdk/foundation/image_data_converters.h"
#include "sdk/foundation/memory_stats.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

// Free memory below which set-up logs a warning, in MiB.
constexpr unsigned long long kHandSetupMemoryMiB = 50;

}  // namespace

HandDetecter::HandDetecter(SDKDeviceConfig* config)
    : AIInterface(config), handler_(std::make_shared<HandDetectHandler>()) {
    forward_output_types_[kForwardOutputKeyDefault] = kForwardValueTypeCommonResultStruct;
}

HandDetecter::~HandDetecter() = default;

const std::vector<std::string>& HandDetecter::GestureLabels() {
    // The order is part of the contract: names are looked up by class index, with THREE at 14 and
    // FOUR at 15, and the handler passes the list's size to the classifier. Removing an entry
    // would shift all names after it.
    static const std::vector<std::string> labels = {"HEART", "PAPER", "SCISSOR", "FIST", "ONE",    "LOVE",
                                                    "LIKE",  "OK",    "ROCK",    "SIX",  "EIGHT",  "LIFT",
                                                    "OTHERS", "",     "THREE",   "FOUR"};
    return labels;
}

DetectHandlerConfig HandDetecter::BuildHandlerConfig(const SDKModelConfig& config) const {
    const std::string root = config.GetRootPath(true);
    // A missing file leaves the map empty: every key takes its default.
    std::map<std::string, std::string> ini;
    ParseConfigFileToMap(config.GetConfigIniPath("config.ini"), &ini);
    // Captures root and ini by reference, so it must not outlive this method.
    auto path = [&](const char* key, const char* default_name) {
        return config.GetPathForKey(key, root, ini, default_name);
    };
    DetectHandlerConfig handler_config;
    handler_config.device = device_config_.device_name;
    handler_config.predetect_proto = path("predetect_proto_file", "");
    handler_config.predetect_model = path("predetect_model_file", "");
    handler_config.detect_proto = path("detect_proto_file", "detect.corvproto.kzt");
    handler_config.detect_model = path("detect_model_file", "detect.corvmodel");
    handler_config.track_proto = path("tracking_proto_file", "track.corvproto.kzt");
    handler_config.track_model = path("tracking_model_file", "track.corvmodel");
    handler_config.keypoint_proto = path("keypoints_proto_file", "keypoint.corvproto.kzt");
    handler_config.keypoint_model = path("keypoints_model_file", "keypoint.corvmodel");
    handler_config.classify_proto = path("classify_proto_file", "classify.corvproto.kzt");
    handler_config.classify_model = path("classify_model_file", "classify.corvmodel");
    handler_config.labels = GestureLabels();
    handler_config.keypoint_count = 0;
    // Lets the handler's ForwardDetect return the cached hands when the detect bit is off.
    handler_config.keep_last_result = true;
    return handler_config;
}

int HandDetecter::SetupWithModel(const SDKModelConfig& config) {
    if (!handler_) {
        return -20;
    }
    const DetectHandlerConfig handler_config = BuildHandlerConfig(config);
    // Called for its log line alone; the result is dropped, and low memory doesn't stop the
    // set-up.
    memory::GetFreeMBytes(kHandSetupMemoryMiB);
    return handler_->SetupWithModelConfig(handler_config);
}

int HandDetecter::Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                          int option) {
    // Only the first entry in key order is read and its key isn't checked: with inputs "a" and
    // "b", "a" is the image.
    if (inputs.empty() || outputs.empty() || inputs.begin()->second == nullptr) {
        return -20;
    }
    const auto found = outputs.find(kForwardOutputKeyDefault);
    if (found == outputs.end() || found->second == nullptr) {
        VQ_LOGE("[hand] result must not null\n");
        return -20;
    }
    auto* result = static_cast<VQDetectCommonResultStruct*>(found->second);
    const auto* image = static_cast<const VQImageData*>(inputs.begin()->second);
    // Stored before the conversion, so the result carries the orientation even when -21 is
    // returned. ProcessData reads it from here.
    result->orientation = image->orientation;
    cv::Mat bgra;
    if (VQAIImageDataToBGRAMat(*image, &bgra) != 0) {
        VQ_LOGE("[hand] input image format type not support!\n");
        return -21;
    }
    return ProcessData(bgra, result, option);
}

// A direct caller must set result->orientation first, since it decides whether and how the items
// are turned.
int HandDetecter::ProcessData(const cv::Mat& bgra, VQDetectCommonResultStruct* result, int option) {
    if (result == nullptr) {
        VQ_LOGE("[hand] result must not null\n");
        return -20;
    }
    if (!handler_) {
        return -20;
    }
    // The units read four bytes per pixel.
    if (bgra.type() != CV_8UC4) {
        VQ_LOGE("[hand] input image format type not support!\n");
        return -21;
    }
    // The code is held back rather than returned at once, because items may need turning even when
    // it isn't 0.
    const int code = handler_->Forward(bgra, result, option);
    // The networks saw the frame as delivered: only coordinates turn, also
    // for hands kept when a later stage failed.
    if (!result->items.empty() && result->orientation != VQ_ORIENTATION_UP) {
        DetectCommonResultApplyRotation(result, ComputeReverseOrientation(result->orientation));
    }
    return code;
}

void HandDetecter::CleanupCachedResultData() {
    // The handler is null after CleanupModelData, and clearing then does nothing.
    if (handler_) {
        handler_->CleanupCachedResultData();
    }
}

int HandDetecter::ClearCachedData() {
    CleanupCachedResultData();
    return 0;
}

int HandDetecter::CleanupModelData() {
    if (handler_) {
        // Deleting the units explicitly frees them even if another owner still shares the handler.
        // A second call finds no handler and returns 0 too.
        handler_->CleanupModelData();
        handler_.reset();
    }
    return 0;
}

}  // namespace vqailib
