#ifndef NIMBO_EXAMPLES_FACE_DETECT_ULTRAFACE_H_
#define NIMBO_EXAMPLES_FACE_DETECT_ULTRAFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/krn.h"
#include "krn/core/status.h"

namespace krni {
class Instance;
}

namespace ultraface {

// The light-weight public face detector: a 320x240 RGB input of
// (pixel - 127) / 128, 4420 priors, two classes.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPriors = 4420;

// A face in pixels of the network input.
struct Face {
    float x, y, w, h, score;
};

// Faces whose class-1 score is above score_threshold, suppressed greedily at
// IoU nms_threshold, best first. scores holds kPriors x 2, boxes kPriors x 4
// centre-size offsets (centre variance 0.1, size variance 0.2); shorter
// lists give no faces.
std::vector<Face> DecodeFaces(const std::vector<float>& scores, const std::vector<float>& boxes,
                              float score_threshold = 0.7f, float nms_threshold = 0.3f);

// The detector run by the engine on one device. One thread at a time.
class Net {
public:
    // param is the ncnn text description, weights its binary weights.
    // library is the shader library file the Metal device (0x1010) loads its
    // kernels from; other devices need none, and the Metal device refuses to
    // run without one.
    krni::Status Load(const std::string& param, const std::string& weights, krni::DeviceType device,
                      krni::Precision precision = krni::PRECISION_AUTO, const std::string& library = "");
    // The same from the two files; 0x6008 when one cannot be read.
    krni::Status LoadFiles(const std::string& param_path, const std::string& weights_path, krni::DeviceType device,
                           krni::Precision precision = krni::PRECISION_AUTO, const std::string& library = "");
    // bgr: kHeight rows of kWidth packed BGR bytes. Fills scores and boxes.
    krni::Status Run(const uint8_t* bgr, std::vector<float>* scores, std::vector<float>* boxes);
    // The loaded network (null before a successful load), for a caller that
    // drives forwards itself.
    krni::Instance* instance() const { return instance_.get(); }

private:
    krni::KRN krn_;
    std::shared_ptr<krni::Instance> instance_;
};

}  // namespace ultraface

#endif  // NIMBO_EXAMPLES_FACE_DETECT_ULTRAFACE_H_
