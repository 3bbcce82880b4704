/*
 * Runs the hand detector on one frame and turns its items into result objects. Set-up translates
 * the host's short keys into the model entries the detector reads. Images are drawn into a BGRA
 * matrix and then follow the matrix path, where one fixed stage mask drives the detector. Failures
 * return nullopt, with an error value if the caller asked for one.
 */
#include "sdk/api/vqai_hand_detector.h"

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>

#include "platform/foundation/ns_error.h"
#include "sdk/api/convert_image_to_cv_mat.h"
#include "sdk/api/vqai_common_detect_result_obj.h"
#include "sdk/detectors/hand_detecter.h"
#include "sdk/foundation/detect_common_result.h"

namespace {

const char* const kHandErrorDomainSetup = "VQNullParamsOrSetupFailed";
const char* const kHandErrorDomainForward = "VQDetectorForwardFailed";
// Stage bits: track, key points, classify; detection runs only while no
// hand is tracked.
constexpr int kHandTrackOption = 14;

// A null error pointer means the caller sees only nullopt. Success does not clear *error, so a
// value from an earlier frame can remain there.
void SetHandError(std::shared_ptr<NSError>* error, const char* domain, int code) {
    if (error != nullptr) {
        *error = std::make_shared<NSError>(domain, code, nlohmann::json());
    }
}

}  // namespace

VQAIHandDetector::VQAIHandDetector() : _detector(std::make_unique<vqailib::HandDetecter>(nullptr)) {}

// A null detector is accepted; the methods that use it check for it first.
VQAIHandDetector::VQAIHandDetector(std::unique_ptr<vqailib::HandDetecter> detector) : _detector(std::move(detector)) {}

VQAIHandDetector::~VQAIHandDetector() = default;

vqailib::SDKModelConfig VQAIHandDetector::ModelConfigWithParams(const nlohmann::json& params) {
    // Maps each key of the host's dictionary to the prefix of its model entries. The two differ,
    // as "track" becomes "tracking_" and "alignment" becomes "keypoints_".
    static const struct {
        const char* key;
        const char* prefix;
    } kStages[] = {{"detector", "detect_"},
                   {"track", "tracking_"},
                   {"alignment", "keypoints_"},
                   {"classify", "classify_"},
                   {"predetect", "predetect_"}};
    vqailib::SDKModelConfig config;
    if (!params.is_object()) {
        return config;
    }
    const auto root = params.find("root");
    if (root != params.end() && root->is_string()) {
        config.map[vqailib::kRootPathKey] = root->get<std::string>();
    }
    // A skipped stage has no entry in the map, which is distinct from a stage named "", whose two
    // entries exist but are empty.
    for (const auto& stage : kStages) {
        const auto found = params.find(stage.key);
        if (found == params.end() || !found->is_string()) {
            continue;
        }
        const std::string name = found->get<std::string>();
        const std::string prefix = stage.prefix;
        // With "track" set to "abc", tracking_proto_file becomes "abc.corvproto.kzt" and
        // tracking_model_file "abc.corvmodel". An empty name gets no suffix, since a bare suffix
        // would no longer read as empty.
        config.map[prefix + "proto_file"] = name.empty() ? name : name + ".corvproto.kzt";
        config.map[prefix + "model_file"] = name.empty() ? name : name + ".corvmodel";
    }
    return config;
}

int VQAIHandDetector::setupWithParams(const nlohmann::json& params) {
    if (!_detector) {
        return -20;
    }
    return _detector->SetupWithModel(ModelConfigWithParams(params));
}

VQAIHandDetector::Results VQAIHandDetector::trackVideoImage(const UIImage* image, std::shared_ptr<NSError>* error) {
    if (image == nullptr || !_detector) {
        SetHandError(error, kHandErrorDomainSetup, 1);
        return std::nullopt;
    }
    // Alpha is kept here because the detector is given four channels. An image that cannot be
    // drawn leaves this matrix empty, and trackMat then reports code 2.
    cv::Mat bgra;
    vqailib::ConvertImageToCVMat(image, &bgra, true, true);
    return trackMat(&bgra, error);
}

VQAIHandDetector::Results VQAIHandDetector::trackMat(const cv::Mat* mat, std::shared_ptr<NSError>* error) {
    if (!_detector || mat == nullptr || mat->data == nullptr) {
        SetHandError(error, kHandErrorDomainSetup, 2);
        return std::nullopt;
    }
    vqailib::VQDetectCommonResultStruct result;
    // The mask 14 is 2 + 4 + 8, so bit 1 stays clear.
    if (_detector->ProcessData(*mat, &result, kHandTrackOption) != 0) {
        SetHandError(error, kHandErrorDomainForward, 3);
        return std::nullopt;
    }
    std::vector<std::shared_ptr<VQAICommonDetectResultObj>> hands;
    hands.reserve(result.items.size());
    for (const vqailib::VQDetectCommonItemParams& item : result.items) {
        auto hand = std::make_shared<VQAICommonDetectResultObj>();
        // updateFeature does not set the image size, and without it isValid would answer false
        // even for a hand with key points.
        hand->setImage_width(result.image_width);
        hand->setImage_height(result.image_height);
        const vqailib::VQDetectCommonItemParams copy = item;
        // The object copies what it needs, so the local item may end with this pass of the loop.
        hand->updateFeature(&copy);
        hands.push_back(std::move(hand));
    }
    return hands;
}

void VQAIHandDetector::cleanupCacheDetectResult() {
    if (_detector) {
        _detector->CleanupCachedResultData();
    }
}
