#include "krn/layer/base_layer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/blob_transfer_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Device type of blobs handed over from an outside accelerator: its layers must
// run even when their outputs are constant, unless the folder is on.
constexpr DeviceType kExternalBlobDevice = static_cast<DeviceType>(0x1020);

}  // namespace

BaseLayer::BaseLayer(LayerType type) : type_(type) {}

BaseLayer::~BaseLayer() {
    delete layer_acc_;
    layer_acc_ = nullptr;
}

Status BaseLayer::Init(Context* context, LayerParam* param, LayerResource* resource, std::vector<Blob*>& inputs,
                       std::vector<Blob*>& outputs, AbstractDevice* device, bool enable_const_folder) {
    SetLayerInputs(inputs, outputs, param, resource);
    enable_const_folder_ = enable_const_folder;

    // Everything below reads the first output; a model may describe a node without one.
    if (output_blobs_.empty() || !output_blobs_[0]) {
        LOGE("Error: layer(%s) has no output blob\n", layer_name_.c_str());
        return Status(KRNERR_LAYER_ERR, "layer has no output blob");
    }
    if (!WritesOutputs(output_blobs_.size())) {
        LOGE("Error: layer(%s) names %zu outputs, more than its kind writes\n", layer_name_.c_str(),
             output_blobs_.size());
        return Status(KRNERR_PARAM_ERR, "layer " + layer_name_ + " names outputs its kind never writes");
    }
    if (!device) {
        LOGE("Error: layer(%s) has no device\n", layer_name_.c_str());
        return Status(KRNERR_PARAM_ERR, "layer device is nil");
    }

    Status status = InferOutputDataType();
    if (status != KRN_OK) {
        LOGE("InferOutputDataType failed\n");
        return status;
    }
    // In the folding run too, which runs before the network is made.
    RETURN_ON_NEQ(RefuseChangingRecordValues(), KRN_OK);
    RETURN_ON_NEQ(RefuseUnreadRecordValueTypes(), KRN_OK);
    if (!output_blobs_[0]->NeedAllocateInForward()) {
        status = InferOutputShape(false);
        if (status != KRN_OK) {
            LOGE("InferOutputShape failed\n");
            return status;
        }
    } else if (runtime_mode_ == RUNTIME_MODE_NORMAL && !IsOutputConstant() &&
               std::none_of(input_blobs_.begin(), input_blobs_.end(),
                            [](Blob* input) { return input && input->NeedAllocateInForward(); })) {
        // Outputs this kind sizes by values get memory only in the folding
        // run: sized by values that change, they would have none at the
        // forward. (An input sized so was its writer's to refuse.)
        RETURN_ON_NEQ(RefuseDimsFromChangingValues(input_blobs_.size()), KRN_OK);
    }
    if (runtime_mode_ == RUNTIME_MODE_NORMAL) {
        RETURN_ON_NEQ(CheckOutputDims(), KRN_OK);
        RETURN_ON_NEQ(CheckEmptyInputs(), KRN_OK);
    }
    // A layer the folder computes is never made by the normal run: its types
    // are held to the kind's in the folding run (Shape's int32 dims through a
    // float function).
    if (runtime_mode_ == RUNTIME_MODE_NORMAL || IsOutputConstant()) {
        RETURN_ON_NEQ(CheckKindDataTypes(type_, layer_name_, KindText(), input_blobs_, RecordOperands()), KRN_OK);
    }

    const DeviceType device_type = device->GetDeviceType();
    if (device_type != DEVICE_NAIVE && IsOutputConstant() &&
        !(device_type == kExternalBlobDevice && !enable_const_folder_)) {
        return Status();
    }

    // A second Init replaces the acc of the first.
    delete layer_acc_;
    const bool quantised = param_ && param_->quantized;
    layer_acc_ =
        quantised ? device->CreateQuantisedLayerAcc(type_, int8_scale_records_) : device->CreateLayerAcc(type_);
    if (!layer_acc_) {
        LOGE("layer acc of type(%d) is nil\n", static_cast<int>(type_));
        return Status(KRNERR_LAYER_ERR, "layer acc is nil");
    }
    // The folding run computes only the layers whose outputs are constant;
    // the device's own acceleration answers for the others when it makes them.
    if (Blob* uncomputed = ComputedHere() ? InputOfUncomputedType(layer_acc_) : nullptr) {
        // The device may compute the type by another acceleration of the
        // kind, which would not quantise.
        AbstractLayerAcc* other =
            quantised ? nullptr : device->CreateLayerAccComputing(type_, uncomputed->GetBlobDesc().data_type);
        if (!other || InputOfUncomputedType(other)) {
            delete other;
            return UncomputedTypeStatus(uncomputed, device_type);
        }
        delete layer_acc_;
        layer_acc_ = other;
    }
    layer_acc_->SetRuntimeMode(runtime_mode_);
    layer_acc_->SetConstantResource(const_resource_);
    layer_acc_->SetConstantResourceFlag(const_resource_flag_);
    ConvertStoredOperands();
    return layer_acc_->Init(context, GetAccParam(), GetAccResource(), input_blobs_, output_blobs_);
}

