/*
 * Labels faces from aligned crops and steadies the answers for tracked faces through a cache.
 * Forward converts the frame, then runs given landmarks directly or sends a face list to
 * ForwardFaceList, which looks up each trace id, runs ProcessInternal for faces not yet promoted
 * and adds the result to that id's history. Promotion takes place inside the lookup, so it shows
 * one frame after the third agreeing result. The histories store positions in kFeatureNames, which
 * ties cache_ to the current label list. SetupWithModel must come first, since it creates unit_.
 */
#include "sdk/detectors/vq_face_static_feature.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>

#include "sdk/detectors/algorithm_object_utils.h"
#include "sdk/detectors/aligned_face_crop.h"
#include "sdk/detectors/face_static_feature.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/detect_common_item_history.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data_converters.h"
#include "sdk/foundation/image_data_coords.h"
#include "sdk/foundation/memory_stats.h"
#include "sdk/foundation/report_keys.h"

namespace vqailib {

namespace {

const char* const kStaticFeatureKeyFacePoints = "face_feature";
const char* const kStaticFeatureHigh = "High";
constexpr int kStaticFeatureWindow = 3;
constexpr float kStaticFeaturePromoteConfidence = 0.98f;
// More labels than any two-way model could use; bounds what config.ini can
// make set-up allocate.
constexpr long kStaticFeatureMaxLabels = 1024;

// The label count of config.ini read with atoi's rules (leading blanks, a
// sign, digits; other text 0); false when it lies outside 0..1024.
bool ParseStaticFeatureLabelCount(const std::string& text, long* count) {
    // strtol reports overflow through errno but leaves it alone on success, so an old value has to
    // be cleared first. "3x" reads as 3, and "2000" is refused.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < 0 || value > kStaticFeatureMaxLabels) {
        return false;
    }
    *count = value;
    return true;
}

}  // namespace

std::vector<std::string> VQFaceStaticFeature::kFeatureNames = {"Male", "Female"};

VQFaceStaticFeature::VQFaceStaticFeature(SDKDeviceConfig* config) : AIInterface(config) {
    forward_input_types_[kForwardInputKeyFaceList] = kForwardValueTypeFeatures;
    forward_output_types_[kForwardOutputKeyDefault] = kForwardValueTypeCommonResultStruct;
    event_name_ = kEventFaceStaticFeature;
}

VQFaceStaticFeature::~VQFaceStaticFeature() { CleanupModelData(); }

int VQFaceStaticFeature::SetupWithModel(const SDKModelConfig& config) {
    std::map<std::string, std::string> ini;
    ParseConfigFileToMap(config.GetConfigIniPath("config.ini"), &ini);
    const timeval start = WallClockStart();
    const std::string count_text = SafeGetStringValueFromMap(ini, "face_static_feature_num");
    if (count_text.empty()) {
        std::fprintf(stdout, "[feature] face static feature  num not set! Use default Male Female\n");
    } else {
        long count = 0;
        // The count is checked before the list is cleared, so a bad value leaves the current
        // labels in place. A count of 2 reads the names under "0" and "1".
        if (!ParseStaticFeatureLabelCount(count_text, &count)) {
            std::fprintf(stderr, "[feature] face static feature num invalid: %s\n", count_text.c_str());
            return -22;
        }
        kFeatureNames.clear();
        std::string listed = "Features are: ";
        for (long i = 0; i < count; ++i) {
            kFeatureNames.push_back(SafeGetStringValueFromMap(ini, std::to_string(i)));
            listed += kFeatureNames.back() + "  ";
        }
        std::fprintf(stdout, "[feature] Define %zu face static feature in config.ini!\n", kFeatureNames.size());
        std::fprintf(stdout, "[feature] %s\n", listed.c_str());
    }
    // The unit is built once the labels are final, because it receives their number and names.
    unit_ = std::make_shared<FaceStaticFeature>(kFeatureNames.size(), kFeatureNames);
    const std::string root = config.GetRootPath(true);
    const std::string proto = config.GetPathForKey("proto_file", root, ini, "score.krnp.kzt");
    const std::string model = config.GetPathForKey("model_file", root, ini, "score.krnp");
    memory::GetFreeMBytes(50);
    const int code = unit_->Init(proto, model, device_config_.device_name, "");
    if (code != 0) {
        return code;
    }
    ReportSetupModelCost(MillisecondsSince(start));
    return 0;
}

