#include "layer_harness.h"

#include <cstring>

#include "krn/core/abstract_device.h"
#include "krn/layer/layer_creator.h"

namespace nimbo_test {

LayerHarness::LayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param,
                           std::shared_ptr<krni::LayerResource> resource)
    : device(krni::GetDevice(krni::DEVICE_NAIVE)),
      type_(type),
      param_(param ? std::move(param) : std::make_shared<krni::LayerParam>()),
      resource_(std::move(resource)) {}

LayerHarness::~LayerHarness() {
    // The layer's acc may hold constant blobs; drop it before the pool and the blobs.
    layer_.reset();
    runtime_pool_.reset();
}

krni::Blob* LayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                   const std::vector<float>& values, const std::string& name) {
    krni::Blob* blob =
        blobs.Make(dims, data_type, values, name.empty() ? "input" + std::to_string(inputs_.size()) : name);
    inputs_.push_back(blob);
    return blob;
}

void LayerHarness::AddInput(krni::Blob* blob) {
    inputs_.push_back(blob);
}

krni::BlobInt8* LayerHarness::AddInt8Input(const krni::DimsVector& dims, const std::vector<int8_t>& values,
                                           const std::vector<float>& scales, const std::string& name) {
    krni::BlobInt8* blob =
        blobs.MakeInt8(dims, values, scales, {0}, name.empty() ? "input" + std::to_string(inputs_.size()) : name);
    inputs_.push_back(blob);
    return blob;
}

krni::Blob* LayerHarness::AddOutput(const std::string& name, krni::DataType data_type) {
    krni::Blob* blob = blobs.MakeEmpty(name.empty() ? "output" + std::to_string(outputs_.size()) : name, data_type);
    outputs_.push_back(blob);
    output_bytes_.push_back(0);
    return blob;
}

void LayerHarness::AddOutput(krni::Blob* blob) {
    outputs_.push_back(blob);
    output_bytes_.push_back(0);
}

void LayerHarness::AddConstant(const std::string& name, const krni::DimsVector& dims, krni::DataType data_type,
                               const std::vector<float>& values) {
    krni::Blob* staging = blobs.Make(dims, data_type, values);
    auto buffer = std::make_shared<krni::RawBuffer>(static_cast<int>(BlobFactory::ByteSize(staging)), dims);
    std::memcpy(buffer->data<char>(), BlobFactory::Data(staging), BlobFactory::ByteSize(staging));
    buffer->SetDataType(data_type);
    constants[name] = buffer;
}

krni::Status LayerHarness::CreateLayer() {
    layer_.reset(krni::CreateLayer(type_));
    if (!layer_) {
        return krni::Status(krni::KRNERR_PARAM_ERR, "CreateLayer failed");
    }
    layer_->SetLayerName("layer");
    layer_->SetRuntimeMode(runtime_mode);
    layer_->SetConstantResource(&constants);
    layer_->SetConstantResourceFlag(use_constant_flags ? &constant_flags : nullptr);
    return krni::Status();
}

krni::Status LayerHarness::InferShapes() {
    krni::Status status = CreateLayer();
    if (status != krni::KRN_OK) {
        return status;
    }
    layer_->InferShapeAhead(inputs_, outputs_, param_.get(), resource_.get());
    status = layer_->InferOutputDataType();
    if (status != krni::KRN_OK) {
        return status;
    }
    return layer_->InferOutputShape(false);
}

krni::Status LayerHarness::Init(bool enable_const_folder) {
    krni::Status status = CreateLayer();
    if (status != krni::KRN_OK) {
        return status;
    }
    if (!device) {
        return krni::Status(krni::KRNERR_DEVICE_NOT_SUPPORT, "no device");
    }
    context_.reset(device->CreateContext(0));
    if (context_) context_->SetPrecision(precision);
    runtime_pool_ = std::make_unique<krni::Blob1DMemoryPool>(device);
    status =
        layer_->Init(context_.get(), param_.get(), resource_.get(), inputs_, outputs_, device, enable_const_folder);
    if (status != krni::KRN_OK) {
        return status;
    }
    layer_->SetRuntimeBlobMemoryPool(runtime_pool_.get());
    AllocateOutputs();
    return status;
}

krni::Status LayerHarness::Reshape() {
    krni::Status status = layer_->Reshape();
    if (status == krni::KRN_OK) {
        AllocateOutputs();
    }
    return status;
}

krni::Status LayerHarness::Forward() {
    return layer_->Forward();
}

void LayerHarness::AllocateOutputs() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        krni::Blob* blob = outputs_[i];
        if (blob->NeedAllocateInForward()) {
            continue;
        }
        const size_t bytes = OutputBytes(blob);
        if (!blob->GetHandle().base || bytes != output_bytes_[i]) {
            AllocateOutput(blob);
            output_bytes_[i] = bytes;
        }
    }
}

krni::Status RunAcc(krni::LayerType type, krni::LayerParam* param, krni::LayerResource* resource,
                    const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs,
                    krni::DeviceType device_type) {
    krni::AbstractDevice* device = krni::GetDevice(device_type);
    if (!device) {
        return krni::Status(krni::KRNERR_DEVICE_NOT_SUPPORT, "no device");
    }
    std::unique_ptr<krni::AbstractLayerAcc> acc(device->CreateLayerAcc(type));
    if (!acc) {
        return krni::Status(krni::KRNERR_LAYER_ERR, "no acceleration for the type");
    }
    std::unique_ptr<krni::Context> context(device->CreateContext(0));
    krni::Status status = acc->Init(context.get(), param, resource, inputs, outputs);
    return status != krni::KRN_OK ? status : acc->Forward(inputs, outputs);
}

}  // namespace nimbo_test