Status BaseLayer::Reshape() {
    if (output_blobs_.empty() || !output_blobs_[0]) {
        LOGE("Error: layer(%s) has no output blob\n", layer_name_.c_str());
        return Status(KRNERR_LAYER_ERR, "layer has no output blob");
    }
    if (!output_blobs_[0]->NeedAllocateInForward()) {
        RETURN_ON_NEQ(InferOutputShape(false), KRN_OK);
        RETURN_ON_NEQ(CheckOutputDims(), KRN_OK);
        RETURN_ON_NEQ(CheckEmptyInputs(), KRN_OK);
    }
    if (!layer_acc_) {
        LOGE("layer acc is nil\n");
        return Status(KRNERR_LAYER_ERR, "layer acc is nil");
    }
    RETURN_ON_NEQ(layer_acc_->ReloadConstantBlobs(input_blobs_, true), KRN_OK);
    return layer_acc_->Reshape(input_blobs_, output_blobs_);
}

Status BaseLayer::Forward() {
    if (!layer_acc_) {
        LOGE("layer acc is nil\n");
        return Status(KRNERR_LAYER_ERR, "layer acc is nil");
    }
    if (runtime_mode_ == RUNTIME_MODE_NORMAL) {
        RETURN_ON_NEQ(layer_acc_->BeforeForward(input_blobs_, output_blobs_), KRN_OK);
        const bool external_input = !input_blobs_.empty() && input_blobs_[0] &&
                                    input_blobs_[0]->GetBlobDesc().device_type == kExternalBlobDevice;
        if ((!IsOutputConstant() || (external_input && !enable_const_folder_)) &&
            (FailsOnInputValues() || !OutputsAreEmpty())) {
            RETURN_ON_NEQ(layer_acc_->Forward(input_blobs_, output_blobs_), KRN_OK);
        }
        return layer_acc_->AfterForward(input_blobs_, output_blobs_);
    }

    // Constant folding: a layer with a changing output only learns its shapes,
    // from the values it reads into its record that the folding computed.
    RETURN_ON_NEQ(PublishFoldedRecordValues(), KRN_OK);
    const Status shape = InferOutputShape(true);
    RETURN_ON_NEQ(layer_acc_->BeforeForward(input_blobs_, output_blobs_), KRN_OK);
    if (!IsOutputConstant()) {
        RETURN_ON_NEQ(InferOutputShape(false), KRN_OK);
        return layer_acc_->AfterForward(input_blobs_, output_blobs_);
    }
    // The network never makes a layer the folder computes, so it computes
    // here as the network's would: through its shape step and its refusals,
    // whatever feeds it (dims folded from the network's), its acc taking the
    // record that step filled, and no kernel reading a blob of no element.
    // Only a kind whose record values are not known as constants meets them
    // in the acc's step above, which refuses them there.
    const std::vector<size_t> value_inputs = RecordValueInputs(input_blobs_.size());
    const bool values_unknown = std::any_of(value_inputs.begin(), value_inputs.end(), [&](size_t index) {
        return index < input_blobs_.size() && input_blobs_[index] && !ConstantInput(index);
    });
    if (shape != KRN_OK && !values_unknown) {
        return shape;
    }
    RETURN_ON_NEQ(CheckOutputDims(true), KRN_OK);
    RETURN_ON_NEQ(CheckEmptyInputs(true), KRN_OK);
    RETURN_ON_NEQ(layer_acc_->AllocateRuntimeOutputBlob(input_blobs_, output_blobs_), KRN_OK);
    RETURN_ON_NEQ(layer_acc_->Reshape(input_blobs_, output_blobs_), KRN_OK);
    if (FailsOnInputValues() || !OutputsAreEmpty()) {
        RETURN_ON_NEQ(layer_acc_->Forward(input_blobs_, output_blobs_), KRN_OK);
    }
    return layer_acc_->AfterForward(input_blobs_, output_blobs_);
}

