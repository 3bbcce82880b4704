/*
 * Owns the blobs of one network and plans the memory they live in. Init makes the blobs and notes
 * which are inputs and outputs; AllocateBlobMemory then walks the layers in order, borrowing a
 * block for each output and refunding it after its last read, so that later blobs can reuse it.
 * The blocks get their addresses in that pass or, in the external mode, from SetForwardMemory, and
 * BindBlobMemory hands them to the blobs. Outputs known before the forward get separate host
 * blobs. DeInit drops the blobs and the plan but keeps the pools.
 */
#include "krn/core/blob_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/core/blob_converter_acc.h"
#include "krn/core/blob_int8.h"
#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/core/memory_assign_strategy.h"
#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

namespace {

// Image devices lay data out in 2-D textures of this format.
const DataFormat kImageDataFormat = static_cast<DataFormat>(8);

Status MemorySizeOverflow() {
    LOGE("blob memory size overflow\n");
    return Status(KRNERR_INST_ERR, "blob memory size overflow");
}

// A refusal of a network input, named.
Status StatusNamingInput(const std::string& name, const Status& status) {
    return Status(status.code(), "network input " + name + ": " + status.message());
}

// CheckBlobDims with the blob's log line.
Status CheckBlobDimsOf(Blob* blob) {
    Status status = CheckBlobDims(blob->GetBlobDesc());
    if (status == KRNERR_LAYER_ERR) {
        LOGE("Got empty blob, name:%s\n", blob->GetBlobDesc().name.c_str());
    } else if (status != KRN_OK) {
        LOGE("blob memory size overflow\n");
    }
    return status;
}

}  // namespace

BlobManager::BlobManager(AbstractDevice* device) : device_(device) {
    // Pools are keyed by the number of dims in a size info: 1 for linear memory, 2 for images.
    // PoolFor looks up the same key, so a size with two dims finds a pool only on an OpenCL
    // device.
    BlobMemoryPool* linear = BlobMemoryPoolFactory::CreateBlobMemoryPool(device, 1);
    if (linear) {
        blob_memory_pool_map_[1] = linear;
    }
    if (device && device->GetDeviceType() == DEVICE_OPENCL) {
        blob_memory_pool_map_[2] = BlobMemoryPoolFactory::CreateBlobMemoryPool(device, 2);
    }
}

BlobManager::~BlobManager() {
    DeInit();
    // The pools are deleted here and not in DeInit, because Init calls DeInit too and goes on
    // using them.
    for (auto& entry : blob_memory_pool_map_) {
        delete entry.second;
    }
    blob_memory_pool_map_.clear();
}

