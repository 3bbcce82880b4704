/*
 * Builds small model folders and faces with known answers for the detector tests. The networks
 * have constant outputs, so their scores do not depend on the image. A network writer saves the
 * graph, and the matching directory writer adds the config.ini that names the saved files. Both
 * directory writers use that same file name, so two models need two folders.
 */
#include "scene_feature_networks.h"

#include <cmath>

#include "sdk/detectors/scene_labels.h"

namespace nimbo_test {

TinyNetworkFiles WriteSceneNetwork(const ScratchDir& dir, const std::string& label, float score) {
    const std::vector<std::string>& labels = vqailib::SceneLabelsDefault();
    // One score per label, in label order. A label that is not in the list raises no error and
    // leaves every score at 0.01.
    std::vector<float> scores(labels.size(), 0.01f);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == label) {
            scores[i] = score;
        }
    }
    TestGraphInterpreter graph;
    graph.AddInput("input", {1, 4, 32, 32});
    AddConstantOutput(graph, "input", "scores", {1, static_cast<int>(scores.size()), 1, 1}, scores);
    graph.AddOutput("scores");
    return WriteTinyNetwork(graph, dir, "scene");
}

std::string WriteSceneModelDir(const ScratchDir& dir, const std::string& label, float score) {
    WriteSceneNetwork(dir, label, score);
    // These names must match the "scene" passed to WriteTinyNetwork above.
    dir.Write("config.ini", "classify_proto_file=scene.proto\nclassify_model_file=scene.model\n");
    return dir.Path();
}

TinyNetworkFiles WriteStaticFeatureNetwork(const ScratchDir& dir, const std::string& name, float p0, float p1,
                                           float age_output) {
    TestGraphInterpreter graph;
    graph.AddInput("input", {1, 4, 16, 16});
    AddConstantOutput(graph, "input", "581", {1, 2, 1, 1}, {p0, p1});
    AddConstantOutput(graph, "input", "output", {1, 1, 1, 1}, {age_output});
    graph.AddOutput("581");
    graph.AddOutput("output");
    return WriteTinyNetwork(graph, dir, name);
}

std::string WriteStaticFeatureModelDir(const ScratchDir& dir, const std::string& name, float p0, float p1,
                                       float age_output, const std::string& extra_ini) {
    WriteStaticFeatureNetwork(dir, name, p0, p1, age_output);
    // extra_ini follows the model_file line unchanged, so several settings need their own line
    // breaks.
    dir.Write("config.ini", "proto_file=" + name + ".proto\nmodel_file=" + name + ".model\n" + extra_ini);
    return dir.Path();
}

std::shared_ptr<vqailib::FaceDetectorFeature> MakeSceneFace(float ratio, int age, int gender, int trace_id) {
    // A 1000 x 1000 image so that ratios in steps of 0.0001 are exact: the
    // box is (ratio x 10000) x 100 pixels.
    auto face = std::make_shared<vqailib::FaceDetectorFeature>(trace_id, 1000.0f, 1000.0f);
    // For 0.2 the box is 2000 x 100 = 200000 of 1000000 pixels. Rounding matters, since a float
    // product just under a whole number would otherwise lose a pixel. Above 0.09 the box runs past
    // the image's right edge.
    face->face_rect = jx_rect_t{100, 100, static_cast<int32_t>(std::lround(ratio * 10000.0f)), 100};
    face->age = age;
    face->gender = gender;
    for (auto& p : face->points256) {
        p[0] = p[1] = 500.0f;
    }
    // Each row is a point index, x and y, scaled by 5 below: point 222 lands at (390, 460). The
    // other points stay at the centre.
    const float five[5][3] = {{222, 78, 92}, {223, 114, 92}, {80, 96, 112}, {102, 82, 132}, {120, 111, 132}};
    for (const auto& f : five) {
        face->points256[static_cast<int>(f[0])][0] = 5.0f * f[1];
        face->points256[static_cast<int>(f[0])][1] = 5.0f * f[2];
    }
    face->has_points256 = true;
    return face;
}

vqailib::FaceDetectResult MakeSceneFaces(const std::vector<std::shared_ptr<vqailib::FaceDetectorFeature>>& faces) {
    vqailib::FaceDetectResult result;
    result.faces = faces;
    return result;
}

}  // namespace nimbo_test
