/*
 * Runs the network once on the CPU device to compute what does not change on every forward, and
 * records the results as constants in the shared net resource. Init and a Reshape that changes
 * shapes both end in Forward, which classifies layers and blobs by change flag and publishes
 * values where slower-changing data enters a faster-changing layer. GetOptimizedNet then builds a
 * reduced structure and resource from those records, so it needs a successful Init first. Forward
 * works on copies and commits them at its end, so a failed run leaves the previous records in
 * place.
 */
#include "krn/core/const_folder.h"

#include <set>
#include <string>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/blob_manager.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/core/reduced_precision.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/layer/base_layer.h"
#include "krn/utils/blob_transfer_utils.h"

namespace krni {

ConstFolder::ConstFolder() {
    runtime_mode_ = RUNTIME_MODE_CONST_FOLD;
}

Status ConstFolder::Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                         InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape) {
    // Folding always runs on the portable CPU device, whatever runs the model.
    NetworkConfig config = net_config;
    config.device_type = DEVICE_NAIVE;
    config_ = config;

    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    if (!device) {
        LOGE("device in Const Floder is null, please check compile options to enable CPU (KRN_CPU_ENABLE=ON)\n");
        return Status(KRNERR_DEVICE_NOT_SUPPORT,
                      "device in Const Floder is null, please check compile options to enable CPU "
                      "(KRN_CPU_ENABLE=ON)\n");
    }

    // Deleting the old pool keeps a repeated Init from leaking it. Type 1 with a device already
    // checked for null makes the factory return a linear pool, not null.
    delete runtime_blob_pool_;
    runtime_blob_pool_ = BlobMemoryPoolFactory::CreateBlobMemoryPool(device, 1);
    runtime_mode_ = RUNTIME_MODE_CONST_FOLD;

    RETURN_ON_NEQ(DefaultNetwork::Init(config, model_config, interpreter, min_inputs_shape, max_inputs_shape, true),
                  KRN_OK);
    // Folding is part of Init, so success means that the constants and layer sets are already
    // published.
    return Forward();
}

Status ConstFolder::AllocateBlobMemory() {
    // Blobs that change every forward are never computed here; those that never
    // change arrive as constants; the rest is what the folder computes.
    return blob_manager_->AllocateBlobMemory(DATA_FLAG_CHANGE_IF_SHAPE_DIFFER);
}

Status ConstFolder::Reshape(const InputShapesMap& inputs) {
    bool shape_changed = false;
    Status status = PrepareDoReshape(inputs, shape_changed);
    // With unchanged shapes the earlier results still hold and status is KRN_OK, so the run is
    // skipped; changed shapes make the shape-dependent constants stale.
    if (status != KRN_OK || !shape_changed) {
        return status;
    }
    return Forward();
}

Status ConstFolder::Forward() {
    // The run reads and publishes (the record values its layers take as they
    // go) into a working copy, so that a failure publishes nothing.
    ConstantResource constants = net_resource_->constants;
    for (BaseLayer* layer : layers_) {
        layer->SetConstantResource(&constants);
    }
    const Status run = DefaultNetwork::Forward();
    // The layers point at a local variable during the run. They are pointed back before the status
    // is checked, because an early return on failure would leave them with a dangling pointer.
    for (BaseLayer* layer : layers_) {
        layer->SetConstantResource(&net_resource_->constants);
    }
    RETURN_ON_NEQ(run, KRN_OK);

    // Keyed by blob name, so a blob written by one layer and read by another ends up as one entry.
    BlobShapesMap blob_shapes;
    for (BaseLayer* layer : layers_) {
        for (Blob* blob : layer->GetInputBlobs()) {
            blob_shapes[blob->GetBlobDesc().name] = blob->GetBlobDesc().dims;
        }
        for (Blob* blob : layer->GetOutputBlobs()) {
            blob_shapes[blob->GetBlobDesc().name] = blob->GetBlobDesc().dims;
        }
    }

    // Built on copies so that a failure publishes nothing.
    ConstantResourceFlag constant_flags = net_resource_->constant_flags;
    // These sets start empty on each run and replace the old ones, whereas constants and flags
    // start from the existing entries and are overwritten by name.
    std::set<std::string> const_layer_names;
    std::set<std::string> shape_dependent_layer_names;

    // Converts one blob and stores its value and change status in the working copies. A blob read
    // by several layers may pass here repeatedly; it then overwrites its own entry.
    const auto publish = [&](Blob* blob) {
        std::shared_ptr<RawBuffer> buffer;
        RETURN_ON_NEQ(Blob2RawBuffer(blob, buffer), KRN_OK);
        HoldFloatValuesAsFloat(buffer);
        const std::string& name = blob->GetBlobDesc().name;
        constants[name] = buffer;
        constant_flags[name] = DataFlagUtils::ChangeStatus(blob->GetFlag());
        return Status();
    };
    for (BaseLayer* layer : layers_) {
        const int layer_flag = layer->GetLayerChangeFlag();
        if (layer_flag != DATA_FLAG_CHANGE_ALWAYS) {
            const_layer_names.insert(layer->GetLayerName());
            // The network skips the layer: an output of the network that it
            // writes reaches the host only as published here.
            for (Blob* blob : layer->GetOutputBlobs()) {
                if (net_structure_->outputs.count(blob->GetBlobDesc().name) > 0) {
                    RETURN_ON_NEQ(publish(blob), KRN_OK);
                }
            }
        }
        // A layer that never changes has no need of its inputs after this run. Its outputs are
        // published when the loop reaches a layer that changes more often and reads them.
        if (layer_flag == DATA_FLAG_CHANGE_NEVER) {
            continue;
        }
        if (layer_flag == DATA_FLAG_CHANGE_IF_SHAPE_DIFFER) {
            shape_dependent_layer_names.insert(layer->GetLayerName());
        }
        // Publish the blobs through which slower-changing data enters this layer.
        for (Blob* blob : layer->GetInputBlobs()) {
            const int blob_flag = DataFlagUtils::ChangeStatus(blob->GetFlag());
            // Take layer A that never changes, feeding B that changes with the shape, feeding C
            // that always changes. A's output is published at B and B's output at C. A blob
            // between two layers of the same class does not cross and is not published for it.
            const bool crosses =
                (layer_flag == DATA_FLAG_CHANGE_ALWAYS && blob_flag > DATA_FLAG_CHANGE_ALWAYS) ||
                (layer_flag == DATA_FLAG_CHANGE_IF_SHAPE_DIFFER && blob_flag == DATA_FLAG_CHANGE_NEVER);
            if (crosses) {
                RETURN_ON_NEQ(publish(blob), KRN_OK);
            }
        }
    }

    // Nothing after this point returns an error, so the five records change together and describe
    // the same run.
    net_resource_->const_layer_names = const_layer_names;
    net_resource_->shape_dependent_layer_names = shape_dependent_layer_names;
    net_resource_->constants = constants;
    net_resource_->constant_flags = constant_flags;
    net_resource_->blob_shapes = blob_shapes;
    return Status();
}