bool BaseLayer::OutputsAreEmpty() const {
    // Dims the last forward set (no row kept) say nothing of the next one.
    if (output_blobs_.empty() || ForwardSetsOutputDims()) {
        return false;
    }
    for (Blob* blob : output_blobs_) {
        const DimsVector& dims = blob->GetBlobDesc().dims;
        // The folding run asks once its shape step has set them.
        const bool planned = runtime_mode_ == RUNTIME_MODE_NORMAL;
        if (dims.empty() || (planned && DataFlagUtils::AllocateInForward(blob->GetFlag())) ||
            DimsVectorUtils::CheckedCount(dims) != 0) {
            return false;
        }
    }
    return true;
}

std::vector<Blob*> BaseLayer::GetInputBlobs() {
    return input_blobs_;
}

std::vector<Blob*> BaseLayer::GetOutputBlobs() {
    return output_blobs_;
}

Status BaseLayer::InferShapeAhead(std::vector<Blob*>& inputs, std::vector<Blob*>& outputs, LayerParam* param,
                                  LayerResource* resource) {
    SetLayerInputs(inputs, outputs, param, resource);
    InferOutputShape(runtime_mode_ != RUNTIME_MODE_NORMAL);
    return Status();
}

Status BaseLayer::InferDataTypeAhead(std::vector<Blob*>& inputs, std::vector<Blob*>& outputs, LayerParam* param,
                                     LayerResource* resource) {
    SetLayerInputs(inputs, outputs, param, resource);
    if (output_blobs_.empty() || !output_blobs_[0] || !WritesOutputs(output_blobs_.size())) {
        return Status(KRNERR_LAYER_ERR, "layer has no output blob its kind writes");
    }
    return InferOutputDataType();
}

Status BaseLayer::InferOutputShape(bool ignore_error) {
    for (Blob* blob : input_blobs_) {
        RawBuffer* buffer = FindConstant(blob->GetBlobDesc().name);
        if (!buffer) {
            continue;
        }
        blob->GetBlobDesc().data_type = buffer->GetDataType();
        if (DataFlagUtils::ChangeStatus(blob->GetFlag()) == DATA_FLAG_CHANGE_NEVER) {
            blob->GetBlobDesc().dims = buffer->GetBufferDims();
        }
    }
    if (runtime_mode_ == RUNTIME_MODE_NORMAL || GetLayerChangeFlag() == DATA_FLAG_CHANGE_NEVER ||
        RecordValuesKnown()) {
        return FillLayerParamWithConstantResource();
    }
    return Status();
}

