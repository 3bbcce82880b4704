#ifndef NIMBO_TESTS_SDK_DETECTORS_SCENE_FEATURE_NETWORKS_H_
#define NIMBO_TESTS_SDK_DETECTORS_SCENE_FEATURE_NETWORKS_H_

#include <memory>
#include <string>
#include <vector>

#include "sdk/detectors/face_detect_result.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace nimbo_test {

// A scene network: input "input" (1, 4, 32, 32), output "scores" (1, 246,
// 1, 1) holding `score` at the position of `label` and 0.01 elsewhere.
TinyNetworkFiles WriteSceneNetwork(const ScratchDir& dir, const std::string& label, float score);

// A model directory for the scene detector around such a network.
std::string WriteSceneModelDir(const ScratchDir& dir, const std::string& label, float score);

// A static-feature network: input "input" (1, 4, 16, 16), outputs "581"
// (1, 2, 1, 1) = {p0, p1} and "output" (1, 1, 1, 1) = {age / 100}.
TinyNetworkFiles WriteStaticFeatureNetwork(const ScratchDir& dir, const std::string& name, float p0, float p1,
                                           float age_output);

// A model directory for the static features (score.krnp.kzt, score.krnp
// named by its config.ini, plus `extra_ini` lines).
std::string WriteStaticFeatureModelDir(const ScratchDir& dir, const std::string& name, float p0, float p1,
                                       float age_output, const std::string& extra_ini = "");

// A face of a 1000 x 1000 image covering `ratio` of it, with age, gender,
// trace id and 256 points placed like a face in the middle.
std::shared_ptr<vqailib::FaceDetectorFeature> MakeSceneFace(float ratio, int age, int gender, int trace_id = 1);

// A face list of such faces.
vqailib::FaceDetectResult MakeSceneFaces(const std::vector<std::shared_ptr<vqailib::FaceDetectorFeature>>& faces);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SDK_DETECTORS_SCENE_FEATURE_NETWORKS_H_
