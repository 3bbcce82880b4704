#ifndef SDK_DETECTORS_FACE_UNIT_PIPELINE_H_
#define SDK_DETECTORS_FACE_UNIT_PIPELINE_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "face_alignment/jx_face_alignment_api.h"
#include "sdk/foundation/detect_item_base_frame.h"
#include "sdk/foundation/image_data.h"
#include "sdk/foundation/reporter_base.h"

namespace cv {
class Mat;
}

namespace vqailib {

class DetectFaceCls;
class DetectFaceUnit;
class VQDetectCommonItemParams;

// Turns a four-channel frame into verified face rectangles, largest first:
// a prior-box detection network proposes boxes and a face/non-face network
// verifies each. Both load from a detector directory whose config.ini names
// them. Set-up, detection and clean-up hold one pipeline mutex, so they never
// overlap. Reports the detection time under the event "face" every 30 frames.
class FaceUnitPipeline : public VQReporterBase {
public:
    // The detection step: boxes in frame pixels into the list.
    using DetectFunction = std::function<int(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes)>;
    // The verification step: classifies one item in place.
    using VerifyFunction = std::function<int(const cv::Mat& frame, VQDetectCommonItemParams* item)>;

    // No units yet; the steps are CpuFaceDetect and the verification unit's
    // Forward.
    FaceUnitPipeline();
    ~FaceUnitPipeline() override;
    FaceUnitPipeline(const FaceUnitPipeline&) = delete;
    FaceUnitPipeline& operator=(const FaceUnitPipeline&) = delete;

    // Loads the networks of directory dir named by its file config_name:
    // "version" must read 600 (else -22, no unit made), then new units from
    // "proto1"/"model1" and "proto2"/"model2" on the wrapper's default
    // device; -1000 when one fails to load (the units made stay). 0 on
    // success.
    virtual int Setup(const std::string& dir, const std::string& config_name);

    // True when "version" reads 600 (leading decimal digits; "600\r" does).
    static bool CheckSetupParams(const std::map<std::string, std::string>& config);

    // Detects the faces of frame and appends them to *rects, then sorts the
    // whole list by area, largest first (equal areas keep their order).
    // format tells whether the frame is BGRA (321) or needs its first and
    // third channels swapped. -22 for a frame without four channels or a
    // null list, -30 without units, the detection step's code when it fails.
    // A failing verification (or a frame without pixels) keeps every box
    // unverified. 0 on success.
    virtual int Detect(const cv::Mat& frame, std::vector<jx_rect_t>* rects, DataFormat format);

    // The detection unit's Detect; -30 without a unit.
    int CpuFaceDetect(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes);
    // There is no signal-processor route here: both return -30.
    int DspInit(const std::string& dir);
    int DspFaceDetect(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes);

    // Destroys both units; returns 0.
    int Cleanup();

    // Installs units without loading anything (either may be null).
    void SetUnits(std::unique_ptr<DetectFaceUnit> detect_unit, std::unique_ptr<DetectFaceCls> verify_unit);
    // Replace the two steps; an empty function restores the default.
    void SetDetectFunction(DetectFunction function);
    void SetVerifyFunction(VerifyFunction function);

private:
    int VerifyWithUnit(const cv::Mat& frame, VQDetectCommonItemParams* item);

    std::unique_ptr<DetectFaceUnit> detect_unit_;
    std::unique_ptr<DetectFaceCls> verify_unit_;
    std::mutex mutex_;
    DetectFunction detect_function_;
    VerifyFunction verify_function_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_UNIT_PIPELINE_H_