bool BaseLayer::RecordValuesKnown() {
    const std::vector<size_t> inputs = RecordValueInputs(input_blobs_.size());
    const auto named = [&](size_t index) { return index < input_blobs_.size() && input_blobs_[index]; };
    return std::any_of(inputs.begin(), inputs.end(), named) &&
           std::all_of(inputs.begin(), inputs.end(), [&](size_t index) {
               return !named(index) || FindConstant(input_blobs_[index]->GetBlobDesc().name);
           });
}

Status BaseLayer::PublishFoldedRecordValues() {
    if (!const_resource_) {
        return Status();
    }
    const std::vector<size_t> record_inputs = RecordValueInputs(input_blobs_.size());
    for (size_t index = 0; index < input_blobs_.size(); ++index) {
        Blob* input = input_blobs_[index];
        if (!input) {
            continue;
        }
        // Values the folding computed, which it publishes as constants only
        // once the whole graph has run: from the dims, new at every run; from
        // constants alone, once (a constant the model stores stays its own).
        // Another input's from the dims replace those an earlier run
        // published, computed for other dims.
        const std::string& name = input->GetBlobDesc().name;
        const bool record = std::find(record_inputs.begin(), record_inputs.end(), index) != record_inputs.end();
        const int change = DataFlagUtils::ChangeStatus(input->GetFlag());
        const bool computed = change == DATA_FLAG_CHANGE_IF_SHAPE_DIFFER
                                  ? record || FindConstant(name)
                                  : record && change == DATA_FLAG_CHANGE_NEVER && !FindConstant(name);
        const bool holds = input->GetHandle().base || DimsVectorUtils::CheckedCount(input->GetBlobDesc().dims) == 0;
        if (!computed || !holds) {
            continue;
        }
        std::shared_ptr<RawBuffer> values;
        RETURN_ON_NEQ(Blob2RawBuffer(input, values), KRN_OK);
        (*const_resource_)[name] = values;
    }
    return Status();
}

bool BaseLayer::ComputedHere() {
    return runtime_mode_ == RUNTIME_MODE_NORMAL || IsOutputConstant();
}

Status BaseLayer::InferOutputDataType() {
    int flag = DATA_FLAG_CHANGE_NEVER;
    // The output holds what the kind computes on: its first data input that
    // changes, else its first data input, a constant (not the indices beside
    // it); a kind reading its inputs itself, its first input that changes.
    const std::vector<RecordOperand> stored = RecordOperands();
    Blob* source = nullptr;
    Blob* changing_data = nullptr;
    Blob* data = nullptr;
    for (size_t i = 0; i < input_blobs_.size(); ++i) {
        Blob* blob = input_blobs_[i];
        RawBuffer* buffer = FindConstant(blob->GetBlobDesc().name);
        const bool computed_on = KindComputesOnInput(type_, i, stored);
        if (buffer) {
            blob->SetFlag(blob->GetFlag() | DATA_FLAG_CHANGE_NEVER);
            blob->GetBlobDesc().data_type = buffer->GetDataType();
        } else {
            if (!source) {
                source = blob;
            }
            if (!changing_data && computed_on) {
                changing_data = blob;
            }
        }
        if (!data && computed_on) {
            data = blob;
        }
        flag = DataFlagUtils::MinChangeStatus(flag, blob->GetFlag());
    }
    if (changing_data || data) {
        source = changing_data ? changing_data : data;
    }
    if (!source && !input_blobs_.empty()) {
        source = input_blobs_[0];
    }

    for (Blob* blob : output_blobs_) {
        if (source) {
            blob->GetBlobDesc().data_type = source->GetBlobDesc().data_type;
        }
        if (runtime_mode_ == RUNTIME_MODE_CONST_FOLD) {
            if (DataFlagUtils::ChangeStatus(flag) != DATA_FLAG_CHANGE_ALWAYS) {
                flag |= DATA_FLAG_ALLOCATE_IN_FORWARD;
            }
        } else if (FindConstant(blob->GetBlobDesc().name)) {
            flag = DataFlagUtils::ChangeStatus(flag);
        }
        blob->SetFlag(flag);
    }
    return Status();
}

