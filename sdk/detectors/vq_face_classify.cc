/*
 * Turns a frame and 256 landmarks into an aligned crop and hands it to the recognition unit, which
 * matches the face, enrols it or returns its raw feature. Forward picks a ProcessData form from
 * the inputs present; the forms share PrepareFrame for checks and BGRA conversion and meet in the
 * ProcessInternal that takes points, where the option is acted on. SetupWithModel has to succeed
 * first, because it creates and loads recognizer_. Timing is recorded for successful calls alone.
 */
#include "sdk/detectors/vq_face_classify.h"

#include <opencv2/core.hpp>

#include "sdk/detectors/algorithm_object_utils.h"
#include "sdk/detectors/aligned_face_crop.h"
#include "sdk/detectors/detect_classify_provider.h"
#include "sdk/detectors/face_recognize_mat.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data_converters.h"
#include "sdk/foundation/report_keys.h"
#include "sdk/foundation/sdk_log.h"
#include "sdk/framework/krn_device_config.h"

namespace vqailib {

namespace {

constexpr int kOptionEnrol = -1;
constexpr int kOptionRawFeature = 2;
const char* const kForwardInputKeyFaceFeature = "face_feature";

}  // namespace

VQFaceClassify::VQFaceClassify(SDKDeviceConfig* config) : AIInterface(config) {
    forward_input_types_[kForwardInputKeyFace] = kForwardValueTypeFeature;
    forward_output_types_[kForwardOutputKeyDefault] = kForwardValueTypeCommonItemParams;
    event_name_ = kEventFaceClassify;
}

VQFaceClassify::~VQFaceClassify() = default;

const std::vector<std::string>& VQFaceClassify::ClassifyNamesDefault() {
    // The position in this list is the index found in an item, so the order must stay as it is.
    // The list is built on the first call and the returned reference stays valid afterwards.
    static const std::vector<std::string> names = {"non_sensitive_person", "sensitive_person"};
    return names;
}

int VQFaceClassify::SetupWithModel(const SDKModelConfig& config) {
    const timeval start = WallClockStart();
    const std::string& device = device_config_.device_name;
    if (CheckConfigDeviceIsCPUArchs(device, true)) {
        // A repeated set-up on a CPU-class device replaces the unit, so faces enrolled in the
        // earlier one are gone.
        recognizer_ = std::make_shared<FaceRecognizeMat>();
    } else {
        VQ_LOGI("[ERROR] %s not implemented!\n", device.c_str());
    }
    if (!recognizer_) {
        return -30;
    }
    std::map<std::string, std::string> ini;
    ParseConfigFileToMap(config.GetConfigIniPath("config.ini"), &ini);
    const std::string root = config.GetRootPath(true);
    const std::string proto = config.GetPathForKey("classify_proto_file", root, ini, "classify.corvproto");
    const std::string model = config.GetPathForKey("classify_model_file", root, ini, "classify.corvmodel");
    // Init has no parameter for this path, so it must be set beforehand.
    recognizer_->SetBaseFeaturesPath(config.GetPathForKey("base_features", root, ini, "base_feature.txt"));
    const int code = recognizer_->Init(proto, model, device, "");
    if (code != 0) {
        return code;
    }
    ReportSetupModelCost(MillisecondsSince(start));
    return 0;
}

int VQFaceClassify::Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                            int option) {
    VQImageData* image = ForwardValue<VQImageData>(inputs, kForwardInputKeyImage);
    // Landmarks win over a face list, and a list over a single face. The values are untyped
    // pointers, so the object under "output" has to match the input used: an item for points or
    // one face, a result struct for a list.
    const auto* points = ForwardValue<const float[2]>(inputs, kForwardInputKeyFaceFeature);
    if (points) {
        return ProcessData(image, nullptr, ForwardValue<VQDetectCommonItemParams>(outputs, kForwardOutputKeyDefault),
                           points, option);
    }
    const auto* faces = ForwardValue<const DetectFeatureProtocol>(inputs, kForwardInputKeyFaceList);
    if (faces) {
        return ProcessData(image, faces, ForwardValue<VQDetectCommonResultStruct>(outputs, kForwardOutputKeyDefault),
                           option);
    }
    // With none of the three inputs, face is null here and ProcessInternal answers -20, once the
    // frame checks have passed.
    return ProcessData(image, ForwardValue<const DetectFeatureProtocol>(inputs, kForwardInputKeyFace),
                       ForwardValue<VQDetectCommonItemParams>(outputs, kForwardOutputKeyDefault), nullptr, option);
}

int VQFaceClassify::PrepareFrame(VQImageData* image, bool have_arguments, cv::Mat* bgra) {
    // have_arguments carries the null checks that differ between the callers, so bad arguments are
    // reported before a missing unit and before the cost of the conversion.
    if (!image || !have_arguments) {
        return -20;
    }
    if (!recognizer_) {
        return -30;
    }
    if (VQAIImageDataToBGRAMat(*image, bgra) != 0) {
        // Reported for the ProcessData call that asked.
        SdkLogLine(stderr, "ProcessData", "", __LINE__, "[faceclassify] input image format type not support!\n");
        return -21;
    }
    return 0;
}

