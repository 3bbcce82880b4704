#ifndef SDK_DETECTORS_SCENE_LABELS_H_
#define SDK_DETECTORS_SCENE_LABELS_H_

#include <string>
#include <vector>

namespace vqailib {

// One scene group and its member labels, in table order.
struct SceneGroup {
    std::string name;
    std::vector<std::string> labels;
};

// The 246 scene labels in class-index order; built once, read-only after.
const std::vector<std::string>& SceneLabelsDefault();
// The 15 scene groups; every scene label is in exactly one of them.
const std::vector<SceneGroup>& SceneGroups();
// Group of a scene label (byte-wise match); "" for any other text.
const std::string& SceneGroupOf(const std::string& label);

}  // namespace vqailib

#endif  // SDK_DETECTORS_SCENE_LABELS_H_
