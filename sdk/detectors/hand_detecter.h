#ifndef SDK_DETECTORS_HAND_DETECTER_H_
#define SDK_DETECTORS_HAND_DETECTER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/foundation/ai_interface.h"
#include "sdk/framework/detect_handler_config.h"

namespace cv {
class Mat;
}

namespace vqailib {

class HandDetectHandler;
class VQDetectCommonResultStruct;

// Hand and gesture algorithm object: resolves the hand networks of a model
// directory and runs, per frame, the hand chain over a result record whose
// coordinates come back in the caller's orientation. One caller at a time.
//
// Set-up keys, each taken from the model configuration as a full path, else
// the root path plus the file name its config.ini gives, else the default
// file name in the root: "predetect_proto_file", "predetect_model_file" (no
// default: no pre-detection), "detect_proto_file" (detect.corvproto.kzt),
// "detect_model_file" (detect.corvmodel), "tracking_proto_file"
// (track.corvproto.kzt), "tracking_model_file" (track.corvmodel),
// "keypoints_proto_file" (keypoint.corvproto.kzt), "keypoints_model_file"
// (keypoint.corvmodel), "classify_proto_file" (classify.corvproto.kzt),
// "classify_model_file" (classify.corvmodel).
class HandDetecter : public AIInterface {
public:
    explicit HandDetecter(SDKDeviceConfig* config = nullptr);
    ~HandDetecter() override;

    // The 16 gesture names by class index; index 13 is "".
    static const std::vector<std::string>& GestureLabels();

    // The handler's set-up record for config (paths as above, the gesture
    // labels, any key-point count, keep the last result).
    DetectHandlerConfig BuildHandlerConfig(const SDKModelConfig& config) const;

    // Sets the handler up from BuildHandlerConfig; its code (0 success, -1
    // when no unit was created). -20 after CleanupModelData.
    int SetupWithModel(const SDKModelConfig& config) override;

    // The first input (a VQImageData*) into the VQDetectCommonResultStruct
    // under "output", which takes the image's orientation. -20 for empty
    // maps, a null image or a missing or null "output" ("[hand] result must
    // not null"), -21 for an image that cannot become BGRA ("[hand] input
    // image format type not support!"); else ProcessData's code.
    int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                int option) override;

    // One 8-bit BGRA frame through the chain with the stage bits of option
    // (0 all). Items found are turned back from the frame into the result's
    // orientation (also when the frame's code is not 0). -20 for a null
    // result ("[hand] result must not null") or after CleanupModelData, -21
    // ("[hand] input image format type not support!") for another matrix
    // type; else the chain's code.
    int ProcessData(const cv::Mat& bgra, VQDetectCommonResultStruct* result, int option);

    // Forgets the tracked hands and the gesture smoothing.
    void CleanupCachedResultData();
    // The same; 0.
    int ClearCachedData() override;
    // Deletes the units and releases the handler; 0.
    int CleanupModelData() override;

protected:
    std::shared_ptr<HandDetectHandler> handler_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_HAND_DETECTER_H_
