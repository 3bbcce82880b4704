#include "krn/core/instance.h"

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_network.h"
#include "krn/core/blob.h"
#include "krn/core/const_folder.h"
#include "krn/core/default_network.h"
#include "krn/core/macro.h"
#include "krn/core/net_structure_queries.h"
#include "krn/core/reduced_precision.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/default_model_interpreter.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

namespace {

// Devices that may run a model without folding; folding is the fallback there.
constexpr DeviceType kFoldOnFailureDevice = static_cast<DeviceType>(0x1020);

bool SameConvertParam(const MatConvertParam& a, const MatConvertParam& b) {
    return a.scale == b.scale && a.bias == b.bias && a.reverse_channel == b.reverse_channel;
}

// A kept output mat may be written again only when it has the blob's shape and
// the requested device and type: anything else would write past its buffer.
bool MatFits(const Mat& mat, const DimsVector& dims, DeviceType device, MatType mat_type) {
    return DimsVectorUtils::Equal(mat.GetDims(), dims) && mat.GetDeviceType() == device && mat.GetMatType() == mat_type;
}

// The blob of `name`, the first in name order when `name` is empty (which then
// names it); `kind` is "input" or "output".
Status FindBlob(BlobMap& blobs, const std::string& kind, std::string& name, Blob** blob) {
    if (name.empty() && !blobs.empty()) {
        name = blobs.begin()->first;
    }
    auto found = blobs.find(name);
    if (found == blobs.end()) {
        LOGE("instance dont have the %s with name: %s\n", kind.c_str(), name.c_str());
        return Status(KRNERR_MODEL_ERR, "instance dont have the " + kind + " with name");
    }
    *blob = found->second;
    return Status();
}

// The converter kept for the name, created over the blob on first use.
std::shared_ptr<BlobConverter>& ConverterFor(std::map<std::string, std::shared_ptr<BlobConverter>>& converters,
                                             const std::string& name, Blob* blob) {
    std::shared_ptr<BlobConverter>& converter = converters[name];
    if (!converter) {
        converter = std::make_shared<BlobConverter>(blob);
    }
    return converter;
}

// The type the model declares for a network input: float where it declares none.
DataType DeclaredInputType(AbstractModelInterpreter* interpreter, const std::string& name) {
    auto* model = dynamic_cast<DefaultModelInterpreter*>(interpreter);
    NetStructure* structure = model ? model->GetNetStructure() : nullptr;
    return structure ? InputDataType(*structure, name, DATA_TYPE_FLOAT) : DATA_TYPE_FLOAT;
}

// The present dims of the network's inputs.
InputShapesMap InputDims(AbstractNetwork* network) {
    BlobMap blobs;
    network->GetAllInputBlobs(blobs);
    InputShapesMap dims;
    for (const auto& blob : blobs) {
        dims[blob.first] = blob.second->GetBlobDesc().dims;
    }
    return dims;
}

}  // namespace

Instance::Instance(NetworkConfig& net_config, ModelConfig& model_config)
    : net_config_(net_config), model_config_(model_config) {}

Instance::~Instance() {
    DeInit();
    const_folder_.reset();
    interpreter_.reset();
    input_converters_.clear();
    output_converters_.clear();
    output_mats_.clear();
    output_mats_converted_.clear();
    output_mats_param_.clear();
}

Status Instance::Init(std::shared_ptr<AbstractModelInterpreter> interpreter, InputShapesMap inputs_shape) {
    return Init(interpreter, inputs_shape, inputs_shape);
}