// Makes all blobs as float in the configured format, then sets the type and format of the inputs,
// and looks up the outputs last. The null and empty checks run before DeInit, so a call they
// refuse leaves an earlier Init's state in place; a later failure does not.
Status BlobManager::Init(NetworkConfig& config, NetStructure* net_structure, InputShapesMap inputs_shape,
                         DataType input_data_type, const ConstantResource& constants) {
    CHECK_PARAM_NULL(device_);
    CHECK_PARAM_NULL(net_structure);
    if (net_structure->blobs.empty()) {
        // Naming what the model does hold: an input no layer reads, or a
        // layer that reads and writes nothing.
        std::string message = "net_structure blobs is empty";
        if (!net_structure->input_shapes.empty()) {
            message += ": network input " + net_structure->input_shapes.begin()->first + " is read by no layer";
        } else {
            for (const auto& layer : net_structure->layers) {
                if (layer) {
                    message += ": " + LayerLabel(*layer) + " reads and writes no blob";
                    break;
                }
            }
        }
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    // A second Init starts from nothing instead of leaking the first one's blobs.
    DeInit();
    net_structure_ = net_structure;

    InputShapesMap input_shapes = net_structure->input_shapes;
    // With one input on each side the names are not compared, so the caller may pass its shape
    // under any name. Otherwise shapes are matched by name and unknown names are ignored. The
    // changes go to a copy, so the net structure keeps its own shapes.
    if (input_shapes.size() == 1 && inputs_shape.size() == 1) {
        input_shapes.begin()->second = inputs_shape.begin()->second;
    } else {
        for (const auto& entry : inputs_shape) {
            auto it = input_shapes.find(entry.first);
            if (it != input_shapes.end()) {
                it->second = entry.second;
            }
        }
    }
    // An ncnn Input line may leave its dims to the caller: without them every
    // layer that reads the input would fail on an empty shape instead.
    for (const auto& entry : input_shapes) {
        if (entry.second.empty()) {
            const std::string message = "input " + entry.first + " has no dims: pass its shape in the input shapes";
            LOGE("%s\n", message.c_str());
            return Status(KRNERR_PARAM_ERR, message);
        }
    }

    config_ = config;
    // Shared memory is acquired and released under this thread id, so DeInit names the same thread
    // even when another one calls it.
    init_thread_ = std::this_thread::get_id();
    holds_shared_memory_ = false;
    memory_mode_state_ = MemoryModeStateFactory::CreateMemoryModeState(config.share_memory_mode);

    for (const std::string& name : net_structure->blobs) {
        BlobDesc desc;
        desc.device_type = config.device_type;
        desc.data_type = DATA_TYPE_FLOAT;
        desc.data_format = config.data_format;
        desc.name = name;
        auto input = input_shapes.find(name);
        if (input != input_shapes.end()) {
            desc.dims = input->second;
        }
        blobs_[name] = new Blob(desc);
    }

    const bool is_quantized = GetQuantizedInfoFromNetStructure(net_structure);
    for (const auto& entry : input_shapes) {
        const std::string& name = entry.first;
        Blob* blob = GetBlob(name);
        if (!blob) {
            continue;
        }
        BlobDesc& desc = blob->GetBlobDesc();
        desc.data_type = InputDataType(*net_structure, name, input_data_type);
        // A format set in the config is kept. Under DATA_FORMAT_AUTO, ARM inputs get NHWC4 only
        // when both quantisation tests hold and NC4HW4 otherwise; devices not named here stay at
        // AUTO.
        if (config.data_format == DATA_FORMAT_AUTO) {
            if (config.device_type == DEVICE_ARM && is_quantized &&
                IsQuantizedLayerFromInputName(net_structure, name)) {
                desc.data_format = DATA_FORMAT_NHWC4;
            } else if (config.device_type == DEVICE_ARM || config.device_type == DEVICE_METAL) {
                desc.data_format = DATA_FORMAT_NC4HW4;
            } else if (config.device_type == DEVICE_OPENCL) {
                desc.data_format = kImageDataFormat;
            }
        }
        input_blobs_[name] = blob;
    }

    for (const std::string& name : net_structure->outputs) {
        Blob* blob = GetBlob(name);
        // A stored constant no layer reads has no blob: DeliverFoldedOutputs
        // gives it one. A null output would reach callers and blob
        // converters; refuse the name.
        if (!blob && constants.count(name) > 0) {
            continue;
        }
        if (!blob) {
            LOGE("instance dont have the output with name: %s\n", name.c_str());
            return Status(KRNERR_MODEL_ERR, "instance dont have the output with name");
        }
        output_blobs_[name] = blob;
    }
    return Status();
}

// May run repeatedly: the flag, the cleared maps and the null memory state leave a second call
// nothing to do. The shared memory is released while config_ and init_thread_ still hold the
// values it was taken with, which is why Init calls this before setting them.
Status BlobManager::DeInit() {
    if (holds_shared_memory_) {
        SharedMemoryManager::ReleaseSharedMemory(init_thread_, device_, config_.device_id, this);
        holds_shared_memory_ = false;
    }
    for (auto& entry : blobs_) {
        delete entry.second;
    }
    blobs_.clear();
    input_blobs_.clear();
    output_blobs_.clear();
    constant_outputs_.clear();
    constant_output_values_.clear();
    blob_memory_map_.clear();
    delete memory_mode_state_;
    memory_mode_state_ = nullptr;
    return Status();
}

// Counts how often later layers read the blob. A layer that lists it twice counts 2, matching the
// two decrements in AllocateBlobMemory. A network output gets one extra use that no layer takes
// back, so its memory is not handed on: read by two layers, it starts at 3 and ends the pass at 1.
// A blob without later readers gets 1, never 0.
int BlobManager::GetBlobUseCount(int layer_index, std::string blob_name) {
    int use_count = 0;
    const auto& layers = net_structure_->layers;
    for (size_t i = static_cast<size_t>(std::max(layer_index + 1, 0)); i < layers.size(); ++i) {
        if (layers[i]) {
            use_count += static_cast<int>(std::count(layers[i]->inputs.begin(), layers[i]->inputs.end(), blob_name));
        }
    }
    if (use_count == 0 || net_structure_->outputs.count(blob_name) > 0) {
        use_count += 1;
    }
    return use_count;
}

// Memory is planned in passes, one change status at a time. A pass takes a blob only if its status
// is the one asked for, and a blob allocated during the forward takes part in none. Null is
// accepted and answered with false, so GetBlob's result can be passed directly.
bool BlobManager::TakesPart(Blob* blob, int change_status) {
    return blob && !blob->NeedAllocateInForward() && DataFlagUtils::ChangeStatus(blob->GetFlag()) == change_status;
}

BlobMemoryPool* BlobManager::PoolFor(const BlobMemorySizeInfo& info) {
    auto it = blob_memory_pool_map_.find(static_cast<int>(info.dims.size()));
    return it == blob_memory_pool_map_.end() ? nullptr : it->second;
}

// Runs one planning pass for the change status in flag: network inputs first, then the layers in
// execution order. A layer borrows for its outputs before it refunds its inputs, so an output
// cannot get the block the same layer is still reading. Blobs already in blob_memory_map_ keep the
// block they have.
Status BlobManager::AllocateBlobMemory(int flag) {
    if (!net_structure_ || !memory_mode_state_) {
        LOGE("blob manager is not initialized\n");
        return Status(KRNERR_PARAM_ERR, "blob manager is not initialized");
    }
    const int change_status = DataFlagUtils::ChangeStatus(flag);
    const int mode = config_.share_memory_mode;

    // Network inputs: memory of their own, never given back for reuse.
    for (const auto& entry : net_structure_->input_shapes) {
        Blob* blob = GetBlob(entry.first);
        if (!TakesPart(blob, change_status) || blob_memory_map_.count(blob) > 0) {
            continue;
        }
        const Status dims = CheckBlobDimsOf(blob);
        if (dims != KRN_OK) {
            return StatusNamingInput(entry.first, dims);
        }
        BlobMemorySizeInfo info = device_->Calculate(blob->GetBlobDesc());
        if (info.dims.size() > 1 && mode != SHARE_MEMORY_MODE_DEFAULT) {
            return Status(KRNERR_SHARE_MEMORY_MODE_UNSUPPORTED, "share_memory_mode option is unsupported");
        }
        BlobMemoryPool* pool = PoolFor(info);
        if (!pool) {
            return Status(KRNERR_LAYER_ERR, "blob dims is invaid");
        }
        // The count of 1 is never taken down, because the layer loop skips network inputs.
        blob_memory_map_[blob] = pool->BorrowBlobMemory(1, info, true);
        if (!PlanFits(blob_memory_map_[blob])) {
            return StatusNamingInput(entry.first, MemorySizeOverflow());
        }
    }

    const auto& layers = net_structure_->layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i]) {
            continue;
        }
        const LayerInfo& layer = *layers[i];
        bool fits = true;
        for (const std::string& name : layer.outputs) {
            Blob* blob = GetBlob(name);
            if (!TakesPart(blob, change_status)) {
                continue;
            }
            // The dims are checked before the map is searched, so a blob that already has a block
            // is still refused when its dims are bad.
            RETURN_ON_NEQ(StatusNamingLayer(layer, CheckBlobDimsOf(blob)), KRN_OK);
            if (blob_memory_map_.count(blob) > 0) {
                continue;
            }
            const int use_count = GetBlobUseCount(static_cast<int>(i), name);
            BlobMemorySizeInfo info = device_->Calculate(blob->GetBlobDesc());
            BlobMemoryPool* pool = PoolFor(info);
            if (!pool) {
                return Status(KRNERR_LAYER_ERR, "blob dims is invaid");
            }
            // In a chain x -> a -> b -> c, the layer writing b borrows its block and only then
            // refunds a's, so a and b stay apart, while the layer writing c can take over a's
            // block.
            blob_memory_map_[blob] = pool->BorrowBlobMemory(use_count, info);
            fits = fits && PlanFits(blob_memory_map_[blob]);
        }
        // The memory planned so far passes a bound at the layer whose outputs
        // took it there: name it.
        if (!fits) {
            return StatusNamingLayer(layer, MemorySizeOverflow());
        }
        for (const std::string& name : layer.inputs) {
            Blob* blob = GetBlob(name);
            if (!TakesPart(blob, change_status) || net_structure_->input_shapes.count(name) > 0) {
                continue;
            }
            auto memory = blob_memory_map_.find(blob);
            // Read before any layer wrote it: the graph is not in execution order.
            if (memory == blob_memory_map_.end()) {
                LOGE("Input of layer(%s) are invalid\n", layer.name.c_str());
                return Status(KRNERR_PARAM_ERR, "Input of layer are invalid");
            }
            // Only the read that brings the count to 0 gives the memory back, so
            // it never enters a free list twice.
            if (memory->second->DecrementUseCount() && memory->second->GetUseCount() == 0) {
                BlobMemoryPool* pool = PoolFor(memory->second->GetBlobMemorySizeInfo());
                if (pool) {
                    pool->RefundBlobMemory(memory->second);
                }
            }
        }
    }

    // Only these two modes assign addresses here. In the others the pass ends with a plan, and
    // blobs have no new handles until an address arrives, for example through SetForwardMemory.
    if (mode == SHARE_MEMORY_MODE_DEFAULT) {
        MemorySeperateAssignStrategy strategy;
        for (auto& entry : blob_memory_pool_map_) {
            RETURN_ON_NEQ(entry.second->AssignAllBlobMemory(strategy), KRN_OK);
        }
        BindBlobMemory();
    } else if (mode == SHARE_MEMORY_MODE_SHARE_ONE_THREAD) {
        RETURN_ON_NEQ(AcquireSharedMemory(), KRN_OK);
        BindBlobMemory();
    }
    return Status();
}

