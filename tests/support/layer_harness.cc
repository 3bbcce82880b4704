/*
 * Runs one layer without a network around it and compares a device's results with those of the
 * naive device. A test adds inputs, outputs and constants to a harness, then calls Init, Reshape
 * and Forward in that order; InferShapes is a shorter path that stops at the output types and
 * shapes. RunAcc goes below the layer and drives a device's acceleration directly.
 * ExpectDeviceMatchesNaive applies one setup to two harnesses, runs both and compares their
 * outputs.
 */
#include "layer_harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "arm_layer_harness.h"
#include "krn/core/abstract_device.h"
#include "krn/layer/layer_creator.h"
#include "metal_layer_harness.h"
#include "ncnn_net.h"

namespace nimbo_test {

namespace {

std::vector<float> RoundedToHalf(std::vector<float> values) {
    for (float& value : values) {
        value = HalfRounded(value);
    }
    return values;
}

// Decides how outputs are compared: these types within a tolerance, others exactly.
bool IsFloatType(krni::DataType data_type) {
    return data_type == krni::DATA_TYPE_FLOAT || data_type == krni::DATA_TYPE_HALF ||
           data_type == krni::DATA_TYPE_BFP16;
}

}  // namespace

// A null param is replaced by a default LayerParam, so param_ is not null afterwards; resource_
// may stay null.
LayerHarness::LayerHarness(krni::LayerType type, std::shared_ptr<krni::LayerParam> param,
                           std::shared_ptr<krni::LayerResource> resource)
    : device(krni::GetDevice(krni::DEVICE_NAIVE)),
      type_(type),
      param_(param ? std::move(param) : std::make_shared<krni::LayerParam>()),
      resource_(std::move(resource)) {}

LayerHarness::~LayerHarness() {
    // The layer's acc may hold constant blobs; drop it before the pool and the blobs.
    layer_.reset();
    // The context is a member and is destroyed after this body, so it outlives the layer
    // initialised with it.
    runtime_pool_.reset();
}

krni::Blob* LayerHarness::AddInput(const krni::DimsVector& dims, krni::DataType data_type,
                                   const std::vector<float>& values, const std::string& name) {
    // The flag is read while values are added, so it must be set before the first AddInput or
    // AddConstant. Other data types are passed on unrounded.
    const bool rounded = round_values_to_half && data_type == krni::DATA_TYPE_FLOAT;
    // The default name counts the inputs already present, named ones included: the third input
    // becomes input2 even if the first two have names of their own.
    krni::Blob* blob = blobs.Make(dims, data_type, rounded ? RoundedToHalf(values) : values,
                                  name.empty() ? "input" + std::to_string(inputs_.size()) : name);
    inputs_.push_back(blob);
    return blob;
}

// Only the pointer is kept and the values are not rounded; the blob must stay alive while the
// harness uses it.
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
    // No dims are given here; the buffer is allocated later by AllocateOutputs.
    krni::Blob* blob = blobs.MakeEmpty(name.empty() ? "output" + std::to_string(outputs_.size()) : name, data_type);
    outputs_.push_back(blob);
    // Runs parallel to outputs_, and AllocateOutputs indexes both with the same i, so each push to
    // one needs a push to the other. Zero means nothing has been allocated yet.
    output_bytes_.push_back(0);
    return blob;
}

void LayerHarness::AddOutput(krni::Blob* blob) {
    outputs_.push_back(blob);
    output_bytes_.push_back(0);
}

void LayerHarness::AddConstant(const std::string& name, const krni::DimsVector& dims, krni::DataType data_type,
                               const std::vector<float>& values) {
    const bool rounded = round_values_to_half && data_type == krni::DATA_TYPE_FLOAT;
    // A staging blob turns the floats into the bytes of data_type, and those bytes are then copied
    // into the buffer the layer reads.
    krni::Blob* staging = blobs.Make(dims, data_type, rounded ? RoundedToHalf(values) : values);
    auto buffer = std::make_shared<krni::RawBuffer>(static_cast<int>(BlobFactory::ByteSize(staging)), dims);
    std::memcpy(buffer->data<char>(), BlobFactory::Data(staging), BlobFactory::ByteSize(staging));
    buffer->SetDataType(data_type);
    // A constant added under a name already in use replaces the earlier one.
    constants[name] = buffer;
}