Status Instance::Init(std::shared_ptr<AbstractModelInterpreter> interpreter, InputShapesMap min_inputs_shape,
                      InputShapesMap max_inputs_shape) {
    AbstractDevice* device = GetDevice(net_config_.device_type);
    if (!device) {
        return Status(KRNERR_DEVICE_NOT_SUPPORT);
    }

    // A copy of its own, so that graph passes leave the engine's model alone.
    interpreter_ = interpreter ? interpreter->Copy() : nullptr;
    if (!interpreter_) {
        LOGI("Interpreter Copy failed, use interpreter in params instead\n");
        interpreter_ = interpreter;
    }
    auto* default_interpreter = dynamic_cast<DefaultModelInterpreter*>(interpreter_.get());
    if (default_interpreter && default_interpreter->GetNetResource()) {
        // Stored narrow, float values pass the type step of every float blob.
        // A record of no bytes keeps no dims in any format: it holds no
        // element, as its readers and the shape steps take it.
        for (auto& constant : default_interpreter->GetNetResource()->constants) {
            HoldFloatValuesAsFloat(constant.second);
            if (constant.second && constant.second->GetBytesSize() == 0 &&
                constant.second->GetBufferDims().empty()) {
                constant.second = std::make_shared<RawBuffer>(*constant.second);
                constant.second->SetBufferDims({0});
            }
        }
    }

    NetworkType network_type = net_config_.network_type;
    if (network_type == NETWORK_TYPE_AUTO) {
        network_type = device->ConvertAutoNetworkType();
    }
    network_ = NetworkImplManager::GetNetworkImpl(network_type);
    if (!network_) {
        LOGE("ERROR: network_ is nil, network_type may not support\n");
        return Status(KRNERR_UNSUPPORT_NET, "network_ is nil, network_type may not support");
    }

    if (net_config_.device_type == kFoldOnFailureDevice) {
        Status status =
            network_->Init(net_config_, model_config_, interpreter_.get(), min_inputs_shape, max_inputs_shape, false);
        if (status == KRN_OK) {
            return status;
        }
        LOGI(
            "Init network failed. Try to re-init it with const folder, and if succeed all of error info above can be "
            "ignored.\n");
        network_.reset();
    }

    NetStructure* net_structure = default_interpreter ? default_interpreter->GetNetStructure() : nullptr;
    NetResource* net_resource = default_interpreter ? default_interpreter->GetNetResource() : nullptr;
    if (net_structure &&
        (NeedDoConstantFolding(net_structure, net_resource) || net_config_.device_type == kFoldOnFailureDevice)) {
        auto folder = std::make_shared<ConstFolder>();
        NetworkConfig folder_config = net_config_;
        folder_config.share_memory_mode = SHARE_MEMORY_MODE_DEFAULT;
        RETURN_ON_NEQ(
            folder->Init(folder_config, model_config_, interpreter_.get(), min_inputs_shape, max_inputs_shape), KRN_OK);
        if (min_inputs_shape.empty()) {
            net_resource->extra_blob_shapes = net_resource->blob_shapes;
        } else {
            // Fold back to the dims of Init afterwards (the maximum shapes, or the
            // model's own when none were given), the dims the network is built for.
            const InputShapesMap init_shapes = InputDims(folder.get());
            RETURN_ON_NEQ(folder->Reshape(min_inputs_shape), KRN_OK);
            BlobShapesMap min_blob_shapes = net_resource->blob_shapes;
            RETURN_ON_NEQ(folder->Reshape(init_shapes), KRN_OK);
            net_resource->extra_blob_shapes = min_blob_shapes;
        }
        const_folder_ = folder;
    }

    network_ = NetworkImplManager::GetNetworkImpl(network_type);
    if (!network_) {
        LOGE("ERROR: network_ is nil, network_type may not support\n");
        return Status(KRNERR_UNSUPPORT_NET, "network_ is nil, network_type may not support");
    }
    return network_->Init(net_config_, model_config_, interpreter_.get(), min_inputs_shape, max_inputs_shape, true);
}

Status Instance::DeInit() {
    network_.reset();
    return Status();
}

Status Instance::GetForwardMemorySize(int& memory_size) {
    return network_->GetForwardMemorySize(memory_size);
}

Status Instance::SetForwardMemory(void* memory) {
    return network_->SetForwardMemory(memory);
}

Status Instance::Reshape(const InputShapesMap& inputs) {
    Status status = const_folder_ ? const_folder_->Reshape(inputs) : Status();
    if (status == KRN_OK) {
        status = network_->Reshape(inputs);
    }
    if (status != KRN_OK && const_folder_) {
        // The network is at its previous dims again, but the folder may still
        // publish the constants of the refused ones, and the network's layers
        // may have reshaped back with those: fold for the network's dims, then
        // let its layers take the refolded constants.
        RefoldForNetworkInputs();
        if (auto* network = dynamic_cast<DefaultNetwork*>(network_.get())) {
            Status again = network->ReshapeInsidePlan();
            if (again != KRN_OK) {
                LOGE("network reshape after refolding failed: %s\n", again.description().c_str());
            }
        }
    }
    return status;
}

void Instance::RefoldForNetworkInputs() {
    Status status = const_folder_->Reshape(InputDims(network_.get()));
    if (status != KRN_OK) {
        LOGE("const folder reshape back failed: %s\n", status.description().c_str());
    }
}

Status Instance::GetCommandQueue(void** command_queue) {
    return network_->GetCommandQueue(command_queue);
}

Status Instance::ShareCommandQueue(Instance* instance) {
    return network_->ShareCommandQueue(instance ? instance->GetNetwork() : nullptr);
}

