/*
 * Runs the face SDK on one frame and wraps each face it reports in a result object. An image is
 * first converted to a BGR matrix, then takes the same path as a matrix passed in directly. Every
 * step checks for a missing SDK, and failures return nullopt with an error value.
 */
#include "sdk/api/vqai_face_detector.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/foundation/ns_error.h"
#include "sdk/api/convert_image_to_cv_mat.h"
#include "sdk/api/vqai_face_detect_result.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/jxkrn_face_sdk.h"

namespace {

const char* const kFaceErrorDomainSetup = "VQNullParamsOrSetupFailed";
const char* const kFaceErrorDomainForward = "VQDetectorForwardFailed";

// A null error pointer is allowed. Successful calls leave *error as it was, so callers must judge
// by the returned optional, not by an old error.
void SetFaceError(std::shared_ptr<NSError>* error, const char* domain, int code) {
    if (error != nullptr) *error = std::make_shared<NSError>(domain, code, nlohmann::json());
}

std::string FaceParamString(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return std::string();
    const auto found = params.find(key);
    return (found != params.end() && found->is_string()) ? found->get<std::string>() : std::string();
}

}  // namespace

VQAIFaceDetector::VQAIFaceDetector() : VQAIFaceDetector(std::make_unique<vqailib::JXKRNFaceSDK>(nullptr)) {}

// A null sdk is accepted: set-up then returns -20 and tracking fails with an error.
VQAIFaceDetector::VQAIFaceDetector(std::unique_ptr<vqailib::JXKRNFaceSDK> sdk) : _detector(std::move(sdk)) {
    if (_detector) _detector->GetSDKParam()->max_detect_interval = 1;
}

VQAIFaceDetector::~VQAIFaceDetector() = default;

int VQAIFaceDetector::setupWithParams(const nlohmann::json& params) {
    const std::string root = FaceParamString(params, "root");
    const std::string detector = FaceParamString(params, "detector");
    const std::string alignment = FaceParamString(params, "alignment");
    // Without a root there is no face root either, so the 3D bundle could
    // not be found even with both other directories given.
    if (root.empty()) return -20;
    if (!_detector) return -20;
    vqailib::SDKModelConfig config;
    config.map["root-path"] = root;
    // Empty directories are left out of the map instead of being stored as empty strings.
    if (!detector.empty()) config.map["face-detector"] = detector;
    if (!alignment.empty()) config.map["face-alignment"] = alignment;
    return _detector->SetupWithModel(config);
}

vqailib::JXFaceSDKParam* VQAIFaceDetector::getSDKSettingParams() {
    return _detector ? _detector->GetSDKParam() : nullptr;
}

VQAIFaceDetector::Results VQAIFaceDetector::trackVideoImage(const UIImage* image, std::shared_ptr<NSError>* error) {
    if (image == nullptr || !_detector) {
        SetFaceError(error, kFaceErrorDomainSetup, 1);
        return std::nullopt;
    }
    cv::Mat pixels;
    // The last argument asks for B, G, R, A order, which the conversion below expects.
    vqailib::ConvertImageToCVMat(image, &pixels, true, true);
    // cvtColor throws on an empty matrix, so one is passed on untouched and trackMat reports code
    // 2. Colours are already premultiplied, so dropping alpha leaves them blended over black:
    // white with alpha 128 becomes 128.
    if (!pixels.empty()) cv::cvtColor(pixels, pixels, cv::COLOR_BGRA2BGR);
    return trackMat(&pixels, error);
}

VQAIFaceDetector::Results VQAIFaceDetector::trackMat(const cv::Mat* mat, std::shared_ptr<NSError>* error) {
    if (!_detector || mat == nullptr || mat->data == nullptr) {
        SetFaceError(error, kFaceErrorDomainSetup, 2);
        return std::nullopt;
    }
    vqailib::FaceDetectResult result;
    // Any non-zero code is folded into error code 3; the SDK's own number is not passed on.
    if (_detector->ProcessData(*mat, &result, 0) != 0) {
        SetFaceError(error, kFaceErrorDomainForward, 3);
        return std::nullopt;
    }
    std::vector<std::shared_ptr<VQAIFaceDetectResult>> faces;
    faces.reserve(result.faces.size());
    for (const auto& feature : result.faces) {
        auto face = std::make_shared<VQAIFaceDetectResult>();
        // The result shares the SDK's record instead of copying its landmarks.
        face->updateFaceFeature(feature);
        faces.push_back(std::move(face));
    }
    return faces;
}

void VQAIFaceDetector::cleanupCacheDetectResult() {
    if (_detector) _detector->ClearCachedData();
}