int VQFaceStaticFeature::Forward(const std::map<std::string, void*>& inputs,
                                 const std::map<std::string, void*>& outputs, int flags) {
    VQImageData* image = ForwardValue<VQImageData>(inputs, kForwardInputKeyImage);
    const auto* faces = ForwardValue<const DetectFeatureProtocol>(inputs, kForwardInputKeyFaceList);
    const auto* points = ForwardValue<const float[2]>(inputs, kStaticFeatureKeyFacePoints);
    auto* output = ForwardValue<VQDetectCommonResultStruct>(outputs, kForwardOutputKeyDefault);
    if (!image || !output || (!points && !faces)) {
        return -20;
    }
    cv::Mat bgra;
    if (VQAIImageDataToBGRAMat(*image, &bgra) != 0) {
        std::fprintf(stderr, "[feature] input image format type not support!\n");
        return -21;
    }
    // Landmarks take precedence over a face list. They come without a trace id, so there is
    // nothing to cache them under.
    if (points) {
        output->items.resize(1);
        return ProcessInternal(bgra, points, &output->items[0], 0);
    }
    return ForwardFaceList(image, bgra, faces, output);
}

int VQFaceStaticFeature::ForwardFaceList(VQImageData* image, const cv::Mat& bgra, const DetectFeatureProtocol* faces,
                                         VQDetectCommonResultStruct* output) {
    const size_t count = faces->GetFeatureCount();
    output->items.resize(count);
    int smallest = -1;
    for (size_t i = 0; i < count; ++i) {
        const DetectFeatureProtocol* face = faces->GetFeatureAtIndex(static_cast<int>(i));
        if (!face) {
            return -20;
        }
        const int trace_id = face->GetTraceId();
        // The first face sets the start value, so the -1 above remains only for an empty list. Ids
        // 7, 5 and 9 leave 5.
        smallest = i == 0 || trace_id < smallest ? trace_id : smallest;
        VQDetectCommonItemParams& item = output->items[i];
        VQDetectCommonItemParams* cached = nullptr;
        // The lookup may promote the record, so the test below has to follow it.
        GetResultFromCache(trace_id, &cached);
        if (cached && IsHighPrecisionGender(cached)) {
            item = *cached;
            continue;
        }
        float points[kAlignedFacePointCount][2];
        int code = AssembleAlignedFacePoints(image, face, points);
        if (code == 0) {
            code = ProcessInternal(bgra, points, &item, 0);
        }
        if (code != 0) {
            return code;
        }
        // This adds to an existing record's history without replacing or moving the record, so
        // cached remains valid. For a new id cached is null and the fresh result stands; a copy of
        // it is what the cache repeats on later frames.
        AddResultToCache(trace_id, item);
        if (cached) {
            // Until promotion a face keeps answering with its first result.
            item = *cached;
        }
    }
    // Reached when no face failed; an early return leaves old records for a later frame. An empty
    // list passes -1, which keeps the records with ids of -1 and above.
    DeleteResidueResult(smallest);
    return 0;
}

int VQFaceStaticFeature::ProcessInternal(const cv::Mat& bgra, const float (*points)[2],
                                         VQDetectCommonItemParams* item, int option) {
    const timeval start = WallClockStart();
    if (!unit_) {
        std::fprintf(stderr, "[feature] face static feature Classify model init failed\n");
        return -32;
    }
    cv::Mat crop;
    int code = WarpAlignedFaceCrop(unit_.get(), bgra, points, &crop);
    if (code == 0) {
        code = unit_->Forward(crop, item);
    }
    if (code == 0) {
        AppendPerformance(kForwardKey, MillisecondsSince(start));
    }
    return code;
}

void VQFaceStaticFeature::GetResultFromCache(int trace_id, VQDetectCommonItemParams** out) {
    *out = nullptr;
    const auto found = cache_.find(trace_id);
    if (found == cache_.end()) {
        return;
    }
    VQDetectCommonItemParams& record = found->second;
    *out = &record;
    // The record is returned in any case; the checks from here on decide only whether it is
    // promoted. With a window of three, a history of one or two results ends here.
    const VQDetectCommonItemParamsHistory* history = record.history.get();
    if (!history || history->classify_queue.size() < static_cast<size_t>(history->window_length) ||
        history->classify_queue.empty()) {
        return;
    }
    const VQClassifyCache& newest = history->classify_queue.front();
    // A label no longer in the list (another set-up rewrote it) never
    // promotes: there is no name to give.
    if (newest.index < 0 || static_cast<size_t>(newest.index) >= kFeatureNames.size()) {
        return;
    }
    // Written as a negated >=, the test also refuses a NaN confidence. Label 1 three times at
    // 0.99, 0.995 and 0.985 passes; a single 0.97 or a different label blocks promotion until it
    // has left the window.
    for (const VQClassifyCache& entry : history->classify_queue) {
        if (!(entry.confidence >= kStaticFeaturePromoteConfidence) || entry.index != newest.index) {
            return;
        }
    }
    // The two index fields differ: the record's holds the age, the entry's the label position.
    // Ages 30, 31 and 33 average 31.33 and are cut to 31.
    record.index = static_cast<int32_t>(AvgAge(history->classify_queue));
    record.classifyName = kFeatureNames[static_cast<size_t>(newest.index)];
    record.classifyConfidence = newest.confidence;
    record.classifyType = kStaticFeatureHigh;
}

