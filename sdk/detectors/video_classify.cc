/*
 * Classifies a video frame by frame and condenses the recorded frames into one summary. A frame
 * passes through face detection or supplied faces, then gender and age, then the scene detector,
 * which receives those faces; only after these steps succeed is its result recorded and its
 * thumbnail counted. The summary ranks the recorded categories and derives brightness limits from
 * the accumulated histograms. Settings, faces, results and histograms live in the object between
 * calls, so setup must come before the first frame and ClearCachedData between two videos.
 */
#include "sdk/detectors/video_classify.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <utility>

#include "sdk/detectors/algorithm_object_utils.h"
#include "sdk/detectors/detect_scene.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "sdk/detectors/vq_face_static_feature.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/image_data.h"
#include "sdk/foundation/image_data_converters.h"
#include "sdk/foundation/report_keys.h"

namespace vqailib {

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to its source file.
const std::string kForwardInputKeyVideoClassifyFeature = "classify_feature";
const std::string kVideoClassifyOutputKeyHistoMin = "histo_min";
const std::string kVideoClassifyOutputKeyHistoMax = "histo_max";
const std::string kVideoClassifyOutputKeyEnableSmooth = "enable_smooth";
const char* const kChainModelRootDirSceneKey = "scene-dir";
const char* const kChainModelRootDirFaceKey = "face-dir";
const char* const kChainModelRootDirFaceStaticFeatureKey = "feature-dir";
const char* const kChainModelRootDirGenderKey = "gender-dir";
const char* const kChainModelRootDirFaceClassifyKey = "face-classify";

namespace {

constexpr int kVideoHistogramBins = 256;
constexpr int kVideoThumbnailSide = 100;
constexpr int kVideoThumbnailPixels = kVideoThumbnailSide * kVideoThumbnailSide;
const char* const kVideoCategoryTail = "通用";

// Count of a histogram bin; 0 past the end of a histogram that is shorter.
int VideoHistogramCount(const cv::Mat& histogram, int bin) {
    // An empty matrix has a total of 0, so a histogram that was never allocated reads as all zeros
    // instead of being accessed out of range.
    return bin < static_cast<int>(histogram.total()) ? static_cast<int>(histogram.at<float>(bin)) : 0;
}

}  // namespace

VideoClassify::VideoClassify(SDKDeviceConfig* config) : AIInterface(config) {
    event_name_ = kEventVideoClassify;
    // The numbers only break ties between categories with equal frame counts, the larger one going
    // first. A category missing from this table gets 0 on lookup and so ranks behind every listed
    // one in a tie.
    priorities_ = {{"通用", 101}, {"人像加风光", 100}, {"人像加美食", 99}, {"人像加运动", 98}, {"合影", 97},
                   {"女生", 96},  {"男生", 95},        {"儿童", 94},       {"建筑", 93},       {"运动", 92},
                   {"饮品", 91},  {"甜品", 90},        {"西餐", 89},       {"菜肴", 88},       {"餐厅", 87},
                   {"静物", 86},  {"动物", 85},        {"植物", 84},       {"户外", 83},       {"室内", 82},
                   {"天空", 81},  {"夜景", 80}};
}

VideoClassify::~VideoClassify() = default;

namespace {

// The library's still-image face detector behind the video's face interface.
class StillImageFaces : public VideoFaceDetector {
public:
    // Takes sole ownership of the SDK object; arguments and return codes pass through unchanged.
    explicit StillImageFaces(std::unique_ptr<JXKRNFaceSDK> sdk) : sdk_(std::move(sdk)) {}
    int ProcessData(VQImageData* image, FaceDetectResult* faces, int mode) override {
        return sdk_->ProcessData(image, faces, mode);
    }
    int ClearCachedData() override { return sdk_->ClearCachedData(); }

private:
    std::unique_ptr<JXKRNFaceSDK> sdk_;
};

}  // namespace

// A later SetupWithModel with a face directory replaces this detector; without one it stays in
// use.
void VideoClassify::SetFaceDetector(std::shared_ptr<VideoFaceDetector> detector) {
    face_detector_ = std::move(detector);
}

// Creation runs in the order scene, faces, static features and stops at the first failure. Objects
// created before that point stay in place, and the setup cost is reported only on full success.
int VideoClassify::SetupWithModel(const SDKModelConfig& config) {
    const timeval start = WallClockStart();
    const std::string scene_dir = config.GetModelPathForKey(kChainModelRootDirSceneKey);
    if (scene_dir.empty()) {
        return -10;
    }
    scene_.reset(CreateSceneDetecter(scene_dir, "CPU"));
    if (!scene_) {
        std::fprintf(stderr, "[scene] create scene failed!");
        return -33;
    }
    const std::string face_dir = config.GetModelPathForKey(kChainModelRootDirFaceKey);
    if (!face_dir.empty()) {
        // Held locally until the check has passed, so a failed creation leaves the previous face
        // detector installed.
        std::unique_ptr<JXKRNFaceSDK> faces(CreateStillImageFaceDetecter(face_dir));
        if (!faces) {
            return -33;
        }
        face_detector_ = std::make_shared<StillImageFaces>(std::move(faces));
    }
    const std::string feature_dir = config.GetModelPathForKey(kChainModelRootDirFaceStaticFeatureKey);
    if (!feature_dir.empty()) {
        static_features_.reset(CreateFaceStaticFeature(feature_dir, "CPU"));
        if (!static_features_) {
            return -33;
        }
    }
    ReportSetupModelCost(MillisecondsSince(start));
    return 0;
}

int VideoClassify::Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                           int flags) {
    auto* image = ForwardValue<VQImageData>(inputs, kForwardInputKeyImage);
    if (!image) {
        return -22;
    }
    // The output is taken from the first map entry whatever its key, and the cast is unchecked, so
    // that entry must point to a VQVideoClassifyResult.
    auto* result = outputs.empty() ? nullptr : static_cast<VQVideoClassifyResult*>(outputs.begin()->second);
    // With neither bit set a missing output is fine: the frame is still processed and recorded for
    // a later summary.
    if ((flags & 3) != 0 && !result) {
        return -20;
    }
    const auto* feature = ForwardValue<const VideoClassifyFeature>(inputs, kForwardInputKeyVideoClassifyFeature);
    const int code = ProcessData(image, feature, result, (flags & 1) != 0);
    if (code != 0) {
        return code;
    }
    // With both bits set the summary overwrites the type and name that the frame has just written.
    return (flags & 2) != 0 ? GetResult(result) : 0;
}