Status BlobManager::AcquireSharedMemory() {
    // Every pool lays out into the one block, so it must hold the largest.
    int64_t size = 0;
    for (auto& entry : blob_memory_pool_map_) {
        size = std::max(size, entry.second->GetAllBlobMemorySize());
    }
    Status status;
    // The cast to int is in range: PlanFits held the sum of all pools to INT_MAX after each
    // borrow, and one pool is no larger than the sum.
    SharedForwardMemory shared = SharedMemoryManager::GetSharedMemory(static_cast<int>(size), init_thread_, device_,
                                                                      config_.device_id, this, status);
    RETURN_ON_NEQ(status, KRN_OK);
    // A later pass took a new reference: give back the earlier one, after the
    // new one so that the block is not freed in between.
    if (holds_shared_memory_) {
        SharedMemoryManager::ReleaseSharedMemory(init_thread_, device_, config_.device_id, this);
    }
    holds_shared_memory_ = true;
    return AssignUnify(shared.shared_memory_data);
}

Status BlobManager::AssignUnify(void* memory) {
    for (auto& entry : blob_memory_pool_map_) {
        MemoryUnifyAssignStrategy strategy(memory);
        RETURN_ON_NEQ(entry.second->AssignAllBlobMemory(strategy), KRN_OK);
    }
    return Status();
}