// Used by both InferShapes and Init, and each call replaces the previous layer, so state from an
// earlier call does not carry over.
krni::Status LayerHarness::CreateLayer() {
    layer_.reset(krni::CreateLayer(type_));
    if (!layer_) {
        return krni::Status(krni::KRNERR_PARAM_ERR, "CreateLayer failed");
    }
    layer_->SetLayerName("layer");
    layer_->SetRuntimeMode(runtime_mode);
    // The layer is handed pointers to the harness's own maps, not copies, before it infers or
    // initialises anything.
    layer_->SetConstantResource(&constants);
    layer_->SetConstantResourceFlag(use_constant_flags ? &constant_flags : nullptr);
    return krni::Status();
}

krni::Status LayerHarness::InferShapes() {
    krni::Status status = CreateLayer();
    if (status != krni::KRN_OK) {
        return status;
    }
    // Works without a device, context or output memory. The blobs and parameters are handed over
    // first, then the types are inferred, then the shapes; the first failure ends the sequence.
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
    // The device may return no context, hence the checks. Precision and library are set before the
    // layer's Init, which receives the context.
    if (context_) context_->SetPrecision(precision);
    if (context_ && !library_path.empty()) {
        status = context_->LoadLibrary(library_path);
        if (status != krni::KRN_OK) {
            return status;
        }
    }
    runtime_pool_ = std::make_unique<krni::Blob1DMemoryPool>(device);
    status =
        layer_->Init(context_.get(), param_.get(), resource_.get(), inputs_, outputs_, device, enable_const_folder);
    if (status != krni::KRN_OK) {
        return status;
    }
    layer_->SetRuntimeBlobMemoryPool(runtime_pool_.get());
    // Comes after the layer's Init so that the sizes are taken from the output blobs as Init left
    // them.
    AllocateOutputs();
    return status;
}

krni::Status LayerHarness::Reshape() {
    krni::Status status = layer_->Reshape();
    if (status == krni::KRN_OK) {
        // Only a successful reshape may lead to new buffers; after a failure the old ones stay.
        AllocateOutputs();
    }
    return status;
}

krni::Status LayerHarness::Forward() {
    // layer_ is null until Init has run, so neither this nor Reshape may be called first.
    return layer_->Forward();
}

void LayerHarness::AllocateOutputs() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        krni::Blob* blob = outputs_[i];
        // These outputs get their memory while the layer runs, so none is set aside here.
        if (blob->NeedAllocateInForward()) {
            continue;
        }
        const size_t bytes = OutputBytes(blob);
        // A buffer is kept as long as its size is unchanged: an output of 48 bytes at Init and
        // again after Reshape keeps its buffer, while one that grows to 96 gets a new one.
        if (!blob->GetHandle().base || bytes != output_bytes_[i]) {
            AllocateOutput(blob);
            output_bytes_[i] = bytes;
        }
    }
}

// Nothing here infers shapes or allocates, so the outputs must arrive with their dims and memory
// in place.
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
    // Forward is skipped when Init fails, and the Init error is returned.
    return status != krni::KRN_OK ? status : acc->Forward(inputs, outputs);
}

std::unique_ptr<LayerHarness> MakeLayerHarness(krni::DeviceType device_type, krni::LayerType type,
                                               std::shared_ptr<krni::LayerParam> param,
                                               std::shared_ptr<krni::LayerResource> resource) {
    switch (device_type) {
        case krni::DEVICE_NAIVE:
            return std::make_unique<LayerHarness>(type, std::move(param), std::move(resource));
        case krni::DEVICE_ARM:
            return std::make_unique<ArmLayerHarness>(type, std::move(param), std::move(resource));
        case krni::DEVICE_METAL:
            return std::make_unique<MetalLayerHarness>(type, std::move(param), std::move(resource));
        default:
            // A device without a harness gives null, which the caller has to check.
            return nullptr;
    }
}

