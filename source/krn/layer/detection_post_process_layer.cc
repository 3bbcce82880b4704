#include <climits>
#include <cstdint>

#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/detection_post_process_utils.h"

namespace krni {

// Anchor-based box decoding and multi-class suppression: inputs 0 box
// encodings and 1 class scores; outputs 0 boxes, 1 classes, 2 scores and 3 the
// detection count, all float.
class DetectionPostProcessLayer : public BaseLayer {
public:
    DetectionPostProcessLayer() : BaseLayer(LAYER_DETECTION_POST_PROCESS) {}
    ~DetectionPostProcessLayer() override = default;

    bool WritesOutputs(size_t count) const override { return count <= 4; }

    // With B = input 0 dims[0] and M = max_detections x
    // max_classes_per_detection: (B, M, 4, 1), (B, M, 1, 1) twice and
    // (1, 1, 1, 1). 0x1000 "DetectionPostProcessLayer has invalid inputs or
    // outputs" without exactly two inputs and four outputs, or for an M that
    // is negative or past INT_MAX; "Error: param is nil" without its record;
    // 0x1000 "DetectionPostProcessLayer <name>: <reason>" for a record or
    // inputs no device decodes (DetectionPostProcessRefusal).
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        const char* malformed = "DetectionPostProcessLayer has invalid inputs or outputs";
        if (input_blobs_.size() != 2 || output_blobs_.size() != 4 ||
            CheckShapeBlobs(input_blobs_, output_blobs_, 2) != KRN_OK || input_blobs_[0]->GetBlobDesc().dims.empty()) {
            return Status(KRNERR_PARAM_ERR, malformed);
        }
        for (Blob* output : output_blobs_) {
            if (!output) {
                return Status(KRNERR_PARAM_ERR, malformed);
            }
        }
        auto* param = dynamic_cast<DetectionPostProcessLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const int64_t detections = static_cast<int64_t>(param->max_detections) * param->max_classes_per_detection;
        if (detections < 0 || detections > INT_MAX) {
            return Status(KRNERR_PARAM_ERR, malformed);
        }
        // What no device decodes is refused here rather than by every Forward.
        if (const char* refusal =
                DetectionPostProcessRefusal(*param, dynamic_cast<DetectionPostProcessLayerResource*>(resource_),
                                            input_blobs_[0]->GetBlobDesc().dims, input_blobs_[1]->GetBlobDesc().dims)) {
            return RefuseNamingLayer("DetectionPostProcessLayer", layer_name_, refusal, ignore_error);
        }
        const int batch = input_blobs_[0]->GetBlobDesc().dims[0];
        const int m = static_cast<int>(detections);
        output_blobs_[0]->GetBlobDesc().dims = {batch, m, 4, 1};
        output_blobs_[1]->GetBlobDesc().dims = {batch, m, 1, 1};
        output_blobs_[2]->GetBlobDesc().dims = {batch, m, 1, 1};
        output_blobs_[3]->GetBlobDesc().dims = {1, 1, 1, 1};
        return Status();
    }
};

REGISTER_LAYER(DetectionPostProcessLayer, LAYER_DETECTION_POST_PROCESS);

}  // namespace krni
