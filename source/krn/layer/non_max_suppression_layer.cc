#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/detection_row_capacity.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// ONNX-style suppression: inputs 0 boxes (batches, boxes, 4) and 1 scores
// (batches, classes, boxes); output 0 holds int32 rows (batch, class, box).
// The kernel sets the row count it wrote.
class NonMaxSuppressionLayer : public BaseLayer {
public:
    NonMaxSuppressionLayer() : BaseLayer(LAYER_NON_MAX_SUPPRESSION) {}
    ~NonMaxSuppressionLayer() override = default;

    // The kernel keeps rows by score and overlap and sets output 0's rows to
    // those it kept.
    bool ForwardSetsOutputDims() const override { return true; }

    // Output 0 (rows, 3), rows from NonMaxSuppressionRowCapacity. The base
    // step's failure; 0x1000 "Error: param is nil" without a
    // NonMaxSuppressionLayerParam; "NonMaxSuppressionLayer has invalid inputs
    // or outputs" with fewer than two inputs; the capacity's refusals.
    Status InferOutputShape(bool ignore_error = false) override {
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<NonMaxSuppressionLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (CheckShapeBlobs(input_blobs_, output_blobs_, 2) != KRN_OK) {
            return Status(KRNERR_PARAM_ERR, "NonMaxSuppressionLayer has invalid inputs or outputs");
        }
        int rows = 0;
        RETURN_ON_NEQ(NonMaxSuppressionRowCapacity(*param, input_blobs_[0]->GetBlobDesc().dims,
                                                   input_blobs_[1]->GetBlobDesc().dims, &rows),
                      KRN_OK);
        output_blobs_[0]->GetBlobDesc().dims = {rows, 3};
        return Status();
    }

    // Output 0 becomes int32.
    Status InferOutputDataType() override {
        RETURN_ON_NEQ(BaseLayer::InferOutputDataType(), KRN_OK);
        if (!output_blobs_.empty() && output_blobs_[0]) {
            output_blobs_[0]->GetBlobDesc().data_type = DATA_TYPE_INT32;
        }
        return Status();
    }
};

REGISTER_LAYER(NonMaxSuppressionLayer, LAYER_NON_MAX_SUPPRESSION);

}  // namespace krni
