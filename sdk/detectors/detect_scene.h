#ifndef SDK_DETECTORS_DETECT_SCENE_H_
#define SDK_DETECTORS_DETECT_SCENE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/foundation/ai_interface.h"
#include "sdk/foundation/reporter_base.h"

namespace cv {
class Mat;
}

namespace vqailib {

class ClassifyMat;
class DetectFeatureProtocol;
class VQDetectCommonItemParams;
class VQDetectCommonResultStruct;
class VQImageData;
struct DetectClassifyProvider;

// Face statistics of one frame (zeroed before each use).
struct DetectSceneInternalParams {
    int counted_faces = 0;  // area ratio above 0.005
    int large_faces = 0;    // area ratio above 0.07
    float area_sum = 0.0f;  // sum of the counted faces' ratios
};

// Labels a photo with one of the 246 scene labels (classifyName) and its
// group (classifyType). Faces decide first: several sizeable faces give
// "合影", one large face "儿童", "男生", "女生" or "人像" from its age and
// gender, and exactly one counted face turns the group into "人像加美食",
// "人像加运动" or "人像加风光". One caller at a time.
//
// Set-up keys (model configuration, else the root's config.ini, no default
// file name): "classify_proto_file", "classify_model_file". Only CPU-class
// devices are supported.
//
// Forward inputs: "input" (VQImageData), optional "faces"
// (DetectFeatureProtocol list); output "output" (VQDetectCommonResultStruct,
// one item).
class DetectScene : public AIInterface, public VQReporterBase {
public:
    explicit DetectScene(SDKDeviceConfig* config = nullptr);
    ~DetectScene() override;

    // Creates the scene unit (CPU-class devices) and loads its network. -30
    // with "[ERROR] %s not implemented!" when there is no unit; Init codes
    // pass through.
    int SetupWithModel(const SDKModelConfig& config) override;
    int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                int flags) override;

    // One frame into result's single item (an item already there keeps the
    // fields not written). -20 for a null image or result, -30 without a
    // unit, -21 for an unreadable image, the classifier's codes (-410 for an
    // image under 20 pixels wide or high).
    int ProcessData(VQImageData* image, const DetectFeatureProtocol* faces, VQDetectCommonResultStruct* result,
                    int option);
    // The same on a local result; on 0 the item's answer goes into *provider
    // when given.
    int ProcessData(VQImageData* image, const DetectFeatureProtocol* faces, DetectClassifyProvider* provider,
                    int option);
    // The face rules: 0 when a face category was written into the item's
    // classifyName and classifyType (index -1), -20 without faces, -22 when
    // the classifier must decide. stats must be zeroed; image is not read.
    int ProcessFeature(VQImageData* image, const DetectFeatureProtocol* faces, VQDetectCommonItemParams* item,
                       DetectSceneInternalParams* stats);

    // The unit's smoothing cache emptied; 0 (also without a unit).
    int ClearCachedData() override;
    // Releases the unit; 0.
    int CleanupModelData() override;
    // Input name to dims of the scene network; empty without a unit.
    std::map<std::string, std::vector<int>> GetAllOutputDims();
    // The 246 scene labels.
    static const std::vector<std::string>& ClassifyNamesDefault();

private:
    std::shared_ptr<ClassifyMat> unit_;
};

// A scene detector on device set up from root_dir ("root-path"), or null
// after "[scene] model setup failed %i" on standard error.
DetectScene* CreateSceneDetecter(const std::string& root_dir, const std::string& device);

}  // namespace vqailib

#endif  // SDK_DETECTORS_DETECT_SCENE_H_