// Works on the blocks planned by AllocateBlobMemory, so it must come after that. The memory stays
// the caller's and has to live as long as the blobs use it. The mode, the total size and the
// device's own check come first, so memory they refuse leaves the earlier binding untouched.
Status BlobManager::SetForwardMemory(void* memory) {
    if (config_.share_memory_mode != SHARE_MEMORY_MODE_SET_FROM_EXTERNAL) {
        return Status(KRNERR_SHARE_MEMORY_MODE_NOT_SUPPORT, "set memory from external is unsupported");
    }
    CHECK_PARAM_NULL(memory);
    if (TotalPoolBytes() > INT_MAX) {
        return MemorySizeOverflow();
    }
    RETURN_ON_NEQ(device_->CheckExternalMemory(memory, TotalPoolBytes()), KRN_OK);
    Status status = AssignUnify(memory);
    if (status == KRN_OK) {
        BindBlobMemory();
    }
    return status;
}

// Lays every planned block out in the new memory and binds again, because the blobs hold handles
// of their own that would still carry the old address.
void BlobManager::OnSharedForwardMemoryChanged(void* memory) {
    AssignUnify(memory);
    BindBlobMemory();
}

// Copies the map, not the blobs: the pointers stay owned by the manager and go stale after
// ReplaceBlob or DeInit, so ask again afterwards.
Status BlobManager::GetAllInputBlobs(BlobMap& blobs) {
    blobs = input_blobs_;
    return Status();
}

