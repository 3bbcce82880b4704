#ifndef SDK_DETECTORS_VQ_FACE_STATIC_FEATURE_H_
#define SDK_DETECTORS_VQ_FACE_STATIC_FEATURE_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/foundation/ai_interface.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/reporter_base.h"

namespace cv {
class Mat;
}

namespace vqailib {

class DetectFeatureProtocol;
class FaceStaticFeature;
class VQDetectCommonResultStruct;
class VQImageData;
struct VQClassifyCache;

// Static features of faces: a two-way label (kFeatureNames, by default
// "Male"/"Female"), its confidence and an age in years (in `index`), from a
// five-point aligned crop of each face's 256 landmarks. Faces of a list are
// cached by trace id: a face answers with its first result until its last
// three results agree on one label with confidence >= 0.98; it is then
// promoted ("High" in classifyType, the newest confidence, the mean age) and
// answered from the cache without the network. One caller at a time.
//
// kFeatureNames is one list for the whole process and every set-up that
// finds "face_static_feature_num" in config.ini rewrites it: do not set up
// an object while another one runs.
//
// Set-up keys (model configuration, else the root's config.ini, else the
// default file name in the root): "proto_file" (score.krnp.kzt),
// "model_file" (score.krnp); config.ini's "face_static_feature_num" (0 to
// 1024) and "0", "1", ... name the labels.
//
// Forward inputs: "input" (VQImageData), "faces" (a DetectFeatureProtocol
// list of faces with trace id, image size and 256 points) or "face_feature"
// (a float (*)[2] of 256 points in image pixels, cache not used); output
// "output" (VQDetectCommonResultStruct, one item per face in face order).
class VQFaceStaticFeature : public AIInterface, public VQReporterBase {
public:
    static std::vector<std::string> kFeatureNames;

    explicit VQFaceStaticFeature(SDKDeviceConfig* config = nullptr);
    ~VQFaceStaticFeature() override;

    // Reads the labels, creates the unit and loads its network. -22 with
    // "[feature] face static feature num invalid: %s" for a label count
    // outside 0..1024 (labels unchanged); Init codes pass through.
    int SetupWithModel(const SDKModelConfig& config) override;
    // -20 for a null image or output or neither "faces" nor "face_feature";
    // -21 for an unreadable image; the first failing face's code (earlier
    // items stay written).
    int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                int flags) override;
    // Crop, network and timing of one face. -32 without a unit; the unit's
    // codes.
    int ProcessInternal(const cv::Mat& bgra, const float (*points)[2], VQDetectCommonItemParams* item, int option);

    // *out = the cached record of trace_id (null when none), promoted first
    // when its history is full and agrees.
    void GetResultFromCache(int trace_id, VQDetectCommonItemParams** out);
    // Caches a copy of item when trace_id is new (window 3), then adds the
    // item's label index, confidence and age to its history.
    void AddResultToCache(int trace_id, const VQDetectCommonItemParams& item);
    // Erases every record whose trace id is below trace_id.
    void DeleteResidueResult(int trace_id);
    // 1 when the record of trace_id was erased, else 0.
    int DeleteResultFromCache(int trace_id);

    // Erases every cached record; 0.
    int ClearCachedData() override;
    // Releases the unit (the cache stays); 0.
    int CleanupModelData() override;
    // Output name to dims of the network; empty without a unit.
    std::map<std::string, std::vector<int>> GetAllOutputDims();

    // The first face's 256 points in image pixels; 0, or -20 as
    // AssembleAlignedFacePoints.
    int AssembleFacePoints(VQImageData* image, const DetectFeatureProtocol* faces, float (*points)[2]);
    // The first face's box grown by a tenth on every side, in image pixels,
    // into item's frame; nothing for a null or empty list.
    void ComputeFaceParams(VQImageData* image, const DetectFeatureProtocol* faces, VQDetectCommonItemParams* item);
    // True for a promoted item.
    static bool IsHighPrecisionGender(const VQDetectCommonItemParams* item);
    // Position of name in kFeatureNames, -1 when absent.
    static int FindIndexOf(const std::string& name);

private:
    int ForwardFaceList(VQImageData* image, const cv::Mat& bgra, const DetectFeatureProtocol* faces,
                        VQDetectCommonResultStruct* output);

    std::shared_ptr<FaceStaticFeature> unit_;
    std::map<int, VQDetectCommonItemParams> cache_;
};

// Mean of the first value of every entry; 0 for an empty queue.
float AvgAge(const std::deque<VQClassifyCache>& queue);

// A static-feature object on device set up from root_dir ("root-path"), or
// null after "[feature] model setup failed %i" on standard error.
VQFaceStaticFeature* CreateFaceStaticFeature(const std::string& root_dir, const std::string& device);

}  // namespace vqailib

#endif  // SDK_DETECTORS_VQ_FACE_STATIC_FEATURE_H_
