#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/detection_row_capacity.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/naive_compute/naive_detection.h"

namespace krni {

// SSD decoding and suppression: inputs 0 locations, 1 confidences, 2 priors
// (3 and 4 optional); output 0 holds rows of seven values, as many as
// DetectionOutputRowCapacity allows. The acceleration sets dims[2] to the
// rows it wrote.
class DetectionOutputLayer : public BaseLayer {
public:
    DetectionOutputLayer() : BaseLayer(LAYER_DETECTION_OUTPUT) {}
    ~DetectionOutputLayer() override = default;

    // The kernel keeps rows by score and overlap and sets output 0's rows to
    // those it kept.
    bool ForwardSetsOutputDims() const override { return true; }

    // No prior is no candidate: each image gets its placeholder row. The
    // kernel's fit check (DetectionOutputInputsFit) refuses inputs that hold
    // fewer values than the priors address, an empty one included.
    bool AcceptsEmptyInput(size_t index) const override { return true; }

    // Output 0 (1, 1, rows, 7). 0x1000 "Error: param is nil" without a
    // DetectionOutputLayerParam; "DetectionOutputLayer has invalid inputs or
    // outputs" with fewer than three inputs; DetectionOutputInputsFit's
    // refusal of inputs the kernel could not read, so that no run reports
    // success without computing; the capacity's refusals.
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<DetectionOutputLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (CheckShapeBlobs(input_blobs_, output_blobs_, 3) != KRN_OK) {
            return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
        }
        RETURN_ON_NEQ(DetectionOutputInputsFit(input_blobs_, *param), KRN_OK);
        int rows = 0;
        Status status = DetectionOutputRowCapacity(*param, input_blobs_[0]->GetBlobDesc().dims,
                                                   input_blobs_[2]->GetBlobDesc().dims, &rows);
        if (status != KRN_OK) {
            return status;
        }
        output_blobs_[0]->GetBlobDesc().dims = {1, 1, rows, 7};
        return Status();
    }
};

REGISTER_LAYER(DetectionOutputLayer, LAYER_DETECTION_OUTPUT);

}  // namespace krni