int VideoClassify::ProcessData(VQImageData* image, const VideoClassifyFeature* feature, VQVideoClassifyResult* result,
                               bool write_frame) {
    const timeval start = WallClockStart();
    // Settings are merged into current_, so a call without a feature reuses them. Supplied faces
    // suppress detection, and remain in use for following calls that pass no feature.
    if (feature) {
        current_.detectFace = feature->detectFace;
        current_.fillFaceAttributes = feature->fillFaceAttributes;
        current_.histoPercent = feature->histoPercent;
        faces_supplied_ = feature->faces != nullptr;
        if (feature->faces) {
            current_.faces = feature->faces;
        }
    }
    // A null image is deliberately let through: ForwardFaceInfo rejects it with -22 before scene_
    // is dereferenced.
    if (image && !scene_) {
        return -20;
    }
    int code = ForwardFaceInfo(image, &current_);
    if (code != 0) {
        return code;
    }
    VQDetectCommonResultStruct scene_result;
    // Must follow ForwardFaceInfo, so that the scene detector sees the faces with gender and age
    // filled in. The face pointer is null when there are none.
    code = scene_->ProcessData(image, current_.faces.get(), &scene_result, 0);
    if (code != 0) {
        return code;
    }
    // Frames are independent: no face track and no feature cache carries
    // over to the next one.
    code = face_detector_ ? face_detector_->ClearCachedData() : 0;
    if (code != 0) {
        return code;
    }
    code = static_features_ ? static_features_->ClearCachedData() : 0;
    if (code != 0) {
        return code;
    }
    // Placed after every failing exit, so the summary counts successful frames only. A frame
    // without scene items is recorded too; it adds no category but still counts towards the pixel
    // total in GetResult.
    frame_results_.push_back(scene_result);
    if (write_frame && result && !scene_result.items.empty()) {
        result->typeText = scene_result.items[0].classifyType;
        result->nameText = scene_result.items[0].classifyName;
    }
    CalcHistogram(image);
    AppendPerformance(kForwardKey, MillisecondsSince(start));
    return 0;
}

