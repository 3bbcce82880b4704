/*
 * Setup loads one network and installs two callbacks. Detection turns a frame into boxes in that
 * frame's pixels, and verification then marks an item without looking at its image.
 * UseUltraFacePipeline makes the SDK build its pipelines from this class.
 */
#ifndef NIMBO_TESTS_INTEGRATION_ULTRAFACE_FACE_PIPELINE_H_
#define NIMBO_TESTS_INTEGRATION_ULTRAFACE_FACE_PIPELINE_H_

// The face SDK's pipeline on the public light-weight face detector: real
// detection and verification steps, the detection one running the engine on
// the frame shrunk to the network input; verification always says "face".

#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "face_detect/ultraface.h"
#include "sdk/detectors/detect_face_cls.h"
#include "sdk/detectors/detect_face_unit.h"
#include "sdk/detectors/face_unit_pipeline.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "support/test_data.h"

namespace ultraface_pipeline {

class UltraFacePipeline : public vqailib::FaceUnitPipeline {
public:
    // Both arguments are ignored, as the model comes from the test data folder. A failed load
    // returns -1000 before units or callbacks are installed.
    int Setup(const std::string&, const std::string&) override {
        if (net_.LoadFiles(nimbo_test::DataPath("ultraface/RFB-320.param"),
                           nimbo_test::DataPath("ultraface/RFB-320.bin"), krni::DEVICE_NAIVE) != krni::KRN_OK)
            return -1000;
        SetUnits(std::make_unique<vqailib::DetectFaceUnit>(), std::make_unique<vqailib::DetectFaceCls>());
        // The callback holds a bare this to reach net_, so it must not run after the pipeline is
        // destroyed.
        SetDetectFunction([this](const cv::Mat& frame, std::vector<vqailib::DetectItemBaseFrame>* boxes) {
            cv::Mat small, bgr;
            // The resize ignores aspect ratio, hence the separate x and y scales below.
            cv::resize(frame, small, cv::Size(ultraface::kWidth, ultraface::kHeight));
            cv::cvtColor(small, bgr, cv::COLOR_BGRA2BGR);
            std::vector<float> scores, deltas;
            if (net_.Run(bgr.data, &scores, &deltas) != krni::KRN_OK) return -1;
            // Maps network pixels back to the frame: at a 320 x 240 input, an 800 x 480 frame
            // gives sx 2.5 and sy 2, so a face at (10, 10) lands at (25, 20). The cast keeps the
            // fraction.
            const float sx = static_cast<float>(frame.cols) / ultraface::kWidth;
            const float sy = static_cast<float>(frame.rows) / ultraface::kHeight;
            for (const ultraface::Face& f : ultraface::DecodeFaces(scores, deltas)) {
                vqailib::DetectItemBaseFrame box;
                box.x = f.x * sx;
                box.y = f.y * sy;
                box.w = f.w * sx;
                box.h = f.h * sy;
                box.confidence = f.score;
                // Boxes are appended; whatever the caller's vector already held stays.
                boxes->push_back(box);
            }
            return 0;
        });
        SetVerifyFunction([](const cv::Mat&, vqailib::VQDetectCommonItemParams* item) {
            item->index = 1;
            item->classifyConfidence = 1.0f;
            return 0;
        });
        return 0;
    }

private:
    ultraface::Net net_;
};

// Installs UltraFace pipelines on sdk.
inline void UseUltraFacePipeline(vqailib::JXKRNFaceSDK* sdk) {
    // Each call yields a separate pipeline whose network stays unloaded until Setup runs.
    sdk->SetPipelineFactory([] { return std::unique_ptr<vqailib::FaceUnitPipeline>(new UltraFacePipeline()); });
}

}  // namespace ultraface_pipeline

#endif  // NIMBO_TESTS_INTEGRATION_ULTRAFACE_FACE_PIPELINE_H_
