/*
 * Checks a picture against the shape of the network's first input, runs the pass on the picture's
 * own pixel memory and finds the output by name in the map the pass hands back.
 */
#include "sdk/detectors/face_image_forward.h"

#include <cstdio>
#include <map>
#include <opencv2/core.hpp>
#include <string>

#include "sdk/framework/krn_lib.h"

namespace vqailib {

const std::vector<float>* ForwardFaceImage(KRNLib* unit, const cv::Mat& image) {
    const std::vector<float>* output = nullptr;
    if (unit && image.type() == CV_8UC4 && image.dims == 2 && image.isContinuous()) {
        const std::map<std::string, std::vector<int>> inputs = unit->GetAllInputDimsInner();
        const std::map<std::string, std::vector<int>> outputs = unit->GetAllOutputDimsInner();
        const std::vector<int>* dims = inputs.empty() ? nullptr : &inputs.begin()->second;
        if (dims && !outputs.empty() && dims->size() == 4 && (*dims)[0] == 1 && (*dims)[2] == image.rows &&
            (*dims)[3] == image.cols) {
            int status = 0;
            const std::map<std::string, std::vector<float>>* buffers =
                unit->ForwardBaseMulti({{inputs.begin()->first, static_cast<void*>(image.data)}}, &status);
            const auto found = buffers->find(outputs.begin()->first);
            if (status == 0 && found != buffers->end() && !found->second.empty()) {
                // Points into the unit's own map instead of a copy, so the caller does not free it
                // and has to copy the values it wants to keep, as FaceRecognizeMat::Forward does
                // for heightMap.
                output = &found->second;
            }
        }
    }
    if (!output) {
        std::fputs("face classify forward failed\n", stdout);
    }
    return output;
}

}  // namespace vqailib
