#include <cstdint>
#include <string>

#include "krn/core/data_flag_utils.h"
#include "krn/core/reduced_precision.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_data_types.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// A tensor of one repeated value (the resource's `value`) whose dims are the
// int32 values of input 0.
class ConstantOfShapeLayer : public BaseLayer {
public:
    ConstantOfShapeLayer() : BaseLayer(LAYER_CONSTANT_OF_SHAPE) {}
    ~ConstantOfShapeLayer() override = default;

    // Output 0's dims are read from input 0's memory (base plus offset).
    // 0x4000 for an input that is not int32 or not on the CPU device; 0x3000
    // "ConstantOfShape has invalid output dims" for an input without values.
    Status InferOutputShape(bool ignore_error = false) override {
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
        const BlobDesc& desc = input_blobs_[0]->GetBlobDesc();
        if (desc.data_type != DATA_TYPE_INT32) {
            return Status(KRNERR_MODEL_ERR, "ConstantOfShapeLayer input blob has invalid data type");
        }
        if (desc.device_type != DEVICE_NAIVE) {
            return Status(KRNERR_MODEL_ERR, "ConstantOfShapeLayer input blob has invalid device type");
        }
        const int count = desc.dims.empty() ? 0 : DimsVectorUtils::Count(desc.dims);
        const BlobHandle handle = input_blobs_[0]->GetHandle();
        if (count <= 0 || !handle.base) {
            return Status(KRNERR_LAYER_ERR, "ConstantOfShape has invalid output dims");
        }
        // Blobs of one network share blocks: the offset selects this one.
        const int32_t* values =
            reinterpret_cast<const int32_t*>(static_cast<const char*>(handle.base) + handle.bytes_offset);
        output_blobs_[0]->GetBlobDesc().dims = DimsVector(values, values + count);
        return Status();
    }

    // The fill, handed to the acc as float where the record stores it half or
    // bfloat16: as a stored constant's, its values take the type step of
    // every float blob, so the kernel writes the output's type at every
    // shape step.
    std::vector<RecordOperand> RecordOperands() const override {
        auto* resource = dynamic_cast<ConstantOfShapeLayerResource*>(resource_);
        if (!resource) {
            return {};
        }
        RecordOperand fill = StoredOperandByValue(1, *resource, &ConstantOfShapeLayerResource::value, "fill value");
        fill.computed      = FillType(*resource);
        return {fill};
    }

    // Outputs take the type of `value` (float for float values of any width)
    // and input 0's change status, allocated in forward unless they are
    // folded constants. 0x1000 "Error: param is nil" without a
    // ConstantOfShapeLayerResource; RefuseDimsFromChangingValues for input 0.
    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        auto* resource = dynamic_cast<ConstantOfShapeLayerResource*>(resource_);
        if (!resource) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (input_blobs_.empty() || !input_blobs_[0]) {
            return Status(KRNERR_LAYER_ERR, "Error: layer has no input blob");
        }
        // The record holds one element of the fill value: none would fill
        // nothing, more would be written at the wrong stride.
        const DataType type = resource->value.GetDataType();
        const int bytes     = resource->value.GetBytesSize();
        if (bytes <= 0 || bytes != DataTypeUtils::GetBytesSize(type)) {
            const std::string message = "layer " + GetLayerName() + " (" + KindText() + ") stores a fill value of " +
                                        std::to_string(bytes) + " bytes, not one " + DataTypeText(type) + " element";
            LOGE("Error: %s\n", message.c_str());
            return Status(KRNERR_PARAM_ERR, message);
        }
        RETURN_ON_NEQ(RefuseDimsFromChangingValues(1), KRN_OK);
        const int change = DataFlagUtils::ChangeStatus(input_blobs_[0]->GetFlag());
        for (Blob* output : output_blobs_) {
            if (!output) {
                continue;
            }
            int flag = change;
            if (!IsFoldedConstantOutput(runtime_mode_, const_resource_, output)) {
                flag |= DATA_FLAG_ALLOCATE_IN_FORWARD;
            }
            output->SetFlag(flag);
            output->GetBlobDesc().data_type = FillType(*resource);
        }
        return Status();
    }

private:
    static DataType FillType(const ConstantOfShapeLayerResource& resource) {
        const DataType stored = resource.value.GetDataType();
        return HoldsFloatValues(stored) ? DATA_TYPE_FLOAT : stored;
    }
};

REGISTER_LAYER(ConstantOfShapeLayer, LAYER_CONSTANT_OF_SHAPE);

}  // namespace krni