Status BlobManager::GetAllOutputBlobs(BlobMap& blobs) {
    blobs = output_blobs_;
    return Status();
}

// Called right after a borrow, with two bounds to keep: all pools together stay within INT_MAX,
// since sizes are handed on as int, and this one block stays within the largest the device gives.
bool BlobManager::PlanFits(BlobMemory* memory) {
    BlobMemorySizeInfo info = memory->GetBlobMemorySizeInfo();
    return TotalPoolBytes() <= INT_MAX && GetBlobMemoryBytesSize(info) <= device_->LargestBlobMemoryBytes();
}

int64_t BlobManager::TotalPoolBytes() {
    int64_t total = 0;
    for (auto& entry : blob_memory_pool_map_) {
        total += entry.second->GetAllBlobMemorySize();
    }
    return total;
}

int BlobManager::GetAllBlobMemorySize() {
    // A total past the int range already failed the allocation pass.
    return DataTypeUtils::SaturateCast(TotalPoolBytes());
}

Blob* BlobManager::GetBlob(std::string name) {
    auto it = blobs_.find(name);
    return it == blobs_.end() ? nullptr : it->second;
}

// Takes ownership of the new blob and deletes the one it replaces; passing the blob already stored
// under the name changes nothing. The input and output maps are updated only where they already
// hold the name. Moved memory reaches the new blob's handle at the next BindBlobMemory, not here.
void BlobManager::ReplaceBlob(std::string name, Blob* blob) {
    auto it = blobs_.find(name);
    if (it != blobs_.end() && it->second != blob) {
        // Memory already assigned moves to the new blob; a stale key would be
        // bound after the old blob is gone.
        auto memory = blob_memory_map_.find(it->second);
        if (memory != blob_memory_map_.end()) {
            BlobMemory* blob_memory = memory->second;
            blob_memory_map_.erase(memory);
            blob_memory_map_[blob] = blob_memory;
        }
        delete it->second;
    }
    blobs_[name] = blob;
    auto input = input_blobs_.find(name);
    if (input != input_blobs_.end()) {
        input->second = blob;
    }
    auto output = output_blobs_.find(name);
    if (output != output_blobs_.end()) {
        output->second = blob;
    }
}

// Switches outputs known before the forward to host blobs of their own. The first loop serves the
// outputs of layers listed in const_layer_names and collects the names that layers write; the
// second serves stored constants that no layer writes. An output written by a layer outside that
// list is left to the layer, even if a constant of its name exists. On failure, outputs handled
// earlier have already been switched.
Status BlobManager::DeliverFoldedOutputs(const NetResource& resource) {
    std::set<std::string> written;
    for (const auto& layer : net_structure_->layers) {
        if (!layer) {
            continue;
        }
        written.insert(layer->outputs.begin(), layer->outputs.end());
        if (resource.const_layer_names.count(layer->name) == 0) {
            continue;
        }
        for (const std::string& name : layer->outputs) {
            if (output_blobs_.count(name) == 0) {
                continue;
            }
            auto constant = resource.constants.find(name);
            const RawBuffer* values = constant == resource.constants.end() ? nullptr : constant->second.get();
            // Missing values count as DATA_TYPE_AUTO, which the next test refuses, so values is
            // not null when DeliverOutput is called.
            const DataType type = values ? values->GetDataType() : DATA_TYPE_AUTO;
            if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_INT32) {
                const std::string held = values ? DataTypeUtils::GetDataTypeString(type) + " values" : "no values";
                const std::string message = "output " + name + " of layer " + layer->name + " (" +
                                            LayerTypeText(layer->type) + ") holds " + held +
                                            ", where an output known before the forward is float or int32";
                LOGE("%s\n", message.c_str());
                return Status(KRNERR_PARAM_ERR, message);
            }
            DeliverOutput(name, *values);
        }
    }
    // An output the model stores: a layer the device runs loads its own copy
    // of it (at the layer's output rank, say), one the folder computes none.
    for (const std::string& name : net_structure_->outputs) {
        auto constant = resource.constants.find(name);
        if (written.count(name) > 0 || constant == resource.constants.end() || !constant->second) {
            continue;
        }
        const RawBuffer& values = *constant->second;
        // The converter reads as many elements as the dims hold.
        const int64_t count = DimsVectorUtils::CheckedCount(values.GetBufferDims());
        const int element = DataTypeUtils::GetBytesSize(values.GetDataType());
        // Float values of dims {2, 3} must take exactly 6 * 4 = 24 bytes. Bounding the count first
        // keeps the 64-bit product from overflowing.
        if (count < 0 || count > INT_MAX || element <= 0 || count * element != values.GetBytesSize()) {
            const std::string message = "stored constant " + name + ", a network output, holds " +
                                        std::to_string(values.GetBytesSize()) + " bytes, which are not " +
                                        DataTypeText(values.GetDataType()) + " elements of its dims " +
                                        DimsToString(values.GetBufferDims());
            LOGE("%s\n", message.c_str());
            return Status(KRNERR_PARAM_ERR, message);
        }
        DeliverOutput(name, values);
    }
    return Status();
}