// The change status in flag selects how much is folded away. In a chain A (never changes), B
// (changes with the shape), C (always changes), DATA_FLAG_CHANGE_IF_SHAPE_DIFFER leaves C with B's
// output as a constant; DATA_FLAG_CHANGE_NEVER leaves B and C with A's output, so B can be
// computed again for new shapes. The members are only read, so both forms can be requested in
// turn. Use the out parameters only on KRN_OK, as they are assigned before the last error check.
Status ConstFolder::GetOptimizedNet(std::shared_ptr<NetStructure>& net_structure,
                                    std::shared_ptr<NetResource>& net_resource, int flag) {
    if (!net_structure_ || !net_resource_) {
        LOGE("Error: param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const int change_status = DataFlagUtils::ChangeStatus(flag);

    net_structure = std::make_shared<NetStructure>();
    net_structure->input_shapes = net_structure_->input_shapes;
    net_structure->input_data_types = net_structure_->input_data_types;
    net_structure->outputs = net_structure_->outputs;
    net_structure->blobs = net_structure_->blobs;
    net_structure->model_type = net_structure_->model_type;
    // Copies the whole resource, so flags, blob shapes and layer name sets come along; constants
    // and layer resources are replaced at the end by the filtered ones.
    net_resource = std::make_shared<NetResource>(*net_resource_);

    const auto& const_layers = net_resource_->const_layer_names;
    const auto& shape_dependent = net_resource_->shape_dependent_layer_names;
    for (const auto& layer : net_structure_->layers) {
        if (!layer) {
            continue;
        }
        const bool folded = const_layers.count(layer->name) > 0;
        // const_layer_names holds the shape-dependent layers too, which is why the second form has
        // to let them back in by name.
        const bool keep = change_status == DATA_FLAG_CHANGE_IF_SHAPE_DIFFER
                              ? !folded
                              : !folded || shape_dependent.count(layer->name) > 0;
        if (keep) {
            net_structure->layers.push_back(layer);
        }
    }

    std::map<std::string, std::shared_ptr<LayerResource>> layer_resources;
    ConstantResource constants;
    for (const auto& info : net_structure->layers) {
        BaseLayer* layer = nullptr;
        // The structure's layer entry is matched to the running layer by name, the first match
        // winning, because the change flags are read from the running layer's blobs.
        for (BaseLayer* candidate : layers_) {
            if (candidate->GetLayerName() == info->name) {
                layer = candidate;
                break;
            }
        }
        if (!layer) {
            LOGE("layer is nil, internal error\n");
            return Status(KRNERR_LAYER_ERR, "layer is nil, internal error");
        }
        auto resource = net_resource_->layer_resources.find(info->name);
        // Having no resource is normal for a layer; only resources of kept layers are carried
        // over.
        if (resource != net_resource_->layer_resources.end()) {
            layer_resources[info->name] = resource->second;
        }
        for (Blob* blob : layer->GetInputBlobs()) {
            const std::string& name = blob->GetBlobDesc().name;
            auto constant = net_resource_->constants.find(name);
            if (constant == net_resource_->constants.end()) {
                continue;
            }
            const int blob_flag = DataFlagUtils::ChangeStatus(blob->GetFlag());
            // Mirrors the choice of layers: when shape-dependent layers are folded their results
            // must come as constants, and when they are kept only blobs that never change may,
            // since a stored shape-dependent value would go stale after a reshape.
            if ((change_status == DATA_FLAG_CHANGE_IF_SHAPE_DIFFER && blob_flag > DATA_FLAG_CHANGE_ALWAYS) ||
                (change_status == DATA_FLAG_CHANGE_NEVER && blob_flag == DATA_FLAG_CHANGE_NEVER)) {
                constants[name] = constant->second;
            }
        }
    }
    net_resource->layer_resources = layer_resources;
    net_resource->constants = constants;
    return Status();
}

}  // namespace krni