Status Instance::Forward() {
    output_mats_converted_.clear();
    return network_->Forward();
}

Status Instance::ForwardAsync(std::function<void()> call_back) {
    output_mats_converted_.clear();
    return network_->ForwardAsync(call_back);
}

Status Instance::GetAllInputBlobs(BlobMap& blobs) {
    return network_->GetAllInputBlobs(blobs);
}

Status Instance::GetAllOutputBlobs(BlobMap& blobs) {
    return network_->GetAllOutputBlobs(blobs);
}

Status Instance::SetCommandBufferCommitDepth(int depth) {
    return network_->SetCommandBufferCommitDepth(depth);
}

Status Instance::GetCommandBufferCommitDepth(int* depth) {
    return network_->GetCommandBufferCommitDepth(depth);
}

Status Instance::SetCpuNumThreads(int num_threads) {
    return network_->SetCpuNumThreads(num_threads);
}

AbstractNetwork* Instance::GetNetwork() {
    return network_.get();
}

Status Instance::SetInputMat(std::shared_ptr<Mat> mat, MatConvertParam param, std::string input_name) {
    if (!mat) {
        LOGE("input mat is empty ,please check!\n");
        return Status(KRNERR_PARAM_ERR, "input mat is empty ,please check!");
    }
    BlobMap blobs;
    Status status = network_->GetAllInputBlobs(blobs);
    if (status != KRN_OK) {
        LOGE("instance.GetAllInputBlobs Error: %s\n", status.description().c_str());
        return status;
    }
    Blob* blob = nullptr;
    RETURN_ON_NEQ(FindBlob(blobs, "input", input_name, &blob), KRN_OK);

    std::shared_ptr<BlobConverter>& converter = ConverterFor(input_converters_, input_name, blob);
    void* command_queue = nullptr;
    network_->GetCommandQueue(&command_queue);

    const BlobDesc& desc = blob->GetBlobDesc();
    if (FillsHeldInt32ByValue(mat->GetMatType(), DeclaredInputType(interpreter_.get(), input_name), desc.data_type) &&
        (mat->GetDeviceType() == DEVICE_NAIVE || mat->GetDeviceType() == DEVICE_ARM) && mat->GetData()) {
        // Indices declared in another type, held as int32: the values of the
        // mat their declared type calls for, converted here and handed over
        // before this call returns, as the converted mat lives only in it.
        RETURN_ON_NEQ(converter->CheckMatSize(*mat), KRN_OK);
        std::shared_ptr<Mat> indices;
        RETURN_ON_NEQ(Int32MatOfValues(*mat, param, desc.dims, indices), KRN_OK);
        return converter->ConvertFromMat(*indices, MatConvertParam(), command_queue);
    }
    status = converter->ConvertFromMatAsync(*mat, param, command_queue);
    if (status != KRN_OK) {
        LOGE("input_blob_convert.ConvertFromMatAsync Error: %s\n", status.description().c_str());
        return status;
    }
    return Status();
}

Status Instance::GetOutputMat(std::shared_ptr<Mat>& mat, MatConvertParam param, std::string output_name,
                              DeviceType device, MatType mat_type) {
    BlobMap blobs;
    Status status = network_->GetAllOutputBlobs(blobs);
    if (status != KRN_OK) {
        LOGE("instance.GetAllOutputBlobs Error: %s\n", status.description().c_str());
        return status;
    }
    Blob* blob = nullptr;
    RETURN_ON_NEQ(FindBlob(blobs, "output", output_name, &blob), KRN_OK);
    const DimsVector& dims = blob->GetBlobDesc().dims;

    std::shared_ptr<Mat>& cached = output_mats_[output_name];
    const bool fits = cached && MatFits(*cached, dims, device, mat_type);
    if (fits && output_mats_converted_.count(output_name) > 0 &&
        SameConvertParam(output_mats_param_[output_name], param)) {
        mat = cached;
        return Status();
    }
    if (!fits) {
        cached = std::make_shared<Mat>(device, mat_type, dims);
    }
    mat = cached;

    std::shared_ptr<BlobConverter>& converter = ConverterFor(output_converters_, output_name, blob);
    void* command_queue = nullptr;
    network_->GetCommandQueue(&command_queue);

    status = converter->ConvertToMat(*mat, param, command_queue);
    if (status != KRN_OK) {
        LOGE("output_blob_convert.ConvertFromMat Error: %s\n", status.description().c_str());
        output_mats_converted_.erase(output_name);
        return status;
    }
    output_mats_converted_[output_name] = true;
    output_mats_param_[output_name] = param;
    return status;
}

}  // namespace krni