void BlobManager::DeliverOutput(const std::string& name, const RawBuffer& values) {
    // A copy of its own: the host may write into an output's memory.
    RawBuffer copy(values.GetBytesSize(), values.data<char>(), values.GetBufferDims());
    copy.SetDataType(values.GetDataType());
    BlobDesc desc;
    desc.device_type = DEVICE_NAIVE;
    desc.data_type = values.GetDataType();
    desc.data_format = DATA_FORMAT_NCHW;
    desc.dims = values.GetBufferDims();
    desc.name = name;
    // A second delivery reuses the Blob object and changes only its descriptor and handle, so
    // pointers handed out before still point at a live blob.
    std::unique_ptr<Blob>& blob = constant_outputs_[name];
    if (!blob) {
        blob = std::make_unique<Blob>(desc);
    }
    blob->SetBlobDesc(desc);
    // The blob only borrows the address taken from copy, so it relies on constant_output_values_
    // sharing that data and holding it while the blob is in use.
    BlobHandle handle;
    handle.base = copy.data<char>();
    blob->SetHandle(handle);
    constant_output_values_[name] = copy;
    output_blobs_[name] = blob.get();
}

namespace {

// The mat that fills a network input of the type, and the one that takes
// an output of it; an int32 output may go to either.
MatType OrdinaryMatOf(DataType type) {
    return type == DATA_TYPE_INT32 ? NC_INT32 : NCHW_FLOAT;
}

}  // namespace

