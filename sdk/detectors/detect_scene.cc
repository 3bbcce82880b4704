/*
 * Labels a photo with a scene, letting faces overrule the scene network. SetupWithModel has to
 * create and load the unit before ProcessData can work. ProcessData converts the image, asks
 * ProcessFeature for a face category and returns at once if there is one; else the network names
 * the scene and the type follows from that label's group. The face statistics outlive a declined
 * ProcessFeature, because a count of exactly one face still changes the type.
 */
#include "sdk/detectors/detect_scene.h"

#include <cstdio>

#include <opencv2/core.hpp>

#include "sdk/detectors/algorithm_object_utils.h"
#include "sdk/detectors/detect_classify_provider.h"
#include "sdk/detectors/scene_labels.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/detect_base_params.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data_converters.h"
#include "sdk/foundation/report_keys.h"
#include "sdk/framework/classify_mat.h"
#include "sdk/framework/krn_device_config.h"

namespace vqailib {

namespace {

// Ratios are shares of the image area and must be exceeded: in a 1000 x 1000 image a face counts
// above 5000 square pixels and is large above 70000.
constexpr double kSceneCountedFaceRatio = 0.005;
constexpr double kSceneLargeFaceRatio = 0.07;
// Two counted faces, each above 0.005, already sum to more than this, so the limit takes effect
// only if the two values are changed apart.
constexpr double kSceneGroupPhotoAreaSum = 0.01;

// Face area over image area; 0 for a null face or a non-positive extent.
float SceneFaceAreaRatio(const DetectFeatureProtocol* face, int index) {
    if (!face) {
        return 0.0f;
    }
    const VQAIRect4f box = face->GetFrame(index);
    const VQAIPoint2f size = face->GetImageSize(index);
    // Rejecting empty sizes here keeps the division below from dividing by zero, and a ratio of 0
    // passes none of the limits.
    if (box.w <= 0.0f || box.h <= 0.0f || size.x <= 0.0f || size.y <= 0.0f) {
        return 0.0f;
    }
    return box.w * box.h / (size.x * size.y);
}

// Category of one large face from its age, then its gender.
const char* SceneFaceCategory(int age, int gender) {
    // Age 5 still gives the child label and 6 goes on to the gender; a negative age also falls
    // through.
    if (age >= 0 && age <= 5) {
        return "儿童";
    }
    if (gender < 0) {
        return "人像";
    }
    // Every non-negative gender other than 1 ends up in the second label.
    return gender == 1 ? "男生" : "女生";
}

// The combined type of a frame with exactly one counted face.
std::string ScenePortraitType(const std::string& group) {
    // Drinks and dishes are folded into one food group first, so "饮品" gives "人像加美食"; a group that
    // is neither food nor sport gives "人像加风光".
    const std::string g = group == "饮品" || group == "菜肴" ? "美食" : group;
    return std::string("人像加") + (g == "运动" || g == "美食" ? g : "风光");
}

// The scene classifier with the scene network's per-channel conversion
// (B, G, R, A of the BGRA frame).
class SceneClassifyMat : public ClassifyMat {
public:
    SceneClassifyMat() : ClassifyMat(SceneLabelsDefault().size(), SceneLabelsDefault()) {
        input_convert_param_.scale = {0.017429193f, 0.017507004f, 0.017124753f, 1.0f};
        input_convert_param_.bias = {-1.7729257f, -2.0357144f, -2.1179039f, 0.0f};
    }
};

}  // namespace

DetectScene::DetectScene(SDKDeviceConfig* config) : AIInterface(config) {
    forward_input_types_[kForwardInputKeyFaceList] = kForwardValueTypeFaceList;
    forward_output_types_[kForwardOutputKeyDefault] = kForwardValueTypeCommonResultStruct;
    event_name_ = kEventDetectScene;
}

// A virtual call in a destructor binds to this class's own version, so an override in a derived
// class would not run here.
DetectScene::~DetectScene() { CleanupModelData(); }

const std::vector<std::string>& DetectScene::ClassifyNamesDefault() { return SceneLabelsDefault(); }

int DetectScene::SetupWithModel(const SDKModelConfig& config) {
    const timeval start = WallClockStart();
    const std::string& device = device_config_.device_name;
    // On a fresh object any other device leaves the unit null, which ends in -30 below.
    if (CheckConfigDeviceIsCPUArchs(device, true)) {
        unit_ = std::make_shared<SceneClassifyMat>();
    }
    if (!unit_) {
        std::fprintf(stderr, "[ERROR] %s not implemented!\n", device.c_str());
        return -30;
    }
    std::map<std::string, std::string> ini;
    ParseConfigFileToMap(config.GetConfigIniPath("config.ini"), &ini);
    const std::string root = config.GetRootPath(true);
    const std::string proto = config.GetPathForKey("classify_proto_file", root, ini, "");
    const std::string model = config.GetPathForKey("classify_model_file", root, ini, "");
    const int code = unit_->Init(proto, model, device, "");
    if (code != 0) {
        return code;
    }
    ReportSetupModelCost(MillisecondsSince(start));
    return 0;
}

int DetectScene::Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                         int flags) {
    return ProcessData(ForwardValue<VQImageData>(inputs, kForwardInputKeyImage),
                       ForwardValue<const DetectFeatureProtocol>(inputs, kForwardInputKeyFaceList),
                       ForwardValue<VQDetectCommonResultStruct>(outputs, kForwardOutputKeyDefault), 0);
}

