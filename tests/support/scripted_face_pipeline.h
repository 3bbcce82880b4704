#ifndef TESTS_SUPPORT_SCRIPTED_FACE_PIPELINE_H_
#define TESTS_SUPPORT_SCRIPTED_FACE_PIPELINE_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/detectors/face_unit_pipeline.h"
#include "sdk/detectors/jxkrn_face_sdk.h"

namespace nimbo_test {

// What a scripted face detector answers and what it saw. Shared between the
// test and the pipelines the face SDK makes, so it outlives both.
struct FaceDetectScript {
    int setup_result = 0;
    std::vector<jx_rect_t> rects;  // every detection's answer
    int detect_result = 0;
    bool blocked = false;  // detections wait while set
    // Records.
    int detect_calls = 0;
    std::vector<unsigned char> last_first_pixel;  // BGRA of the frame's top-left pixel
    int last_width = 0;

    std::mutex mutex;
    std::condition_variable changed;

    // Lets blocked detections go on.
    void Release();
    // Waits until detect_calls reaches n (up to 5 s); true when it did.
    bool WaitForCalls(int n);
    int Calls();
};

// A face detector pipeline that loads nothing and answers from the script.
class ScriptedFacePipeline : public vqailib::FaceUnitPipeline {
public:
    explicit ScriptedFacePipeline(std::shared_ptr<FaceDetectScript> script) : script_(std::move(script)) {}
    int Setup(const std::string& dir, const std::string& config_name) override;
    int Detect(const cv::Mat& frame, std::vector<jx_rect_t>* rects, vqailib::DataFormat format) override;

private:
    std::shared_ptr<FaceDetectScript> script_;
};

// Installs scripted pipelines on sdk.
void UseScriptedFacePipeline(vqailib::JXKRNFaceSDK* sdk, const std::shared_ptr<FaceDetectScript>& script);

}  // namespace nimbo_test

namespace nimbo_test {

// Writes a face model root below dir: "face-detection-v600/",
// "face-alignment-v390/<alignment_config>" (empty: none) and
// "Obex3DMM.bundle/". Returns dir.
std::string WriteFaceModelRoot(const std::string& dir, const std::string& alignment_config);

// A face SDK set up on a written root with scripted pipelines (the library
// fakes must be installed first); null when set-up fails.
std::unique_ptr<vqailib::JXKRNFaceSDK> MakeScriptedFaceSdk(const std::string& dir,
                                                          const std::shared_ptr<FaceDetectScript>& script);

}  // namespace nimbo_test

#endif  // TESTS_SUPPORT_SCRIPTED_FACE_PIPELINE_H_