// Only detectFace and fillFaceAttributes are read from feature. The faces themselves are taken
// from current_, so faces set in a feature passed directly to this method are not used.
int VideoClassify::ForwardFaceInfo(VQImageData* image, const VideoClassifyFeature* feature) {
    if (!image) {
        return -22;
    }
    if (!feature) {
        feature = &current_;
    }
    // Only the value 1 turns detection on; any other value works with the faces already held.
    if (feature->detectFace == 1 && !faces_supplied_) {
        if (!face_detector_) {
            return -30;
        }
        // A fresh object is allocated because the old one may be shared with the caller who
        // supplied it, and must not be overwritten. The orientation has to be set before the
        // detector runs.
        current_.faces = std::make_shared<FaceDetectResult>();
        current_.faces->orientation = image->orientation;
        const int code = face_detector_->ProcessData(image, current_.faces.get(), 0);
        if (code != 0) {
            return code;
        }
    }
    FaceDetectResult* faces = current_.faces.get();
    if (!faces || faces->faces.empty()) {
        return 0;
    }
    VQDetectCommonResultStruct attributes;
    // Runs even when fillFaceAttributes is 0; that setting only decides whether the results are
    // copied into the faces. A failure here fails the whole frame.
    if (static_features_) {
        const int code = static_features_->Forward({{kForwardInputKeyImage, image}, {kForwardInputKeyFaceList, faces}},
                                                   {{kForwardOutputKeyDefault, &attributes}}, 0);
        if (code != 0) {
            std::fprintf(stderr, "face static feature forward faild");
            return code;
        }
    }
    for (size_t i = 0; i < faces->faces.size(); ++i) {
        FaceDetectorFeature* face = faces->faces[i].get();
        if (!face) {
            continue;
        }
        largest_trace_id_ = std::max(largest_trace_id_, face->trace_id);
        // Attributes are matched to faces by position, hence the check against a shorter list. A
        // gender that is already known is kept, together with its age. Supplied faces are changed
        // in place, so the caller sees the new values.
        if (face->gender == -1 && feature->fillFaceAttributes != 0 && i < attributes.items.size()) {
            const int k = VQFaceStaticFeature::FindIndexOf(attributes.items[i].classifyName);
            // Swaps the two indices, 0 to 1 and 1 to 0, while a negative index is stored as it is.
            face->gender = k < 0 ? k : 1 - k;
            face->age = attributes.items[i].index;
        }
    }
    return 0;
}

int VideoClassify::CalcHistogram(VQImageData* image) {
    cv::Mat bgra;
    if (!image || VQAIImageDataToBGRAMat(*image, &bgra) != 0) {
        return 0;
    }
    cv::Mat thumbnail;
    // The fixed size gives every converted frame 10,000 counts per channel, so large frames weigh
    // no more than small ones. Nearest neighbour picks existing pixel values instead of blending
    // new ones.
    cv::resize(bgra, thumbnail, cv::Size(kVideoThumbnailSide, kVideoThumbnailSide), 0, 0, cv::INTER_NEAREST);
    for (cv::Mat& histogram : histograms_) {
        // Allocated on first use, because ClearCachedData releases the matrices; later frames add
        // to the same counts.
        if (histogram.empty()) {
            histogram = cv::Mat::zeros(kVideoHistogramBins, 1, CV_32F);
        }
    }
    for (int y = 0; y < thumbnail.rows; ++y) {
        const cv::Vec4b* row = thumbnail.ptr<cv::Vec4b>(y);
        for (int x = 0; x < thumbnail.cols; ++x) {
            // Stops before the fourth channel, leaving alpha out.
            for (int c = 0; c < 3; ++c) {
                histograms_[c].at<float>(row[x][c]) += 1.0f;
            }
        }
    }
    return 0;
}

int VideoClassify::GetResult(VQVideoClassifyResult* result) {
    if (frame_results_.empty()) {
        std::fprintf(stderr, "no data processed yet, do nothing.\n");
        return -20;
    }
    if (!result) {
        return -20;
    }
    SummaryLabel(result, frame_results_);
    // Computed in 64 bits and capped below, since the threshold takes an int. For example, 50
    // frames give 500,000 pixels per channel.
    const long long total = static_cast<long long>(kVideoThumbnailPixels) * frame_results_.size();
    // The start values are the opposite ends, so the first channel replaces them. The result is
    // the widest range over the three channels; with nothing trimmed it becomes -1 and 256.
    int histo_min = 255;
    int histo_max = 0;
    for (const cv::Mat& histogram : histograms_) {
        int low = 0;
        int high = 0;
        CalcHistoThreshold(histogram, current_.histoPercent, static_cast<int>(std::min<long long>(total, INT32_MAX)),
                           &low, &high);
        histo_min = std::min(histo_min, low);
        histo_max = std::max(histo_max, high);
    }
    result->extraParams[kVideoClassifyOutputKeyHistoMin] = std::to_string(histo_min);
    result->extraParams[kVideoClassifyOutputKeyHistoMax] = std::to_string(histo_max);
    // True once a face with a positive trace id has been seen since the last clear.
    result->extraParams[kVideoClassifyOutputKeyEnableSmooth] = largest_trace_id_ > 0 ? "true" : "false";
    return 0;
}

