#ifndef SDK_DETECTORS_VQ_FACE_CLASSIFY_H_
#define SDK_DETECTORS_VQ_FACE_CLASSIFY_H_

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

class DetectFeatureProtocol;
class FaceRecognizeMat;
class VQDetectCommonItemParams;
class VQImageData;
struct DetectClassifyProvider;
class VQDetectCommonResultStruct;

// Tells for each face whether it is on the stored list of faces
// ("sensitive_person", index 1) or not ("non_sensitive_person", index 0),
// from a five-point aligned crop of its 256 landmarks run through the face
// recognition unit. The forward option chooses the work:
//   -1  enrol the face into the list when it matches nothing (label not set);
//    2  the raw feature into the item's heightMap (index and confidence
//       untouched, label from the item's existing index);
//   any other (0 usual): match, index and distance (or 1.0) and the label.
// Enrolled faces live in memory only. One caller at a time.
//
// Set-up keys (model configuration, else the root's config.ini, else the
// default file name in the root): "classify_proto_file" (classify.corvproto),
// "classify_model_file" (classify.corvmodel), "base_features"
// (base_feature.txt). Only CPU-class devices are supported.
//
// Forward inputs: "face_feature" (a float (*)[2] of 256 landmark points in
// image pixels; its length cannot be checked, the caller guarantees all 256),
// else "faces" (a DetectFeatureProtocol list, output "output" a
// VQDetectCommonResultStruct), else "face" (a DetectFeatureProtocol); the
// image under "input" (VQImageData), the item under "output"
// (VQDetectCommonItemParams).
class VQFaceClassify : public AIInterface, public VQReporterBase {
public:
    explicit VQFaceClassify(SDKDeviceConfig* config = nullptr);
    ~VQFaceClassify() override;

    // Creates the recognition unit and loads its network and base features.
    // -30 when the device is not CPU-class and no earlier set-up left a unit;
    // the unit's Init codes pass through.
    int SetupWithModel(const SDKModelConfig& config) override;
    int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                int option) override;

    // One face, from points (256 pairs in image pixels) or, when points is
    // null, from face. -20 for a null image or item, a null face without
    // points or a face without 256 points; -30 without set-up; -21 for an
    // image that cannot be read as BGRA; the unit's codes.
    int ProcessData(VQImageData* image, const DetectFeatureProtocol* face, VQDetectCommonItemParams* item,
                    const float (*points)[2], int option);
    int ProcessData(VQImageData* image, const DetectFeatureProtocol* face, VQDetectCommonItemParams* item,
                    int option);
    // Every face of the list into result's items (resized to the list),
    // stopping at the first failure, whose code is returned; earlier items
    // keep their answers, later ones stay as they were.
    int ProcessData(VQImageData* image, const DetectFeatureProtocol* faces, VQDetectCommonResultStruct* result,
                    int option);
    // One face on a fresh item; on success its index, confidence, name and
    // type go into *provider when given.
    int ProcessData(VQImageData* image, const DetectFeatureProtocol* face, DetectClassifyProvider* provider,
                    int option);

    // The work on a BGRA frame for points (256 pairs) or for face.
    int ProcessInternal(const cv::Mat& bgra, const float (*points)[2], VQDetectCommonItemParams* item, int option);
    int ProcessInternal(const cv::Mat& bgra, VQImageData* image, const DetectFeatureProtocol* face,
                        VQDetectCommonItemParams* item, int option);

    // The face's 256 points mapped from the image it was found in onto
    // image's pixels (turned by the image's orientation). -20 when face or
    // points is null or the face does not hold 256 points as pairs.
    int AssembleFacePoints(VQImageData* image, const DetectFeatureProtocol* face, float (*points)[2]);

    // The recognition unit's distance between two features.
    static float GetDiffOfFeatures(const std::vector<float>& a, const std::vector<float>& b);
    // Output name to dims of the recognition network; empty before set-up.
    std::map<std::string, std::vector<int>> GetAllOutputDims();
    // Releases the recognition unit (and its enrolled faces); 0.
    int CleanupModelData() override;
    // "non_sensitive_person", "sensitive_person".
    static const std::vector<std::string>& ClassifyNamesDefault();

protected:
    // The checks every ProcessData form starts with, then the image as BGRA:
    // -20 without image or arguments, -30 without set-up, -21 when the image
    // cannot be converted; else 0.
    int PrepareFrame(VQImageData* image, bool have_arguments, cv::Mat* bgra);

    std::shared_ptr<FaceRecognizeMat> recognizer_;
    // Output channels of the recognition network, read by the first
    // raw-feature call; -1 before.
    int feature_channel_count_ = -1;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_VQ_FACE_CLASSIFY_H_
