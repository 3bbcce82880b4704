#include "krn/core/macro.h"
#include "krn/core/reduced_precision.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_data_types.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/scatter_rule.h"
#include "krn/utils/index_values.h"

namespace krni {

// Gathers entries of the data along `axis` at the indices. The data is input 0
// or the resource's `data`; the indices are the last input or the resource's
// `indices`. Output dims: the data dims with the entry at `axis` replaced by
// all the indices dims.
class GatherLayer : public BaseLayer {
public:
    GatherLayer() : BaseLayer(LAYER_GATHER) { derives_param_ = true; }

    // An index outside the data fails the forward, also where the data has
    // an empty dim off the axis.
    bool FailsOnInputValues() const override { return true; }

    Status InferOutputDataType() override {
        // The type the network's precision gave the output's float values.
        const DataType precision_type = output_blobs_[0]->GetBlobDesc().data_type;
        BaseLayer::InferOutputDataType();
        GatherLayerParam* param = nullptr;
        GatherLayerResource* resource = nullptr;
        RETURN_ON_NEQ(CheckRecords(param, resource), KRN_OK);
        if (!param->indices_in_resource) {
            // The kernels read whole numbers of any width by value. A
            // constant is loaded as it is stored, so one of another type is
            // refused. A network input of indices is held as int32, filled
            // by value; a layer's output keeps the width its writer gives it
            // (the network gives it back), and one of float values is refused.
            Blob* indices = input_blobs_.back();
            RawBuffer* constant = FindConstant(indices->GetBlobDesc().name);
            if (constant && !HoldsIndexValues(constant->GetDataType())) {
                const std::string reason = "the indices, constant " + indices->GetBlobDesc().name + ", are of type " +
                                           DataTypeText(constant->GetDataType()) + ", not whole numbers";
                return RefuseNamingLayer("GatherLayer", layer_name_, reason.c_str(), false);
            }
            if (!constant) {
                indices->GetBlobDesc().data_type = DATA_TYPE_INT32;
            }
        }
        // The output holds the data it gathers: with the data stored, input 0
        // is not read and its type says nothing of the output's. Stored
        // floats of any width are gathered by value in the type the
        // precision gives float blobs, as the layers after it compute them.
        DataType& output = output_blobs_[0]->GetBlobDesc().data_type;
        if (!param->data_in_resource) {
            output = input_blobs_[0]->GetBlobDesc().data_type;
        } else {
            const DataType stored = resource->data.GetDataType();
            output = HoldsFloatValues(stored) && HoldsFloatValues(precision_type) ? precision_type : stored;
        }
        return Status();
    }

    // The stored data, handed to the acc in the output's type.
    std::vector<RecordOperand> RecordOperands() const override {
        auto* param = dynamic_cast<GatherLayerParam*>(param_);
        auto* resource = dynamic_cast<GatherLayerResource*>(resource_);
        if (!param || !param->data_in_resource || !resource || output_blobs_.empty() || !output_blobs_[0]) {
            return {};
        }
        RecordOperand data = StoredOperandByValue(0, *resource, &GatherLayerResource::data, "stored data");
        data.computed = output_blobs_[0]->GetBlobDesc().data_type;
        return {data};
    }

    Status InferOutputShape(bool ignore_error) override {
        BaseLayer::InferOutputShape(ignore_error);
        GatherLayerParam* param = nullptr;
        GatherLayerResource* resource = nullptr;
        RETURN_ON_NEQ(CheckRecords(param, resource), KRN_OK);
        // The axis is normalised in the acc's record, from the model's axis
        // at every shape step.
        param = RefreshDerivedParam<GatherLayerParam>();
        const DimsVector data_dims =
            param->data_in_resource ? resource->data.GetBufferDims() : input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector indices_dims =
            param->indices_in_resource ? resource->indices.GetBufferDims() : input_blobs_.back()->GetBlobDesc().dims;
        const int rank = static_cast<int>(data_dims.size());
        const int axis = param->axis < 0 ? param->axis + rank : param->axis;
        if (axis < 0 || axis >= rank) {
            return Status(KRNERR_PARAM_ERR, "GatherLayer has invalid axis");
        }
        param->axis = axis;
        // At the dims the instance runs at.
        const std::string refusal = ComputedHere() ? IndicesRefusal(*param, resource, data_dims, indices_dims) : "";
        if (!refusal.empty()) {
            return RefuseNamingLayer("GatherLayer", layer_name_, refusal.c_str(), ignore_error);
        }
        DimsVector output_dims(data_dims.begin(), data_dims.begin() + axis);
        output_dims.insert(output_dims.end(), indices_dims.begin(), indices_dims.end());
        output_dims.insert(output_dims.end(), data_dims.begin() + axis + 1, data_dims.end());
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }

private:
    // Indices known before the forward must fall inside the axis, and none
    // does where it holds no element: the reason of the first that does not,
    // or "".
    std::string IndicesRefusal(const GatherLayerParam& param, GatherLayerResource* resource, const DimsVector& data,
                               const DimsVector& indices) {
        const std::string empty = EmptyIndexedAxisRefusal(ScatterIndexing::kAlongAxis, data, indices, param.axis);
        if (!empty.empty()) {
            return empty;
        }
        if (param.indices_in_resource) {
            return KnownIndexValuesRefusal(&resource->indices, ScatterIndexing::kAlongAxis, data, param.axis);
        }
        const size_t last = input_blobs_.size() - 1;
        return KnownIndexValuesByValueRefusal(ConstantInput(last), data[param.axis],
                                              input_blobs_[last]->GetBlobDesc().name);
    }

    // The records, and enough inputs for the operands the resource does not hold.
    Status CheckRecords(GatherLayerParam*& param, GatherLayerResource*& resource) {
        param = dynamic_cast<GatherLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        resource = dynamic_cast<GatherLayerResource*>(resource_);
        if ((param->data_in_resource || param->indices_in_resource) && !resource) {
            return Status(KRNERR_MODEL_ERR, "Gather resource is invalid");
        }
        return CheckInputCount((param->data_in_resource ? 0 : 1) + (param->indices_in_resource ? 0 : 1));
    }
};

REGISTER_LAYER(GatherLayer, LAYER_GATHER);

}  // namespace krni