int DetectScene::ProcessData(VQImageData* image, const DetectFeatureProtocol* faces,
                             VQDetectCommonResultStruct* result, int option) {
    const timeval start = WallClockStart();
    if (!image || !result) {
        return -20;
    }
    if (!unit_) {
        return -30;
    }
    cv::Mat bgra;
    // The conversion comes before the face rules, so an unreadable image gives -21 even when the
    // faces alone could have decided.
    if (VQAIImageDataToBGRAMat(*image, &bgra) != 0) {
        std::fprintf(stderr, "[scene] input image format type not support!\n");
        return -21;
    }
    result->items.resize(1);
    VQDetectCommonItemParams& item = result->items[0];
    item.frame.w = static_cast<float>(image->width);
    item.frame.h = static_cast<float>(image->height);
    DetectSceneInternalParams stats;
    // A non-zero code is no error at this point: -20 (no faces) and -22 (undecided) both hand the
    // frame to the network. With -20 for lack of faces the statistics are still zero, with -22
    // they are filled.
    if (ProcessFeature(image, faces, &item, &stats) == 0) {
        AppendPerformance(kForwardKey, MillisecondsSince(start));
        return 0;
    }
    const int code = unit_->Forward(bgra, &item);
    if (code != 0) {
        return code;
    }
    const std::string& group = SceneGroupOf(item.classifyName);
    // One face at ratio 0.03 is counted but not large, so ProcessFeature declined and the type
    // becomes a portrait mix, while classifyName keeps the network's scene label.
    item.classifyType = stats.counted_faces == 1 ? ScenePortraitType(group) : group;
    AppendPerformance(kForwardKey, MillisecondsSince(start));
    return 0;
}

int DetectScene::ProcessData(VQImageData* image, const DetectFeatureProtocol* faces,
                             DetectClassifyProvider* provider, int option) {
    VQDetectCommonResultStruct result;
    const int code = ProcessData(image, faces, &result, option);
    // On failure *provider keeps what it held before.
    if (code == 0 && provider && !result.items.empty()) {
        const VQDetectCommonItemParams& item = result.items[0];
        provider->index = item.index;
        provider->confidence = item.classifyConfidence;
        provider->classifyName = item.classifyName;
        provider->classifyType = item.classifyType;
    }
    return code;
}

// One pass over the faces fills stats and remembers the largest face; the rules are then tried in
// order, group before single face. The item is written only once a category is certain, so a
// refusal leaves it as it was for the classifier.
int DetectScene::ProcessFeature(VQImageData* image, const DetectFeatureProtocol* faces,
                                VQDetectCommonItemParams* item, DetectSceneInternalParams* stats) {
    if (!faces || faces->GetFeatureCount() == 0 || !item || !stats) {
        return -20;
    }
    const int count = static_cast<int>(faces->GetFeatureCount());
    int largest = -1;
    float largest_ratio = 0.0f;
    for (int i = 0; i < count; ++i) {
        // An index without a feature is passed on as a null face and gets ratio 0, so it is
        // neither counted nor chosen as largest.
        const float ratio = SceneFaceAreaRatio(faces->GetFeatureAtIndex(i) ? faces : nullptr, i);
        if (ratio > kSceneCountedFaceRatio) {
            stats->counted_faces += 1;
            stats->area_sum += ratio;
        }
        if (ratio > kSceneLargeFaceRatio) {
            stats->large_faces += 1;
        }
        // The strict comparison keeps the first of several equally large faces.
        if (ratio > largest_ratio) {
            largest_ratio = ratio;
            largest = i;
        }
    }
    std::string category;
    // The group test must come first: ratios 0.10 and 0.01 give two counted faces with sum 0.11,
    // hence "合影", although one of them is large enough for a category of its own.
    if (stats->counted_faces > 1 && stats->area_sum > kSceneGroupPhotoAreaSum) {
        category = "合影";
    } else if (stats->large_faces == 0) {
        return -22;
    } else {
        // A large face always has a positive ratio, so one was chosen.
        const auto* face = dynamic_cast<const DetectBaseParams*>(faces->GetFeatureAtIndex(largest));
        category = SceneFaceCategory(face ? face->age : -1, face ? face->gender : -1);
    }
    item->classifyName = category;
    item->classifyType = category;
    // No scene class stands behind a face category.
    item->index = -1;
    return 0;
}

int DetectScene::ClearCachedData() {
    if (unit_) {
        unit_->ResetSmoothCachedValues();
    }
    return 0;
}

int DetectScene::CleanupModelData() {
    // From here on ProcessData answers -30 for valid arguments until SetupWithModel creates a new
    // unit.
    unit_.reset();
    return 0;
}

std::map<std::string, std::vector<int>> DetectScene::GetAllOutputDims() {
    return unit_ ? unit_->GetAllInputDimsInner() : std::map<std::string, std::vector<int>>();
}

DetectScene* CreateSceneDetecter(const std::string& root_dir, const std::string& device) {
    return CreateSetUpAlgorithmObject<DetectScene>(root_dir, device, "[scene]");
}

}  // namespace vqailib
