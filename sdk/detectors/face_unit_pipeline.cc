/*
 * Finds faces in a frame in two steps, box proposal and per-box verification, and appends the
 * surviving rectangles to the caller's list. Setup creates both network units, and Detect runs the
 * two steps through replaceable functions whose defaults forward to those units. One mutex guards
 * the units and the step functions. Detect holds it while the steps run, so a step must not call
 * back into a method that locks it.
 */
#include "sdk/detectors/face_unit_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <opencv2/core.hpp>

#include "sdk/detectors/detect_face_cls.h"
#include "sdk/detectors/detect_face_unit.h"
#include "sdk/detectors/face_shape_converters.h"
#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/key_point_log.h"
#include "sdk/foundation/path_utils.h"
#include "sdk/foundation/report_keys.h"

namespace vqailib {

namespace {

constexpr long kDetectorVersion = 600;
constexpr int kReportEveryFrames = 30;

// The leading decimal number of text (as strtol reads it); 0 when there is none.
long LeadingDecimal(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// Widened before multiplying: 50000 x 50000 is 2500000000, which a 32-bit int cannot hold.
int64_t Area(const jx_rect_t& r) {
    return static_cast<int64_t>(r.width) * r.height;
}

}  // namespace

FaceUnitPipeline::FaceUnitPipeline() {
    event_name_ = kEventFace;
    frame_interval_ = kReportEveryFrames;
    // Passing null installs the default steps, so detect_function_ and verify_function_ are
    // callable from construction on.
    SetDetectFunction(nullptr);
    SetVerifyFunction(nullptr);
}

FaceUnitPipeline::~FaceUnitPipeline() {
    Cleanup();
}

bool FaceUnitPipeline::CheckSetupParams(const std::map<std::string, std::string>& config) {
    const auto found = config.find("version");
    return found != config.end() && LeadingDecimal(found->second) == kDetectorVersion;
}

int FaceUnitPipeline::Setup(const std::string& dir_in, const std::string& config_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string dir = dir_in;
    if (dir.empty() || dir.back() != '/') {
        dir += "/";
    }
    const std::map<std::string, std::string> config = ParseConfigFileToMap(StringPathAddComponent(dir, config_name));
    // The version is checked before either unit is touched, so a rejected directory leaves the
    // units of an earlier Setup in place.
    if (!CheckSetupParams(config)) {
        const auto version = config.find("version");
        LogKeyPoint(-2, "[face] face sdk version error : %s / %i\n",
                    version == config.end() ? "" : version->second.c_str(), static_cast<int>(kDetectorVersion));
        return -22;
    }
    auto value = [&config](const char* key) {
        const auto found = config.find(key);
        return found == config.end() ? std::string() : found->second;
    };

    // The old unit is destroyed before the new one is constructed, so the two never exist side by
    // side; reset(new ...) alone would build the new one first.
    detect_unit_.reset();
    detect_unit_.reset(new DetectFaceUnit());
    int code = detect_unit_->Init(dir + value("proto1"), dir + value("model1"), "", "");
    if (code != 0) {
        LogKeyPoint(-2, "[face] Create uint failed：%s %d\n", dir.c_str(), code);
        return -1000;
    }
    verify_unit_.reset();
    verify_unit_.reset(new DetectFaceCls());
    code = verify_unit_->Init(dir + value("proto2"), dir + value("model2"), "", "");
    if (code != 0) {
        LogKeyPoint(-2, "[face] Create cls failed：%s %d\n", dir.c_str(), code);
        return -1000;
    }
    return 0;
}

int FaceUnitPipeline::Detect(const cv::Mat& frame, std::vector<jx_rect_t>* rects, DataFormat format) {
    // The clock starts before the lock is taken, so the reported time includes waiting for another
    // call to finish.
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!rects || frame.channels() != 4) {
        return -22;
    }
    // Both units are required even when the steps have been replaced: the channel order is set on
    // both, and the score threshold is read from the verification unit.
    if (!detect_unit_ || !verify_unit_) {
        return -30;
    }
    const bool reverse = format != VQ_FORMAT_BGRA;
    detect_unit_->SetInputReverseChannel(reverse);
    verify_unit_->SetInputReverseChannel(reverse);

