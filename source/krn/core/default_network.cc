#include "krn/core/default_network.h"

#include <algorithm>
#include <map>
#include <string>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/blob_int8.h"
#include "krn/core/blob_manager.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/core/constant_reader_blobs.h"
#include "krn/core/context.h"
#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/core/net_structure_queries.h"
#include "krn/core/reduced_precision.h"
#include "krn/interpreter/default_model_interpreter.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/index_values.h"
#include "krn/utils/mat_converter_utils.h"

namespace krni {

namespace {

// First part of every device cache file name.
constexpr char kCacheFilePrefix[] = "d1";

// Devices whose blob types follow the precision and quantisation rules.
constexpr DeviceType kPrecisionDevice10   = static_cast<DeviceType>(0x10);
constexpr DeviceType kPrecisionDevice1070 = static_cast<DeviceType>(0x1070);

// Whether the device's network types blobs by the precision and
// quantisation rules (UpdateBlobPrecision): the other devices keep the blobs
// of quantised layers in float, each quantised layer quantising what it
// reads and writes by the blob's record.
bool TypesBlobs(DeviceType device) {
    return device == DEVICE_ARM || device == DEVICE_NAIVE || device == kPrecisionDevice10 ||
           device == kPrecisionDevice1070;
}

// The model's scale record of the blob, or null: an entry of another kind is
// none (a malformed model).
IntScaleResource* Int8ScaleRecordOf(const std::string& blob, const NetResource& net_resource) {
    auto resource = net_resource.layer_resources.find(blob + "_scale_data_");
    return resource == net_resource.layer_resources.end() ? nullptr
                                                          : dynamic_cast<IntScaleResource*>(resource->second.get());
}

// The records of the blobs the layer reads and writes that have one.
Int8ScaleRecords Int8ScaleRecordsOf(const LayerInfo& layer, const NetResource& net_resource) {
    Int8ScaleRecords records;
    for (const std::vector<std::string>* names : {&layer.inputs, &layer.outputs}) {
        for (const std::string& name : *names) {
            if (IntScaleResource* record = Int8ScaleRecordOf(name, net_resource)) {
                records[name] = record;
            }
        }
    }
    return records;
}

bool IsQuantised(const LayerInfo& layer) {
    return layer.param && layer.param->quantized;
}

// The reformat record of a node, or null for any other node.
ReformatLayerParam* ReformatParam(LayerInfo* layer) {
    if (layer->type != LAYER_REFORMAT) {
        return nullptr;
    }
    return dynamic_cast<ReformatLayerParam*>(layer->param.get());
}

// A reformat that only changes the layout keeps the data type of its input.
bool ChangesLayoutOnly(ReformatLayerParam* param) {
    return param && param->src_fmt != param->dst_fmt && param->src_type == param->dst_type;
}

// A layer that gives an input another type than its writer's acceleration
// was made for (a Gather declares its indices int32) would read values of
// another class, or whole numbers of another width: 0x1000 naming both
// layers. Indices the layer's kernels read by value keep the width their
// writer gives them. `written`: the blobs written so far, to the writer's
// label and the type it was made for.
Status CheckInputsKeepTheirType(const LayerInfo& layer_info, const std::vector<Blob*>& inputs,
                                const std::map<std::string, std::pair<std::string, DataType>>& written) {
    for (size_t i = 0; i < inputs.size(); ++i) {
        BlobDesc& desc = inputs[i]->GetBlobDesc();
        auto writer = written.find(desc.name);
        if (writer == written.end()) {
            continue;
        }
        // Float, half and bfloat16 are one value class, which devices store
        // as they choose.
        const DataType wrote = writer->second.second;
        if (HoldsFloatValues(wrote) ? HoldsFloatValues(desc.data_type) : wrote == desc.data_type) {
            continue;
        }
        if (ReadsIndicesByValue(layer_info, i) && HoldsIndexValues(wrote) && HoldsIndexValues(desc.data_type)) {
            desc.data_type = wrote;
            continue;
        }
        const std::string message = LayerLabel(layer_info) + " reads blob " + desc.name + " as " +
                                    DataTypeText(desc.data_type) + ", which " + writer->second.first + " writes as " +
                                    DataTypeText(writer->second.second);
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    return Status();
}

}  // namespace

std::mutex DefaultNetwork::optimize_mtx_;

DefaultNetwork::DefaultNetwork() : constant_readers_(std::make_unique<ConstantReaderBlobs>()) {}

DefaultNetwork::~DefaultNetwork() {
    DeInit();
}

Status DefaultNetwork::Init(NetworkConfig& net_config, ModelConfig& model_config,
                            AbstractModelInterpreter* interpreter, InputShapesMap min_inputs_shape,
                            InputShapesMap max_inputs_shape, bool enable_const_folder) {
    config_ = net_config;

    auto* default_interpreter = dynamic_cast<DefaultModelInterpreter*>(interpreter);
    if (!default_interpreter) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    NetStructure* net_structure = default_interpreter->GetNetStructure();
    NetResource* net_resource = default_interpreter->GetNetResource();
    if (!net_structure || !net_resource) {
        LOGE("ERROR: network_ is nil, network_type may not support\n");
        return Status(KRNERR_NULL_PARAM, "network_ is nil, network_type may not support");
    }

    device_ = GetDevice(net_config.device_type);
    if (!device_) {
        return Status(KRNERR_DEVICE_NOT_SUPPORT);
    }
    context_ = device_->CreateContext(net_config.device_id);
    if (!context_) {
        return Status(KRNERR_DEVICE_CONTEXT);
    }
    context_->SetPrecision(net_config.precision);
    context_->SetEnableTuneKernel(net_config.enable_tune_kernel);

    if (!net_config.cache_path.empty()) {
        std::vector<std::string> params_md5 = default_interpreter->GetParamsMd5();
        if (params_md5.empty()) {
            return Status(KRNERR_PARAM_ERR, "model params md5 missing");
        }
        context_->SetCachePath(net_config.cache_path);
        context_->SetCacheFilePath(GenerateCacheFileName(model_config, params_md5[0]));
    }
    RETURN_ON_NEQ(context_->LoadLibrary(net_config.library_path), KRN_OK);

    Status optimized;
    {
        // Networks sharing one graph (a reader that cannot copy) must not
        // rewrite it at once.
        std::lock_guard<std::mutex> guard(optimize_mtx_);
        // A model that reads a name nobody writes, or names two layers
        // alike, is refused before the passes, which would stumble over it
        // and log their own error first.
        RETURN_ON_NEQ(CheckEveryLayerHasItsOwnName(*net_structure), KRN_OK);
        RETURN_ON_NEQ(CheckEveryReadBlobIsWritten(*net_structure, *net_resource), KRN_OK);
        // The folding run builds its layers first, on the CPU device: it
        // takes the passes without which no device runs the graph (a Split
        // goes), and the network's run of every pass finds them done.
        optimized = runtime_mode_ == RUNTIME_MODE_NORMAL
                        ? optimizer::NetOptimizerManager::Optimize(net_structure, net_resource, net_config)
                        : optimizer::NetOptimizerManager::OptimizeForFolding(net_structure, net_resource, net_config);
    }
    // After the passes, which may leave a name without its producer: such a
    // blob would reach its readers (and the host) without data. It also names
    // the cause when a pass stumbled over one. A blob of two writers would
    // hold whichever ran last, in memory sized for one of them.
    RETURN_ON_NEQ(CheckEveryLayerHasItsOwnName(*net_structure), KRN_OK);
    RETURN_ON_NEQ(CheckEveryReadBlobIsWritten(*net_structure, *net_resource), KRN_OK);
    RETURN_ON_NEQ(CheckEveryBlobHasOneWriter(*net_structure, net_resource), KRN_OK);
    RETURN_ON_NEQ(CheckIndexInputsReadOneWay(*net_structure), KRN_OK);
    RETURN_ON_NEQ(optimized, KRN_OK);

    blob_manager_ = new BlobManager(device_);
    RETURN_ON_NEQ(blob_manager_->Init(net_config, net_structure, max_inputs_shape, GetNetResourceDataType(net_resource),
                                      net_resource->constants),
                  KRN_OK);
    RETURN_ON_NEQ(InitLayers(net_structure, net_resource), KRN_OK);
    RETURN_ON_NEQ(AllocateBlobMemory(), KRN_OK);

    net_structure_ = net_structure;
    net_resource_ = net_resource;

    context_->OnInstanceReshapeBegin();
    RETURN_ON_NEQ(ReshapeLayers(), KRN_OK);
    RETURN_ON_NEQ(DeliverFoldedOutputs(), KRN_OK);
    RETURN_ON_NEQ(context_->OnInstanceReshapeEnd(), KRN_OK);
    return runtime_mode_ == RUNTIME_MODE_NORMAL ? blob_manager_->CheckHostMatsServeInputsAndOutputs() : Status();
}

Status DefaultNetwork::DeInit() {
    for (BaseLayer* layer : layers_) {
        delete layer;
    }
    layers_.clear();
    constant_readers_->Clear();
    delete blob_manager_;
    blob_manager_ = nullptr;
    delete runtime_blob_pool_;
    runtime_blob_pool_ = nullptr;
    delete context_;
    context_ = nullptr;
    return Status();
}

Status DefaultNetwork::CheckInitialized() const {
    if (!blob_manager_ || !context_) {
        LOGE("network is not initialized\n");
        return Status(KRNERR_PARAM_ERR, "network is not initialized");
    }
    return Status();
}

Status DefaultNetwork::GetForwardMemorySize(int& memory_size) {
    memory_size = 0;
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    memory_size = blob_manager_->GetAllBlobMemorySize();
    return Status();
}

Status DefaultNetwork::SetForwardMemory(void* memory) {
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    return blob_manager_->SetForwardMemory(memory);
}

Status DefaultNetwork::GetAllInputBlobs(BlobMap& blobs) {
    blobs.clear();
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    blob_manager_->GetAllInputBlobs(blobs);
    return Status();
}

Status DefaultNetwork::GetAllOutputBlobs(BlobMap& blobs) {
    blobs.clear();
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    blob_manager_->GetAllOutputBlobs(blobs);
    return Status();
}

Status DefaultNetwork::GetCommandQueue(void** command_queue) {
    if (!context_) {
        return Status(KRNERR_DEVICE_CONTEXT);
    }
    return context_->GetCommandQueue(command_queue);
}

Status DefaultNetwork::ShareCommandQueue(AbstractNetwork* network) {
    if (!context_) {
        return Status(KRNERR_DEVICE_CONTEXT);
    }
    auto* other = dynamic_cast<DefaultNetwork*>(network);
    if (!other) {
        return Status(KRNERR_DEVICE_CONTEXT, "inpute network is DefaultNetwork");
    }
    return context_->ShareCommandQueue(other->GetContext());
}

Status DefaultNetwork::SetCpuNumThreads(int num_threads) {
    if (!context_) {
        return Status(KRNERR_CONTEXT_ERR, "context is nil");
    }
    return context_->SetNumThreads(num_threads);
}

Status DefaultNetwork::SetCommandBufferCommitDepth(int depth) {
    if (!context_) {
        return Status(KRNERR_CONTEXT_ERR, "context is nil");
    }
    return context_->SetCommandBufferCommitDepth(depth);
}

Status DefaultNetwork::GetCommandBufferCommitDepth(int* depth) {
    if (!context_) {
        return Status(KRNERR_CONTEXT_ERR, "context is nil");
    }
    return context_->GetCommandBufferCommitDepth(depth);
}

Context* DefaultNetwork::GetContext() {
    return context_;
}

Status DefaultNetwork::AllocateBlobMemory() {
    return blob_manager_->AllocateBlobMemory(DATA_FLAG_CHANGE_ALWAYS);
}

std::string DefaultNetwork::GenerateCacheFileName(ModelConfig& model_config, std::string& md5) {
    return std::string(kCacheFilePrefix) + "_" + std::to_string(static_cast<int>(config_.device_type)) + "_" +
           std::to_string(config_.device_id) + "_" + std::to_string(static_cast<int>(config_.precision)) + "_" +
           std::to_string(static_cast<int>(model_config.model_type)) + "_" + md5;
}

Status DefaultNetwork::InitLayers(NetStructure* net_structure, NetResource* net_resource) {
    layer_records_ = net_structure->layers;
    resource_records_.clear();
    for (const auto& resource : net_resource->layer_resources) {
        resource_records_.push_back(resource.second);
    }
    const bool is_quantized = GetQuantizedInfoFromNetStructure(net_structure);
    const ConstantResource constants = net_resource->constants;

    // Constant inputs take the constant's data type; in a normal run they never change.
    for (const auto& layer_info : net_structure->layers) {
        if (!layer_info) {
            continue;
        }
        for (const std::string& name : layer_info->inputs) {
            auto constant = constants.find(name);
            Blob* blob = constant == constants.end() ? nullptr : blob_manager_->GetBlob(name);
            if (!blob) {
                continue;
            }
            if (runtime_mode_ == RUNTIME_MODE_NORMAL) {
                blob->SetFlag(DATA_FLAG_CHANGE_NEVER);
            }
            if (constant->second) {
                blob->GetBlobDesc().data_type = constant->second->GetDataType();
            }
        }
    }

    // Layers the constant folder computed are neither typed nor created here.
    auto skipped = [&](const LayerInfo& layer_info) {
        return runtime_mode_ == RUNTIME_MODE_NORMAL && net_resource->const_layer_names.count(layer_info.name) > 0;
    };

    for (const auto& layer_info : net_structure->layers) {
        if (!layer_info || skipped(*layer_info)) {
            continue;
        }
        int data_format = DATA_FORMAT_AUTO;
        for (const std::string& name : layer_info->inputs) {
            Blob* blob = constants.count(name) > 0 ? nullptr : blob_manager_->GetBlob(name);
            if (!blob) {
                continue;
            }
            data_format = blob->GetBlobDesc().data_format;
            RETURN_ON_NEQ(UpdateBlobPrecision(layer_info.get(), true, is_quantized, name, net_resource, &blob), KRN_OK);
        }
        if (ReformatLayerParam* reformat = ReformatParam(layer_info.get())) {
            data_format = reformat->dst_fmt;
        }
        for (const std::string& name : layer_info->outputs) {
            Blob* blob = constants.count(name) > 0 ? nullptr : blob_manager_->GetBlob(name);
            if (!blob) {
                continue;
            }
            blob->GetBlobDesc().data_format = static_cast<DataFormat>(data_format);
            RETURN_ON_NEQ(UpdateBlobPrecision(layer_info.get(), false, is_quantized, name, net_resource, &blob),
                          KRN_OK);
        }
    }

    // Made before any layer, whose device may convert the network's blob.
    constant_readers_->Make(*net_structure, constants, blob_manager_,
                            [&](const LayerInfo& layer_info) { return !skipped(layer_info); });

    // Layout-only reformats of network inputs, with their records.
    std::vector<std::pair<BaseLayer*, LayerInfo*>> input_reformats;
    // Outputs whose dims the writer's forward sets, to the writer's label.
    std::map<std::string, std::string> forward_sized;
    // Outputs of the layers made so far, to the writer's label and the type
    // its acceleration was made for.
    std::map<std::string, std::pair<std::string, DataType>> written;
    for (const auto& layer_info : net_structure->layers) {
        if (!layer_info || skipped(*layer_info)) {
            continue;
        }
        for (const std::string& name : layer_info->inputs) {
            auto writer = forward_sized.find(name);
            if (writer != forward_sized.end()) {
                const std::string message = LayerLabel(*layer_info) + " reads blob " + name + ", whose dims " +
                                            writer->second + " sets from its values at every forward: no device " +
                                            "computes that";
                LOGE("%s\n", message.c_str());
                return Status(KRNERR_PARAM_ERR, message);
            }
        }
        BaseLayer* layer = CreateLayer(layer_info->type);
        if (!layer) {
            LOGE("Error: CreateLayer failed, type:%d\n", static_cast<int>(layer_info->type));
            return StatusNamingLayer(*layer_info, Status(KRNERR_PARAM_ERR, "CreateLayer failed"));
        }
        layer->SetLayerName(layer_info->name);

        ReformatLayerParam* reformat = ReformatParam(layer_info.get());
        std::vector<Blob*> inputs;
        for (const std::string& name : layer_info->inputs) {
            Blob* blob = constant_readers_->Of(layer_info->name, name, blob_manager_->GetBlob(name));
            if (!blob) {
                delete layer;
                LOGE("Input of layer(%s) are invalid", layer_info->name.c_str());
                return StatusNamingLayer(*layer_info, Status(KRNERR_PARAM_ERR, "Input of layer are invalid"));
            }
            if (ChangesLayoutOnly(reformat)) {
                // A network input converted only in layout arrives in the type
                // the layer produces.
                Blob* first_output =
                    layer_info->outputs.empty() ? nullptr : blob_manager_->GetBlob(layer_info->outputs[0]);
                BlobDesc& desc = blob->GetBlobDesc();
                if (first_output && net_structure->input_shapes.count(name) > 0 && HoldsFloatValues(desc.data_type)) {
                    desc.data_type = first_output->GetBlobDesc().data_type;
                }
                reformat->src_type = desc.data_type;
                reformat->dst_type = desc.data_type;
            }
            inputs.push_back(blob);
        }
        std::vector<Blob*> outputs;
        for (const std::string& name : layer_info->outputs) {
            Blob* blob = blob_manager_->GetBlob(name);
            if (!blob) {
                delete layer;
                LOGE("Output of layer(%s) are invalid", layer_info->name.c_str());
                return StatusNamingLayer(*layer_info, Status(KRNERR_PARAM_ERR, "Output of layer are invalid"));
            }
            outputs.push_back(blob);
        }

        Status served = CheckReducedInputsServed(device_, *layer_info, inputs);
        if (served != KRN_OK) {
            delete layer;
            return StatusNamingLayer(*layer_info, served);
        }

        auto resource = net_resource->layer_resources.find(layer_info->name);
        LayerResource* layer_resource =
            resource == net_resource->layer_resources.end() ? nullptr : resource->second.get();

        layer->SetRuntimeMode(runtime_mode_);
        layer->SetConstantResource(&net_resource->constants);
        layer->SetConstantResourceFlag(&net_resource->constant_flags);
        if (IsQuantised(*layer_info)) {
            layer->SetInt8ScaleRecords(Int8ScaleRecordsOf(*layer_info, *net_resource));
        }
        Status status =
            layer->Init(context_, layer_info->param.get(), layer_resource, inputs, outputs, device_, true);
        if (status != KRN_OK) {
            LOGE("Error Init layer %s (err: %d or 0x%X)\n", layer_info->name.c_str(), status.code(),
                 static_cast<unsigned>(status.code()));
            delete layer;
            return StatusNamingReader(*net_structure, *layer_info, StatusNamingLayer(*layer_info, status));
        }
        layer->SetRuntimeBlobMemoryPool(runtime_blob_pool_);
        layers_.push_back(layer);
        if (runtime_mode_ == RUNTIME_MODE_NORMAL) {
            RETURN_ON_NEQ(
                StatusNamingReader(*net_structure, *layer_info, CheckOutputsComputed(*layer_info, outputs)),
                KRN_OK);
            RETURN_ON_NEQ(CheckZeroPointsComputed(*layer_info, *layer, inputs, outputs), KRN_OK);
        }
        RETURN_ON_NEQ(CheckInputsKeepTheirType(*layer_info, inputs, written), KRN_OK);
        const bool retypable_input_reformat = ChangesLayoutOnly(reformat) && inputs.size() == 1 &&
                                              net_structure->input_shapes.count(layer_info->inputs[0]) > 0;
        for (Blob* output : outputs) {
            // Such a reformat is made again for the type its reader gives it.
            if (!retypable_input_reformat) {
                written[output->GetBlobDesc().name] = {LayerLabel(*layer_info), output->GetBlobDesc().data_type};
            }
        }
        if (layer->ForwardSetsOutputDims() && !layer_info->outputs.empty()) {
            forward_sized[layer_info->outputs[0]] = LayerLabel(*layer_info);
        }
        if (retypable_input_reformat) {
            input_reformats.emplace_back(layer, layer_info.get());
        }
    }
    return RemakeRetypedInputReformats(input_reformats, net_resource);
}

Status DefaultNetwork::CheckOutputsComputed(const LayerInfo& layer, const std::vector<Blob*>& outputs) const {
    for (Blob* output : outputs) {
        const BlobDesc& desc = output->GetBlobDesc();
        if (device_->ComputesDataType(desc.data_type)) {
            continue;
        }
        const std::string message = LayerLabel(layer) + " writes blob " + desc.name + " as " +
                                    DataTypeText(desc.data_type) + ", which no layer of device " +
                                    DeviceTypeText(device_->GetDeviceType()) + " computes";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    return Status();
}

Status DefaultNetwork::CheckZeroPointsComputed(const LayerInfo& layer_info, const BaseLayer& layer,
                                               const std::vector<Blob*>& inputs,
                                               const std::vector<Blob*>& outputs) const {
    if (layer.ComputesInt8ZeroPoints()) {
        return Status();
    }
    for (const std::vector<Blob*>* blobs : {&inputs, &outputs}) {
        for (Blob* blob : *blobs) {
            Int8ChannelScales channels;
            if (!dynamic_cast<BlobInt8*>(blob) || !Int8ScalesRefusal(blob, &channels).empty()) {
                continue;
            }
            for (int8_t zero : channels.zero) {
                if (zero != 0) {
                    const std::string message =
                        std::string(blobs == &inputs ? "reads" : "writes") + " int8 blob " +
                        blob->GetBlobDesc().name + " of zero point " + std::to_string(zero) +
                        ", which its acceleration on device " + DeviceTypeText(device_->GetDeviceType()) +
                        " takes as 0";
                    LOGE("%s: %s\n", LayerLabel(layer_info).c_str(), message.c_str());
                    return StatusNamingLayer(layer_info, Status(KRNERR_LAYER_ERR, message));
                }
            }
        }
    }
    return Status();
}

Status DefaultNetwork::StatusNamingReader(const NetStructure& structure, const LayerInfo& layer,
                                          const Status& status) {
    // A reformat the passes put before a layer fails for that layer, which
    // the model names; the reformat's own name is the passes'.
    if (status == KRN_OK || !layer.made_by_pass || layer.inputs.empty() || layer.outputs.empty()) {
        return status;
    }
    const std::string& source = layer.inputs[0];
    const std::string blob = (structure.input_shapes.count(source) > 0 ? "network input " : "blob ") + source;
    // Past the other layers the passes made (a layout and a type reformat in
    // a row), to the model's.
    const LayerInfo* through = &layer;
    for (bool found = true; found && through->made_by_pass && !through->outputs.empty();) {
        found = false;
        for (const auto& reader : structure.layers) {
            if (reader && std::count(reader->inputs.begin(), reader->inputs.end(), through->outputs[0]) > 0) {
                through = reader.get();
                found = true;
                break;
            }
        }
    }
    if (through == &layer || through->made_by_pass) {
        return status;
    }
    return Status(status.code(), LayerLabel(*through) + " reads " + blob +
                                     " through a reformat the device cannot make: " + status.message());
}

Status DefaultNetwork::RemakeRetypedInputReformats(const std::vector<std::pair<BaseLayer*, LayerInfo*>>& reformats,
                                                   NetResource* net_resource) {
    // A later layer may read what such a reformat writes as int32 (a Gather
    // its indices): the network input then arrives as int32, as on a device
    // without the reformat, and the reformat, which copies without
    // converting, is made again for it. Before memory is planned, which sizes
    // blobs by type.
    for (const auto& entry : reformats) {
        std::vector<Blob*> inputs = entry.first->GetInputBlobs();
        std::vector<Blob*> outputs = entry.first->GetOutputBlobs();
        const DataType wanted = outputs[0]->GetBlobDesc().data_type;
        if (wanted != DATA_TYPE_INT32 || inputs[0]->GetBlobDesc().data_type == wanted) {
            continue;
        }
        inputs[0]->GetBlobDesc().data_type = wanted;
        ReformatLayerParam* reformat = ReformatParam(entry.second);
        reformat->src_type = wanted;
        reformat->dst_type = wanted;
        auto resource = net_resource->layer_resources.find(entry.second->name);
        Status status = entry.first->Init(
            context_, reformat, resource == net_resource->layer_resources.end() ? nullptr : resource->second.get(),
            inputs, outputs, device_, true);
        if (status != KRN_OK) {
            LOGE("Error Init layer %s for input type %d\n", entry.second->name.c_str(), static_cast<int>(wanted));
            return StatusNamingLayer(*entry.second, status);
        }
    }
    return Status();
}

Status DefaultNetwork::UpdateBlobPrecision(LayerInfo* layer, bool is_input, bool is_quantized,
                                           const std::string& name, NetResource* net_resource, Blob** blob) {
    const DeviceType device_type = device_->GetDeviceType();
    if (!TypesBlobs(device_type)) {
        return Status();
    }

    if (ReformatLayerParam* reformat = ReformatParam(layer)) {
        if (ChangesLayoutOnly(reformat)) {
            return Status();
        }
        const DataType wanted = is_input ? reformat->src_type : reformat->dst_type;
        if (wanted == DATA_TYPE_INT8) {
            return StatusNamingLayer(*layer, GenerateInt8Blob(name, net_resource, blob));
        }
        (*blob)->GetBlobDesc().data_type = wanted;
        return Status();
    }

    if (is_quantized) {
        // Float precision rules do not apply in quantized networks.
        if (!dynamic_cast<BlobInt8*>(*blob) && layer->param && layer->param->quantized) {
            return StatusNamingLayer(*layer, GenerateInt8Blob(name, net_resource, blob));
        }
        return Status();
    }

    DataType& data_type = (*blob)->GetBlobDesc().data_type;
    if (!HoldsFloatValues(data_type)) {
        return Status();
    }
    switch (config_.precision) {
        case PRECISION_AUTO:
        case PRECISION_NORMAL:
        case PRECISION_LOW: {
            if (config_.precision == PRECISION_LOW && device_type == kPrecisionDevice1070) {
                break;
            }
            // The reduced type only where the layer type serves it: the
            // reduced-precision reformat pass converts where the two meet.
            const DataType reduced = RequestedReducedType(device_type, config_.precision);
            const bool served = ProcessorComputes(reduced) && ImplementsReducedType(device_, layer->type, reduced);
            data_type = served ? reduced : DATA_TYPE_FLOAT;
            break;
        }
        case PRECISION_HIGH:
            data_type = DATA_TYPE_FLOAT;
            break;
        default:
            return Status(KRNERR_PARAM_ERR, "invalid precision");
    }
    return Status();
}

Status DefaultNetwork::GenerateInt8Blob(const std::string& name, NetResource* net_resource, Blob** blob) {
    IntScaleResource* scales = Int8ScaleRecordOf(name, *net_resource);
    if (!scales) {
        LOGE("Error Init layer, can not get output blob scale %s_scale_data_ \n", name.c_str());
        return NoInt8ScaleRecord(name);
    }
    auto* int8_blob = new BlobInt8((*blob)->GetBlobDesc(), (*blob)->GetHandle());
    int8_blob->SetFlag((*blob)->GetFlag());
    int8_blob->SetIntResource(scales);
    blob_manager_->ReplaceBlob(name, int8_blob);
    *blob = int8_blob;
    return Status();
}

Status DefaultNetwork::ReshapeLayers() {
    for (BaseLayer* layer : layers_) {
        RETURN_ON_NEQ(LayerFailure(*layer, layer->Reshape()), KRN_OK);
    }
    return Status();
}

Status DefaultNetwork::LayerFailure(BaseLayer& layer, const Status& status) {
    if (status == KRN_OK) {
        return status;
    }
    const std::shared_ptr<LayerInfo> info = GetLayerInfoFromName(net_structure_, layer.GetLayerName());
    return info ? StatusNamingReader(*net_structure_, *info, StatusNamingLayer(*info, status)) : status;
}

Status DefaultNetwork::LaterWorkFailure(const Status& status) {
    const std::string& message = status.message();
    for (BaseLayer* layer : layers_) {
        const std::string named = "layer " + layer->GetLayerName() + ": ";
        if (status != KRN_OK && message.compare(0, named.size(), named) == 0) {
            return LayerFailure(*layer, Status(status.code(), message.substr(named.size())));
        }
    }
    return status;
}

Status DefaultNetwork::Forward() {
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    RETURN_ON_NEQ(CheckInsidePlan(), KRN_OK);
    RETURN_ON_NEQ(blob_manager_->CheckBlobMemoryState(), KRN_OK);
    if (runtime_blob_pool_) {
        runtime_blob_pool_->ClearBlobMemoryPool();
    }
    RETURN_ON_NEQ(context_->OnInstanceForwardBegin(), KRN_OK);
    for (BaseLayer* layer : layers_) {
        const Status status = LayerFailure(*layer, layer->Forward());
        if (status != KRN_OK) {
            LOGE("Forward error %s, exit\n", status.description().c_str());
            return status;
        }
    }
    // A device that runs the layers' work later (the Metal command buffers)
    // reports its failures here: the caller must not read outputs that were
    // never written as a success.
    const Status ended = context_->OnInstanceForwardEnd();
    const Status waited = context_->Synchronize();
    return ended != KRN_OK ? ended : LaterWorkFailure(waited);
}

Status DefaultNetwork::ForwardAsync(std::function<void()> call_back) {
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    RETURN_ON_NEQ(CheckInsidePlan(), KRN_OK);
    RETURN_ON_NEQ(blob_manager_->CheckBlobMemoryState(), KRN_OK);
    RETURN_ON_NEQ(context_->OnInstanceForwardBegin(), KRN_OK);
    for (BaseLayer* layer : layers_) {
        RETURN_ON_NEQ(LayerFailure(*layer, layer->Forward()), KRN_OK);
    }
    RETURN_ON_NEQ(context_->OnInstanceForwardEnd(), KRN_OK);
    if (call_back) {
        call_back();
    }
    return Status();
}

Status DefaultNetwork::Reshape(const InputShapesMap& inputs) {
    RETURN_ON_NEQ(CheckInitialized(), KRN_OK);
    InputShapesMap previous;
    for (const auto& entry : inputs) {
        if (Blob* blob = blob_manager_->GetBlob(entry.first)) {
            previous[entry.first] = blob->GetBlobDesc().dims;
        }
    }
    bool shape_changed = false;
    Status status = PrepareDoReshape(inputs, shape_changed);
    // Dims as they are need no reshape, unless the last one left the network
    // outside its plan.
    if (status != KRN_OK || (!shape_changed && shape_fault_ == KRN_OK)) {
        return status;
    }
    // Blob memory was planned at Init for the largest shapes; larger inputs
    // would run past it in the next Forward.
    status = ReshapeInsidePlan();
    if (status != KRN_OK) {
        // Whatever step refused the dims, the network goes back to the ones it
        // ran with; those are checked against the plan like any others.
        PrepareDoReshape(previous, shape_changed);
        Status back = ReshapeInsidePlan();
        if (back != KRN_OK) {
            LOGE("reshape back to the previous dims failed: %s\n", back.description().c_str());
        }
    }
    return status;
}

Status DefaultNetwork::ReshapeInsidePlan() {
    shape_fault_ = DoReshape();
    if (shape_fault_ == KRN_OK) {
        shape_fault_ = blob_manager_->BlobsFitPlannedMemory();
    }
    return shape_fault_;
}

Status DefaultNetwork::CheckInsidePlan() const {
    if (shape_fault_ != KRN_OK) {
        LOGE("network dims exceed its planned memory since a failed reshape: %s\n",
             shape_fault_.description().c_str());
        return Status(KRNERR_INST_ERR, "network dims exceed its planned memory");
    }
    return Status();
}

Status DefaultNetwork::PrepareDoReshape(const InputShapesMap& inputs, bool& shape_changed) {
    shape_changed = false;
    // Every name first: a wrong one must leave all blobs as they were.
    for (const auto& entry : inputs) {
        if (!blob_manager_->GetBlob(entry.first)) {
            // A network input no layer reads has no blob to take the dims.
            const bool input = net_structure_ && net_structure_->input_shapes.count(entry.first) > 0;
            const std::string message = input ? "network input " + entry.first + " is read by no layer"
                                              : "DefaultNetwork reshape: no network input is named " + entry.first;
            LOGE("%s\n", message.c_str());
            return Status(KRNERR_PARAM_ERR, message);
        }
    }
    for (const auto& entry : inputs) {
        BlobDesc& desc = blob_manager_->GetBlob(entry.first)->GetBlobDesc();
        if (!DimsVectorUtils::Equal(desc.dims, entry.second)) {
            desc.dims = entry.second;
            shape_changed = true;
        }
    }
    return Status();
}

Status DefaultNetwork::DoReshape() {
    RETURN_ON_NEQ(context_->OnInstanceReshapeBegin(), KRN_OK);
    RETURN_ON_NEQ(ReshapeLayers(), KRN_OK);
    RETURN_ON_NEQ(DeliverFoldedOutputs(), KRN_OK);
    return context_->OnInstanceReshapeEnd();
}

Status DefaultNetwork::DeliverFoldedOutputs() {
    return runtime_mode_ == RUNTIME_MODE_NORMAL ? blob_manager_->DeliverFoldedOutputs(*net_resource_) : Status();
}

NetworkImplFactoryRegister<DefaultNetwork> g_network_impl_default_factory_register(NETWORK_TYPE_DEFAULT);

}  // namespace krni