Status BaseLayer::FillLayerParamWithConstantResource() {
    return Status();
}

void BaseLayer::SetLayerName(std::string layer_name) {
    layer_name_ = std::move(layer_name);
}

std::string BaseLayer::GetLayerName() {
    return layer_name_;
}

void BaseLayer::SetRuntimeMode(RuntimeMode runtime_mode) {
    runtime_mode_ = runtime_mode;
}

void BaseLayer::SetConstantResource(ConstantResource* constant_resource) {
    const_resource_ = constant_resource;
}

void BaseLayer::SetConstantResourceFlag(ConstantResourceFlag* constant_resource_flag) {
    const_resource_flag_ = constant_resource_flag;
}

void BaseLayer::SetRuntimeBlobMemoryPool(BlobMemoryPool* runtime_blob_pool) {
    if (layer_acc_) {
        layer_acc_->SetRuntimeBlobMemoryPool(runtime_blob_pool);
    }
}

void BaseLayer::SetInt8ScaleRecords(Int8ScaleRecords records) {
    int8_scale_records_ = std::move(records);
}

bool BaseLayer::IsOutputConstant() {
    return std::all_of(output_blobs_.begin(), output_blobs_.end(), [](Blob* blob) { return blob->IsConstant(); });
}

int BaseLayer::GetLayerChangeFlag() {
    int flag = DATA_FLAG_CHANGE_NEVER;
    for (Blob* blob : output_blobs_) {
        flag = DataFlagUtils::ChangeStatus(DataFlagUtils::MinChangeStatus(flag, blob->GetFlag()));
    }
    return flag;
}

void BaseLayer::SetLayerInputs(std::vector<Blob*>& inputs, std::vector<Blob*>& outputs, LayerParam* param,
                               LayerResource* resource) {
    // The caller may pass the layer's own lists back.
    if (&inputs != &input_blobs_) {
        input_blobs_ = inputs;
    }
    if (&outputs != &output_blobs_) {
        output_blobs_ = outputs;
    }
    // The own record outlives every rebinding to the same model record: an
    // acc may hold it.
    if (!derives_param_ || !param) {
        derived_param_.reset();
    } else if (param != param_ || !derived_param_) {
        derived_param_ = param->Copy();
    }
    param_ = param;
    resource_ = resource;
}

Status BaseLayer::CheckOutputDims(bool folded) {
    const DimsVector& dims = output_blobs_[0]->GetBlobDesc().dims;
    if (std::any_of(dims.begin(), dims.end(), [](int dim) { return dim < 0; })) {
        LOGE("Error: layer(%s) output dims is invalid\n", layer_name_.c_str());
        return Status(KRNERR_LAYER_ERR, "layer output dims is invalid");
    }
    // Devices size and index a blob by products of its dims in int (a plane
    // of width x height, say), some before any memory is planned: dims whose
    // product leaves int are refused here, for every device, folded outputs
    // included, which the devices load as constants. A dim of 0 counts as 1,
    // as the products of the other dims are still taken.
    for (Blob* output : output_blobs_) {
        if (!output || (!folded && DataFlagUtils::AllocateInForward(output->GetFlag()))) {
            continue;
        }
        int64_t extent = 1;
        for (int dim : output->GetBlobDesc().dims) {
            extent = DimsVectorUtils::CheckedProduct({extent, std::max(dim, 1)});
        }
        if (extent > INT_MAX) {
            const std::string& blob = output->GetBlobDesc().name;
            LOGE("Error: layer(%s) output %s is too large: blob memory size overflow\n", layer_name_.c_str(),
                 blob.c_str());
            return Status(KRNERR_INST_ERR,
                          "layer " + layer_name_ + ": output " + blob + " is too large: blob memory size overflow");
        }
    }
    return Status();
}