// Asks the converter of each input and output whether a host mat can reach it and checks int8
// scales as well, so that a network that cannot be fed or read is refused before any conversion is
// tried. A device without a converter passes the first question, but the scales are still checked.
Status BlobManager::CheckHostMatsServeInputsAndOutputs() {
    for (const auto& input : input_blobs_) {
        std::shared_ptr<BlobConverterAcc> converter =
            BlobConverterManager::Shared()->CreateBlobConverterAcc(input.second);
        const BlobDesc& desc = input.second->GetBlobDesc();
        // The mat the declared type calls for; one that fills held int32
        // indices by value reaches the converter as their NC_INT32 mat.
        const DataType declared = InputDataType(*net_structure_, input.first, DATA_TYPE_FLOAT);
        const MatType ordinary = OrdinaryMatOf(declared);
        // Declared float and held int32 gives NC_INT32; held float or int8 gives NCHW_FLOAT,
        // whatever was declared.
        const MatType handed = FillsHeldInt32ByValue(ordinary, declared, desc.data_type)
                                   ? NC_INT32
                                   : OrdinaryMatOf(desc.data_type);
        // A quantised input is filled through its scales.
        const bool converts = !converter || converter->ConvertsFromMat(handed);
        const std::string scales = converts ? Int8ScalesRefusal(input.second) : "";
        if (converts && scales.empty()) {
            continue;
        }
        const std::string message =
            "network input " + input.first +
            (converts ? ": " + scales
                      : " holds " + DataTypeText(desc.data_type) + ", which no converter of device " +
                            DeviceTypeText(desc.device_type) + " fills from a host mat");
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    for (const auto& output : output_blobs_) {
        std::shared_ptr<BlobConverterAcc> converter =
            BlobConverterManager::Shared()->CreateBlobConverterAcc(output.second);
        const BlobDesc& desc = output.second->GetBlobDesc();
        // A quantised output is read through its scales.
        const bool converts = !converter || converter->ConvertsToMat(NCHW_FLOAT) ||
                              converter->ConvertsToMat(OrdinaryMatOf(desc.data_type));
        const std::string scales = converts ? Int8ScalesRefusal(output.second) : "";
        if (converts && scales.empty()) {
            continue;
        }
        // Written by no layer: a network input or a stored constant.
        std::string what = (input_blobs_.count(output.first) > 0 ? "network input " : "stored constant ") +
                           output.first + " is an output of ";
        // The loop does not stop at a match, so if several layers write the name the message
        // carries the last one.
        for (const auto& layer : net_structure_->layers) {
            if (layer && std::count(layer->outputs.begin(), layer->outputs.end(), output.first) > 0) {
                what = LayerLabel(*layer) + " writes output " + output.first + " as ";
            }
        }
        const std::string message =
            what + DataTypeText(desc.data_type) +
            (converts ? ": " + scales
                      : ", which no converter of device " + DeviceTypeText(desc.device_type) + " gives to a host mat");
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    return Status();
}

Status BlobManager::CheckBlobMemoryState() {
    if (!memory_mode_state_) {
        return Status(KRNERR_SHARED_MEMORY_NOT_SET, "memory is not set");
    }
    // Without a state object, as before Init or after DeInit, the answer above is that memory is
    // not set. Otherwise the state decides, and BindBlobMemory is what marks it as allocated.
    return memory_mode_state_->GetStatus();
}

// Compares what each planned blob needs at its current dims with the block it was given, since new
// dims alone do not change the plan. Blobs without a planned block, such as those allocated during
// the forward, are skipped. Nothing is reallocated or bound here.
Status BlobManager::BlobsFitPlannedMemory() {
    if (!net_structure_) {
        return Status();
    }
    // The blobs in the order of the plan, the inputs first, each with the
    // layer that writes it (none for an input): a refusal names the first
    // blob past its memory and where it comes from.
    std::vector<std::pair<const std::string*, const LayerInfo*>> order;
    for (const auto& entry : net_structure_->input_shapes) {
        order.emplace_back(&entry.first, nullptr);
    }
    for (const auto& layer : net_structure_->layers) {
        for (size_t i = 0; layer && i < layer->outputs.size(); ++i) {
            order.emplace_back(&layer->outputs[i], layer.get());
        }
    }
    for (const auto& named : order) {
        Blob* blob = GetBlob(*named.first);
        const auto planned = blob_memory_map_.find(blob);
        if (!blob || planned == blob_memory_map_.end()) {
            continue;
        }
        RETURN_ON_NEQ(CheckBlobDimsOf(blob), KRN_OK);
        BlobMemorySizeInfo need = device_->Calculate(blob->GetBlobDesc());
        BlobMemorySizeInfo given = planned->second->GetBlobMemorySizeInfo();
        if (!BlobMemoryHolds(given, need)) {
            const std::string what = named.second ? LayerLabel(*named.second) + ": its output " + *named.first
                                                  : "network input " + *named.first;
            const std::string message = what + " takes " + std::to_string(GetBlobMemoryBytesSize(need)) +
                                        " bytes of device memory at these dims, where " +
                                        std::to_string(GetBlobMemoryBytesSize(given)) +
                                        " were planned: reshape exceeds planned blob memory";
            LOGE("%s\n", message.c_str());
            return Status(KRNERR_INST_ERR, message);
        }
    }
    return Status();
}

// Copies each block's address into its blob, so it has to run again whenever the blocks get new
// addresses. SetHandle also frees memory a blob had allocated itself.
void BlobManager::BindBlobMemory() {
    if (memory_mode_state_) {
        memory_mode_state_->SetMemoryAllocatedFlag();
    }
    const bool image_device = device_ && device_->GetDeviceType() == DEVICE_OPENCL;
    for (auto& entry : blob_memory_map_) {
        entry.first->SetHandle(entry.second->GetHandle());
        // A size with one dim means linear memory, not an image, so on OpenCL the blob's
        // descriptor must change from the image format Init may have set to NCHW.
        if (image_device && entry.second->GetBlobMemorySizeInfo().dims.size() == 1) {
            entry.first->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
        }
    }
}

}  // namespace krni