// The ASSERT macros return from this function only; a test that goes on afterwards must check for
// a fatal failure itself.
void ExpectDeviceMatchesNaive(krni::DeviceType device_type, krni::LayerType type,
                              const std::shared_ptr<krni::LayerParam>& param,
                              const std::function<void(LayerHarness&)>& setup,
                              const std::shared_ptr<krni::LayerResource>& resource) {
    // Each side gets its own copy of param, so a change one layer makes to it cannot reach the
    // other. The resource is shared by both.
    LayerHarness naive(type, param ? param->Copy() : nullptr, resource);
    std::unique_ptr<LayerHarness> other =
        MakeLayerHarness(device_type, type, param ? param->Copy() : nullptr, resource);
    ASSERT_NE(other, nullptr) << "no harness for device " << device_type;
    // Must come before setup, which adds the values. When the device stores floats as halves, the
    // reference then starts from the same rounded numbers, and the comparison does not count the
    // input rounding as an error.
    naive.round_values_to_half = other->StoresFloatAsHalf();
    setup(naive);
    // setup runs once per harness, so it must add the same blobs and values both times; random
    // data needs a fixed seed.
    setup(*other);
    // Init, Reshape and Forward, as a network runs a layer.
    ASSERT_EQ(naive.Init(), krni::KRN_OK) << "reference of layer type " << type;
    ASSERT_EQ(naive.Reshape(), krni::KRN_OK) << "reference of layer type " << type;
    ASSERT_EQ(naive.Forward(), krni::KRN_OK) << "reference of layer type " << type;
    krni::Status status = other->Init();
    ASSERT_EQ(status, krni::KRN_OK) << "device " << device_type << " layer type " << type << ": " << status.message();
    status = other->Reshape();
    ASSERT_EQ(status, krni::KRN_OK) << "device " << device_type << " layer type " << type << ": " << status.message();
    status = other->Forward();
    ASSERT_EQ(status, krni::KRN_OK) << "device " << device_type << " layer type " << type << ": " << status.message();
    ASSERT_EQ(naive.OutputCount(), other->OutputCount());
    for (size_t i = 0; i < naive.OutputCount(); ++i) {
        const std::vector<float> expected = naive.OutputValues(i);
        const std::vector<float> actual = other->OutputValues(i);
        // Fatal, because the element-wise comparison below relies on equal lengths.
        ASSERT_EQ(expected.size(), actual.size()) << "output " << i;
        const krni::DataType reference_type = naive.output(i)->GetBlobDesc().data_type;
        const krni::DataType data_type = other->output(i)->GetBlobDesc().data_type;
        // A half output against a float reference is the one type difference accepted.
        const bool half_of_float = reference_type == krni::DATA_TYPE_FLOAT && data_type == krni::DATA_TYPE_HALF;
        if (!half_of_float) {
            EXPECT_EQ(reference_type, data_type) << "output " << i;
        }
        if (!IsFloatType(data_type)) {
            EXPECT_EQ(expected, actual) << "output " << i;
            continue;
        }
        // The tolerance depends on whether the device's output is stored as something other than
        // full float. The result is the index of the first element outside it, or -1 when all
        // agree.
        const int64_t bad = FirstDisagreement(expected, actual, DeviceTolerance(data_type != krni::DATA_TYPE_FLOAT));
        EXPECT_EQ(bad, -1) << "output " << i << " element " << bad << ": " << expected[bad < 0 ? 0 : bad] << " vs "
                           << actual[bad < 0 ? 0 : bad];
    }
}

}  // namespace nimbo_test