void VQFaceStaticFeature::AddResultToCache(int trace_id, const VQDetectCommonItemParams& item) {
    auto found = cache_.find(trace_id);
    if (found == cache_.end()) {
        // The record keeps this first item; later calls add to the history and leave its other
        // fields alone. It gets a history of its own, separate from any that item carries.
        found = cache_.emplace(trace_id, item).first;
        found->second.history = std::make_shared<VQDetectCommonItemParamsHistory>();
        found->second.history->window_length = kStaticFeatureWindow;
    }
    VQDetectCommonItemParamsHistory& history = *found->second.history;
    // The newest entry goes in front, which is the order GetResultFromCache relies on. A name
    // missing from the list is stored as -1 and blocks promotion while it is in the window.
    history.classify_queue.push_front(
        VQClassifyCache{FindIndexOf(item.classifyName), item.classifyConfidence, {static_cast<float>(item.index)}});
    if (history.classify_queue.size() > static_cast<size_t>(history.window_length)) {
        history.classify_queue.pop_back();
    }
}

void VQFaceStaticFeature::DeleteResidueResult(int trace_id) {
    // The map is sorted by id, so this range holds the keys below trace_id. A vanished face with a
    // higher id survives: with 4, 6 and 9 cached and faces 4 and 9 present, 6 stays.
    cache_.erase(cache_.begin(), cache_.lower_bound(trace_id));
}

int VQFaceStaticFeature::DeleteResultFromCache(int trace_id) { return cache_.erase(trace_id) ? 1 : 0; }

int VQFaceStaticFeature::ClearCachedData() {
    cache_.clear();
    return 0;
}

int VQFaceStaticFeature::CleanupModelData() {
    // Promoted faces can still be answered from cache_ afterwards; a face that reaches
    // ProcessInternal gets -32.
    unit_.reset();
    return 0;
}

std::map<std::string, std::vector<int>> VQFaceStaticFeature::GetAllOutputDims() {
    return unit_ ? unit_->GetAllOutputDimsInner() : std::map<std::string, std::vector<int>>();
}

int VQFaceStaticFeature::AssembleFacePoints(VQImageData* image, const DetectFeatureProtocol* faces,
                                            float (*points)[2]) {
    return AssembleAlignedFacePoints(image, faces ? faces->GetFeatureAtIndex(0) : nullptr, points);
}

void VQFaceStaticFeature::ComputeFaceParams(VQImageData* image, const DetectFeatureProtocol* faces,
                                            VQDetectCommonItemParams* item) {
    if (!faces || faces->GetFeatureCount() == 0 || !item) {
        return;
    }
    const VQAIRect4f box = faces->GetFrame(0);
    // The box is grown in the coordinates of the image it was found in, before the mapping to
    // image. x 100, y 50, w 200, h 100 becomes 80, 40, 240, 120: the sizes grow by a fifth to
    // cover a tenth on both sides.
    VQAIRect4f grown{static_cast<float>(box.x - 0.1 * box.w), static_cast<float>(box.y - 0.1 * box.h),
                     static_cast<float>(1.2 * box.w), static_cast<float>(1.2 * box.h)};
    RotateRectToNewImageDataCoords(&grown, faces->GetImageSize(0), image);
    item->frame.x = grown.x;
    item->frame.y = grown.y;
    item->frame.w = grown.w;
    item->frame.h = grown.h;
}

bool VQFaceStaticFeature::IsHighPrecisionGender(const VQDetectCommonItemParams* item) {
    return item && item->classifyType == kStaticFeatureHigh;
}

int VQFaceStaticFeature::FindIndexOf(const std::string& name) {
    // The first match wins, so labels with the same text share one position.
    for (size_t i = 0; i < kFeatureNames.size(); ++i) {
        if (kFeatureNames[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

float AvgAge(const std::deque<VQClassifyCache>& queue) {
    if (queue.empty()) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (const VQClassifyCache& entry : queue) {
        // An entry without values adds 0 but still counts in the divisor: 30 and an empty entry
        // give 15.
        sum += entry.values.empty() ? 0.0f : entry.values[0];
    }
    return sum / static_cast<float>(queue.size());
}

VQFaceStaticFeature* CreateFaceStaticFeature(const std::string& root_dir, const std::string& device) {
    return CreateSetUpAlgorithmObject<VQFaceStaticFeature>(root_dir, device, "[feature]");
}

}  // namespace vqailib