    std::vector<DetectItemBaseFrame> boxes;
    const int code = detect_function_(frame, &boxes);
    if (code != 0) {
        return code;
    }

    std::vector<DetectItemBaseFrame> faces;
    // One failed verification discards the results of all: if the second of three boxes fails, the
    // loop stops and all three boxes are kept, even one that the first check had rejected.
    bool verified = !frame.empty();
    for (size_t i = 0; verified && i < boxes.size(); ++i) {
        VQDetectCommonItemParams item;
        item.frame = boxes[i];
        item.image_width = static_cast<float>(frame.cols);
        item.image_height = static_cast<float>(frame.rows);
        if (verify_function_(frame, &item) != 0) {
            verified = false;
        } else if (item.index > 0 && item.classifyConfidence >= verify_unit_->ScoreThreshold()) {
            // Reached only with a positive class index and a confidence at or above the threshold;
            // a score equal to it passes.
            faces.push_back(boxes[i]);
        }
    }
    if (!verified) {
        faces = boxes;
    }
    for (const DetectItemBaseFrame& face : faces) {
        rects->push_back(TruncateRectToJX(face.rect4f()));
    }
    // The sort covers the whole list, so rectangles the caller had already put there are mixed in
    // with the new ones by area.
    std::stable_sort(rects->begin(), rects->end(),
                     [](const jx_rect_t& a, const jx_rect_t& b) { return Area(a) > Area(b); });

    const std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // Only completed detections are timed; the error returns above add no sample.
    AppendPerformance(kFaceDetectKey, elapsed.count());
    return 0;
}

// Takes no lock, because Detect calls it with the mutex held and std::mutex cannot be locked twice
// by one thread. A direct caller must keep it from overlapping Setup, SetUnits or Cleanup.
int FaceUnitPipeline::CpuFaceDetect(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
    if (!detect_unit_) {
        return -30;
    }
    return detect_unit_->Detect(frame, boxes);
}

int FaceUnitPipeline::DspInit(const std::string& dir) {
    return -30;
}

int FaceUnitPipeline::DspFaceDetect(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
    return -30;
}

// Runs under Detect's lock, so it takes none itself.
int FaceUnitPipeline::VerifyWithUnit(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (!verify_unit_) {
        return -30;
    }
    return verify_unit_->Forward(frame, item, 0);
}

int FaceUnitPipeline::Cleanup() {
    std::lock_guard<std::mutex> lock(mutex_);
    detect_unit_.reset();
    verify_unit_.reset();
    return 0;
}

// Any units held before are destroyed here under the lock, so a running Detect finishes with them
// first.
void FaceUnitPipeline::SetUnits(std::unique_ptr<DetectFaceUnit> detect_unit, std::unique_ptr<DetectFaceCls> verify_unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    detect_unit_ = std::move(detect_unit);
    verify_unit_ = std::move(verify_unit);
}

// The default captures this, so it is valid only while the pipeline lives and stays at its
// address. It is built before the lock is taken; the lock covers just the swap.
void FaceUnitPipeline::SetDetectFunction(DetectFunction function) {
    if (!function) {
        function = [this](const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
            return CpuFaceDetect(frame, boxes);
        };
    }
    std::lock_guard<std::mutex> lock(mutex_);
    detect_function_ = std::move(function);
}

void FaceUnitPipeline::SetVerifyFunction(VerifyFunction function) {
    if (!function) {
        function = [this](const cv::Mat& frame, VQDetectCommonItemParams* item) { return VerifyWithUnit(frame, item); };
    }
    std::lock_guard<std::mutex> lock(mutex_);
    verify_function_ = std::move(function);
}

}  // namespace vqailib
