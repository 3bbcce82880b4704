#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// The coordinates of the non-zero elements of input 0, one column each.
class NonZeroLayer : public BaseLayer {
public:
    NonZeroLayer() : BaseLayer(LAYER_NONZERO) {}
    ~NonZeroLayer() override = default;

    // Output 0 is {rank, element count}: room for every element.
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
        const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
        output_blobs_[0]->GetBlobDesc().dims = {static_cast<int>(dims.size()), DimsVectorUtils::Count(dims)};
        return Status();
    }

    // Every output int32 and allocated in forward, except a folded constant
    // in a normal run.
    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        for (Blob* output : output_blobs_) {
            if (!output) {
                continue;
            }
            if (!IsFoldedConstantOutput(runtime_mode_, const_resource_, output)) {
                output->SetFlag(output->GetFlag() | DATA_FLAG_ALLOCATE_IN_FORWARD);
            }
            output->GetBlobDesc().data_type = DATA_TYPE_INT32;
        }
        return Status();
    }
};

REGISTER_LAYER(NonZeroLayer, LAYER_NONZERO);

}  // namespace krni