Status BaseLayer::CheckEmptyInputs(bool folded) {
    if (runtime_mode_ != RUNTIME_MODE_NORMAL && !folded) {
        return Status();
    }
    // Dims a forward computes are not known yet, but in the folding run once
    // the shape step has set them; empty dims are a scalar's, one element (a
    // reduction over every axis). A constant of no byte holds none, whatever
    // dims it keeps (a model keeps none for it).
    const auto count_of = [&](Blob* blob) {
        const RawBuffer* constant = FindConstant(blob->GetBlobDesc().name);
        if (constant && constant->GetBytesSize() == 0) {
            return int64_t{0};
        }
        return !folded && DataFlagUtils::AllocateInForward(blob->GetFlag())
                   ? int64_t{-1}
                   : DimsVectorUtils::CheckedCount(blob->GetBlobDesc().dims);
    };
    if (std::none_of(output_blobs_.begin(), output_blobs_.end(),
                     [&](Blob* blob) { return blob && count_of(blob) > 0; })) {
        return Status();
    }
    for (size_t i = 0; i < input_blobs_.size(); ++i) {
        Blob* input = input_blobs_[i];
        if (!input || count_of(input) != 0 || AcceptsEmptyInput(i)) {
            continue;
        }
        const std::string type = KindText();
        const std::string& blob = input->GetBlobDesc().name;
        LOGE("Error: layer(%s) of %s computes its output from blob %s, which holds no element\n", layer_name_.c_str(),
             type.c_str(), blob.c_str());
        return Status(KRNERR_PARAM_ERR, "layer " + layer_name_ + " (" + type +
                                            ") has no values to compute from: blob " + blob + " holds no element");
    }
    return Status();
}

std::string BaseLayer::KindText() const {
    return param_ && !param_->type.empty() ? param_->type : LayerTypeText(type_);
}

Status BaseLayer::RefuseDimsFromChangingValues(size_t count) {
    std::vector<size_t> inputs(count);
    std::iota(inputs.begin(), inputs.end(), size_t{0});
    return RefuseChangingInput(inputs, " takes its output dims from the values of blob ",
                               ", which change with every forward: no device computes that");
}

Status BaseLayer::RefuseChangingRecordValues() {
    return RefuseChangingInput(RecordValueInputs(input_blobs_.size()), " reads the values of blob ",
                               " when the instance is made or reshaped, but they change with every forward: "
                               "no device computes that");
}

