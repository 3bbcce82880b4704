/*
 * Replaces the face SDK's detector with one that answers from a script shared by the pipelines the
 * factory makes. One mutex and one condition variable serve both sides, so a test can wait for a
 * detection to begin, hold it and let it go. The remaining helpers lay out a model folder and set
 * up an SDK on it, with the factory installed before set-up.
 */
#include "support/scripted_face_pipeline.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>

namespace nimbo_test {

void FaceDetectScript::Release() {
    std::lock_guard<std::mutex> lock(mutex);
    blocked = false;
    changed.notify_all();
}

bool FaceDetectScript::WaitForCalls(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return detect_calls >= n; });
}

int FaceDetectScript::Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return detect_calls;
}

int ScriptedFacePipeline::Setup(const std::string&, const std::string&) { return script_->setup_result; }

int ScriptedFacePipeline::Detect(const cv::Mat& frame, std::vector<jx_rect_t>* rects, vqailib::DataFormat) {
    std::unique_lock<std::mutex> lock(script_->mutex);
    ++script_->detect_calls;
    // The count is announced before the wait, so WaitForCalls can see a detection that is still
    // blocked. The wait gives up the mutex, which lets Release in.
    script_->changed.notify_all();
    script_->changed.wait(lock, [&] { return !script_->blocked; });
    script_->last_width = frame.cols;
    // Copies elemSize() bytes from the start of the data, 4 for an 8-bit BGRA frame, so the frame
    // must hold at least one pixel.
    script_->last_first_pixel.assign(frame.data, frame.data + frame.elemSize());
    if (script_->detect_result != 0) return script_->detect_result;
    *rects = script_->rects;
    return 0;
}

void UseScriptedFacePipeline(vqailib::JXKRNFaceSDK* sdk, const std::shared_ptr<FaceDetectScript>& script) {
    sdk->SetPipelineFactory([script] { return std::unique_ptr<vqailib::FaceUnitPipeline>(new ScriptedFacePipeline(script)); });
}

}  // namespace nimbo_test

namespace nimbo_test {

std::string WriteFaceModelRoot(const std::string& dir, const std::string& alignment_config) {
    std::filesystem::create_directories(dir + "/face-detection-v600");
    std::filesystem::create_directories(dir + "/face-alignment-v390");
    std::filesystem::create_directories(dir + "/Obex3DMM.bundle");
    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    if (!alignment_config.empty()) std::ofstream(dir + "/face-alignment-v390/" + alignment_config) << "type=dense\n";
    return dir;
}

std::unique_ptr<vqailib::JXKRNFaceSDK> MakeScriptedFaceSdk(const std::string& dir,
                                                          const std::shared_ptr<FaceDetectScript>& script) {
    WriteFaceModelRoot(dir, "config_dense.ini");
    vqailib::SDKDeviceConfig device;
    std::unique_ptr<vqailib::JXKRNFaceSDK> sdk(new vqailib::JXKRNFaceSDK(&device));
    UseScriptedFacePipeline(sdk.get(), script);
    vqailib::SDKModelConfig config;
    config.map["root-path"] = dir;
    if (sdk->SetupWithModel(config) != 0) return nullptr;
    return sdk;
}

}  // namespace nimbo_test