int VideoClassify::SummaryLabel(VQVideoClassifyResult* result, const std::vector<VQDetectCommonResultStruct>& frames) {
    std::vector<std::pair<std::string, int>> counts;  // first-seen order
    std::set<std::string> names;
    for (const VQDetectCommonResultStruct& frame : frames) {
        if (frame.items.empty()) {
            continue;
        }
        // Only the first item of a frame votes, so each frame adds at most one count and one name.
        const VQDetectCommonItemParams& item = frame.items[0];
        auto found = std::find_if(counts.begin(), counts.end(),
                                  [&item](const std::pair<std::string, int>& c) { return c.first == item.classifyType; });
        if (found == counts.end()) {
            counts.emplace_back(item.classifyType, 1);
        } else {
            found->second += 1;
        }
        names.insert(item.classifyName);
    }
    // The stable sort keeps first-seen order when count and priority are both equal. For frames
    // 建筑, 天空, 天空 the text becomes "天空,建筑,通用"; with one frame each, 建筑 would lead by 93 to 81.
    std::stable_sort(counts.begin(), counts.end(),
                     [this](const std::pair<std::string, int>& a, const std::pair<std::string, int>& b) {
                         if (a.second != b.second) {
                             return a.second > b.second;
                         }
                         return priorities_[a.first] > priorities_[b.first];
                     });
    std::string types;
    for (const auto& c : counts) {
        types += c.first + ",";
    }
    result->typeText = types + kVideoCategoryTail;
    std::string joined;
    for (const std::string& name : names) {
        joined += name + ", ";
    }
    // Cuts the separator left after the last name; the size check covers the case of no names,
    // where the subtraction would wrap around.
    result->nameText = joined.size() >= 2 ? joined.substr(0, joined.size() - 2) : joined;
    return 0;
}

int VideoClassify::CalcHistoThreshold(const cv::Mat& histogram, float percent, int total, int* low, int* high) {
    // With this argument order a NaN percentage also becomes 0, so nothing is trimmed.
    const float clamped = std::min(100.0f, std::max(0.0f, percent));
    // One frame at 0.1 percent gives 10000 x 0.1 / 100 = 10 pixels to trim at each end.
    const int trim = static_cast<int>(static_cast<float>(total) * clamped / 100.0f);
    *low = -1;
    *high = kVideoHistogramBins;
    if (trim <= 0) {
        return 0;
    }
    // With 10 to trim and counts 4, 3, 5 in bins 0 to 2, the remainder goes 6, 3, -2 and low is 2.
    // If the counts never reach the trim, low ends at 255 and high at 0.
    int remaining = trim;
    for (int bin = 0; bin < kVideoHistogramBins; ++bin) {
        *low = bin;
        remaining -= VideoHistogramCount(histogram, bin);
        if (remaining <= 0) {
            break;
        }
    }
    remaining = trim;
    for (int bin = kVideoHistogramBins - 1; bin >= 0; --bin) {
        *high = bin;
        remaining -= VideoHistogramCount(histogram, bin);
        if (remaining <= 0) {
            break;
        }
    }
    return 0;
}

// The face detector is left out because its interface has no such call. Codes returned by the
// other two are not passed on.
int VideoClassify::CleanupModelData() {
    if (scene_) {
        scene_->CleanupModelData();
    }
    if (static_features_) {
        static_features_->CleanupModelData();
    }
    return 0;
}

int VideoClassify::ClearCachedData() {
    if (scene_) {
        scene_->ClearCachedData();
    }
    if (face_detector_) {
        face_detector_->ClearCachedData();
    }
    if (static_features_) {
        static_features_->ClearCachedData();
    }
    // Frame results and histograms must go together, because GetResult derives the pixel total
    // from the number of results.
    frame_results_.clear();
    for (cv::Mat& histogram : histograms_) {
        histogram.release();
    }
    // histoPercent is not reset and carries over to the next video until a feature changes it.
    // Resetting the faces gives up only this object's share; a caller's copy lives on.
    current_.detectFace = 1;
    current_.fillFaceAttributes = 1;
    current_.faces.reset();
    largest_trace_id_ = 0;
    return 0;
}

}  // namespace vqailib