Status BaseLayer::RefuseUnreadRecordValueTypes() {
    for (size_t index : RecordValueInputs(input_blobs_.size())) {
        Blob* input = index < input_blobs_.size() ? input_blobs_[index] : nullptr;
        if (!input) {
            continue;
        }
        const BlobDesc& desc = input->GetBlobDesc();
        const std::vector<DataType> types = RecordValueTypes(index);
        const bool empty = !desc.dims.empty() && !DataFlagUtils::AllocateInForward(input->GetFlag()) &&
                           DimsVectorUtils::CheckedCount(desc.dims) == 0;
        if (empty || std::find(types.begin(), types.end(), desc.data_type) != types.end()) {
            continue;
        }
        std::string read;
        for (size_t i = 0; i < types.size(); ++i) {
            read += (i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") + DataTypeText(types[i]);
        }
        const std::string message = "layer " + layer_name_ + " (" + KindText() + ") reads the values of blob " +
                                    desc.name + " as " + (read.empty() ? "no type" : read) + ", and it holds " +
                                    DataTypeText(desc.data_type);
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    return Status();
}

Status BaseLayer::RefuseChangingInput(const std::vector<size_t>& indices, const char* before, const char* after) {
    for (size_t index : indices) {
        Blob* input = index < input_blobs_.size() ? input_blobs_[index] : nullptr;
        if (!input || DataFlagUtils::ChangeStatus(input->GetFlag()) != DATA_FLAG_CHANGE_ALWAYS) {
            continue;
        }
        const std::string message =
            "layer " + layer_name_ + " (" + KindText() + ")" + before + input->GetBlobDesc().name + after;
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    return Status();
}

void BaseLayer::ConvertStoredOperands() {
    computed_resource_.reset();
    const std::vector<RecordOperand> stored = RecordOperands();
    for (const RecordOperand& operand : stored) {
        const DataType type = operand.computed != DATA_TYPE_AUTO
                                  ? operand.computed
                                  : StoredOperandComputedType(type_, input_blobs_, stored, operand);
        if (type == operand.data_type || !operand.values || !operand.holding) {
            continue;
        }
        const RawBuffer converted = FloatConstantByValue(*operand.values, type);
        if (converted.GetDataType() == type) {
            // A kind holds one such operand: its record is the model's but for it.
            computed_resource_ = operand.holding(converted);
        }
    }
}

Blob* BaseLayer::InputOfUncomputedType(AbstractLayerAcc* acc) const {
    const std::vector<RecordOperand> stored = RecordOperands();
    for (size_t i = 0; i < input_blobs_.size(); ++i) {
        Blob* input = input_blobs_[i];
        if (input && KindComputesOnInput(type_, i, stored) && !acc->ComputesDataType(input->GetBlobDesc().data_type)) {
            return input;
        }
    }
    return nullptr;
}

Status BaseLayer::UncomputedTypeStatus(Blob* input, DeviceType device_type) const {
    const BlobDesc& desc = input->GetBlobDesc();
    const std::string type = DataTypeText(desc.data_type);
    const std::string message = "layer " + layer_name_ + " (" + KindText() + ") has no " + type +
                                " implementation on device " + DeviceTypeText(device_type) + ": blob " + desc.name +
                                " holds " + type;
    LOGE("Error: %s\n", message.c_str());
    return Status(KRNERR_LAYER_ERR, message);
}

Status BaseLayer::CheckInputCount(size_t count) {
    if (input_blobs_.size() < count) {
        return Status(KRNERR_PARAM_ERR, "Error: layer has too few inputs");
    }
    return Status();
}

void BaseLayer::SetOutputsAllocateInForward() {
    for (Blob* blob : output_blobs_) {
        blob->SetFlag(blob->GetFlag() | DATA_FLAG_ALLOCATE_IN_FORWARD);
    }
}

void BaseLayer::SetOutputsAllocateInForwardForConstantInput() {
    if (runtime_mode_ == RUNTIME_MODE_CONST_FOLD && !input_blobs_.empty() &&
        FindConstant(input_blobs_[0]->GetBlobDesc().name)) {
        SetOutputsAllocateInForward();
    }
}

Status BaseLayer::CheckExactInputs(size_t count, const char* what, bool quiet) {
    if (input_blobs_.size() == count) {
        return Status();
    }
    const size_t named = input_blobs_.size();
    const std::string message = "layer " + layer_name_ + " (" + KindText() + ") reads " + what +
                                ", and the node names " + std::to_string(named) + (named == 1 ? " input" : " inputs");
    if (!quiet) {
        LOGE("Error: %s\n", message.c_str());
    }
    return Status(KRNERR_PARAM_ERR, message);
}

RawBuffer* BaseLayer::ConstantInput(size_t index) {
    return index < input_blobs_.size() && input_blobs_[index] ? FindConstant(input_blobs_[index]->GetBlobDesc().name)
                                                              : nullptr;
}

RawBuffer* BaseLayer::FindConstant(const std::string& name) {
    if (!const_resource_) {
        return nullptr;
    }
    auto it = const_resource_->find(name);
    return it == const_resource_->end() ? nullptr : it->second.get();
}

}  // namespace krni