int VQFaceClassify::ProcessData(VQImageData* image, const DetectFeatureProtocol* face, VQDetectCommonItemParams* item,
                                const float (*points)[2], int option) {
    const timeval start = WallClockStart();
    cv::Mat bgra;
    const int ready = PrepareFrame(image, item != nullptr, &bgra);
    if (ready != 0) {
        return ready;
    }
    const int code = points ? ProcessInternal(bgra, points, item, option)
                            : ProcessInternal(bgra, image, face, item, option);
    if (code != 0) {
        return code;
    }
    AppendPerformance(kForwardKey, MillisecondsSince(start));
    return 0;
}

int VQFaceClassify::ProcessData(VQImageData* image, const DetectFeatureProtocol* face, VQDetectCommonItemParams* item,
                                int option) {
    return ProcessData(image, face, item, nullptr, option);
}

int VQFaceClassify::ProcessData(VQImageData* image, const DetectFeatureProtocol* faces,
                                VQDetectCommonResultStruct* result, int option) {
    const timeval start = WallClockStart();
    cv::Mat bgra;
    // The frame is converted once here and shared by the whole list.
    const int ready = PrepareFrame(image, faces && result, &bgra);
    if (ready != 0) {
        return ready;
    }
    const size_t count = faces->GetFeatureCount();
    // An empty list empties items and still returns 0 with a timing entry. The resize comes before
    // the first face is run, so after a failure items has the full length.
    result->items.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const DetectFeatureProtocol* face = faces->GetFeatureAtIndex(static_cast<int>(i));
        if (!face) {
            return -20;
        }
        const int code = ProcessInternal(bgra, image, face, &result->items[i], option);
        if (code != 0) {
            return code;
        }
    }
    AppendPerformance(kForwardKey, MillisecondsSince(start));
    return 0;
}

int VQFaceClassify::ProcessData(VQImageData* image, const DetectFeatureProtocol* face,
                                DetectClassifyProvider* provider, int option) {
    VQDetectCommonItemParams item;
    const int code = ProcessData(image, face, &item, nullptr, option);
    // A null provider still gets the work done, for example an enrolment. On failure *provider
    // keeps its old contents.
    if (code == 0 && provider) {
        provider->index = item.index;
        provider->confidence = item.classifyConfidence;
        provider->classifyName = item.classifyName;
        provider->classifyType = item.classifyType;
    }
    return code;
}

int VQFaceClassify::ProcessInternal(const cv::Mat& bgra, VQImageData* image, const DetectFeatureProtocol* face,
                                    VQDetectCommonItemParams* item, int option) {
    float points[kAlignedFacePointCount][2];
    if (!face || AssembleFacePoints(image, face, points) != 0) {
        return -20;
    }
    return ProcessInternal(bgra, points, item, option);
}

int VQFaceClassify::ProcessInternal(const cv::Mat& bgra, const float (*points)[2], VQDetectCommonItemParams* item,
                                    int option) {
    // This form is public and can be entered without PrepareFrame, so it repeats the unit check.
    if (!recognizer_) {
        return -30;
    }
    if (!points || !item) {
        return -20;
    }
    cv::Mat crop;
    const int usable = WarpAlignedFaceCrop(recognizer_.get(), bgra, points, &crop);
    if (usable != 0) {
        return usable;
    }
    // The unit's Forward receives no option: a raw feature is requested through pointsCount, set
    // to the network's channel count. Other options leave pointsCount as the caller passed it.
    if (option == kOptionRawFeature) {
        // The dims are queried while the count is still -1 and then reused. The first output in
        // name order is taken and its second dimension is the channel count: {1, 512, 1, 1} gives
        // 512. Fewer than four dimensions end in -32 and leave -1, so the next call tries again.
        if (feature_channel_count_ == -1) {
            const std::map<std::string, std::vector<int>> outputs = recognizer_->GetAllOutputDimsInner();
            if (outputs.empty() || outputs.begin()->second.size() < 4) {
                VQ_LOGE("Network error, output dims error!\n");
                return -32;
            }
            feature_channel_count_ = outputs.begin()->second[1];
        }
        item->pointsCount = feature_channel_count_;
    }
    if (option == kOptionEnrol) {
        return recognizer_->SetFeature(crop, item);
    }
    const int code = recognizer_->Forward(crop, item);
    const std::vector<std::string>& names = ClassifyNamesDefault();
    // The range test keeps the lookup inside the two names: index 1 gives "sensitive_person",
    // while 5 or -1 gives an empty name. This runs even when code reports a failure, so callers
    // must check the code before using the name.
    item->classifyName = item->index == 0 || item->index == 1 ? names[static_cast<size_t>(item->index)] : "";
    return code;
}

int VQFaceClassify::AssembleFacePoints(VQImageData* image, const DetectFeatureProtocol* face, float (*points)[2]) {
    return AssembleAlignedFacePoints(image, face, points);
}

float VQFaceClassify::GetDiffOfFeatures(const std::vector<float>& a, const std::vector<float>& b) {
    return FaceRecognizeMat::Distance(a, b);
}

std::map<std::string, std::vector<int>> VQFaceClassify::GetAllOutputDims() {
    return recognizer_ ? recognizer_->GetAllOutputDimsInner() : std::map<std::string, std::vector<int>>();
}

int VQFaceClassify::CleanupModelData() {
    // Later ProcessData calls with valid arguments return -30 until another set-up.
    recognizer_.reset();
    return 0;
}

}  // namespace vqailib
