#ifndef KRN_CORE_BLOB_MANAGER_H_
#define KRN_CORE_BLOB_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/blob_memory.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/core/common.h"
#include "krn/core/memory_mode_state.h"
#include "krn/core/shared_memory_manager.h"
#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Creates and owns the blobs of one network, chooses the input blobs' types and
// layouts, and gives blobs their storage through the pools in the configured
// share-memory mode. Deleted through its own type only.
class BlobManager final : public ISharedMemoryChangeListener {
public:
    explicit BlobManager(AbstractDevice* device);
    ~BlobManager();

    BlobManager(const BlobManager&) = delete;
    BlobManager& operator=(const BlobManager&) = delete;

    // Re-assigns every pool into the new shared block and re-binds the blobs.
    void OnSharedForwardMemoryChanged(void* memory) override;

    // One blob per graph blob name; inputs_shape overrides model input dims
    // (an empty map keeps them), input_data_type is the default input type.
    // An input left without dims by both gives 0x1000 "input <name> has no
    // dims: pass its shape in the input shapes". An output that names no blob
    // gives 0x4000, unless it is one of the model's `constants`.
    // net_structure is not owned and must outlive the manager.
    virtual Status Init(NetworkConfig& config, NetStructure* net_structure, InputShapesMap inputs_shape,
                        DataType input_data_type, const ConstantResource& constants = {});
    // Share-memory mode 2 only: lays every blob memory out inside memory, which
    // must hold GetAllBlobMemorySize() bytes; first the device's
    // CheckExternalMemory, whose refusal leaves the blobs as they were.
    virtual Status SetForwardMemory(void* memory);
    virtual Status GetAllInputBlobs(BlobMap& blobs);
    virtual Status GetAllOutputBlobs(BlobMap& blobs);
    // The allocation pass for the blobs whose change status is that of flag.
    // 0x6000 "blob memory size overflow", naming the network input or the
    // layer whose blob takes the plan there, past INT_MAX bytes in all or past
    // the device's LargestBlobMemoryBytes in one memory.
    virtual Status AllocateBlobMemory(int flag);

    // Releases shared memory and deletes the blobs; the pools stay.
    Status DeInit();

    // Readers of blob_name after layer_index, plus one for an output or an
    // unread blob (which therefore keep their memory to the end).
    int GetBlobUseCount(int layer_index, std::string blob_name);

    void BindBlobMemory();

    // The network's forward memory size in bytes.
    int GetAllBlobMemorySize();

    Blob* GetBlob(std::string name);

    // Deletes the blob of that name and stores blob in its place (also in the
    // input and output maps). Meant for use before the allocation pass.
    void ReplaceBlob(std::string name, Blob* blob);

    // Gives each output of the network that a layer the constant folder
    // computed writes (one of the resource's const_layer_names, which the
    // network skips) a blob of the CPU device in NCHW order that holds a copy
    // of the values the folder published for it, on any device: no blob of
    // the device holds them. So too each output that is a constant the model
    // stores (no layer writes it), whoever reads it, with its stored dims and
    // values. Later calls refill the same blobs, so that converters bound to
    // them follow. 0x1000, naming the output and its layer, for folded values
    // neither float nor int32 (the types an output mat takes without scales)
    // or none published; naming the constant, for stored bytes that are not
    // elements of its type and dims.
    Status DeliverFoldedOutputs(const NetResource& resource);

    // OK when the converter of its device fills each network input from the
    // ordinary host mat of its type (BlobConverterAcc::ConvertsFromMat:
    // NC_INT32 for int32, NCHW_FLOAT for every other) and gives each output's
    // values to an NCHW_FLOAT mat (ConvertsToMat; int32 to NC_INT32 will do):
    // what every caller can feed and read. Else 0x1000 naming the input, or
    // the layer that writes the output and the output, its type and the
    // device. A blob of a device without a converter is not asked.
    Status CheckHostMatsServeInputsAndOutputs();

    // Whether the forward memory is ready for the calling thread.
    Status CheckBlobMemoryState();

    // Fails when a blob at its present dims has a negative dim (0x3000 "blob dims
    // is invaid"), more than INT_MAX elements (0x6000 "blob memory size
    // overflow") or needs more than the memory the allocation pass planned for
    // it (BlobMemoryHolds), the device's request at the new dims (a packed
    // layout may ask more of fewer elements): 0x6000 "<LayerLabel>: its output
    // <blob> takes <n> bytes of device memory at these dims, where <m> were
    // planned: reshape exceeds planned blob memory", or "network input <blob>
    // takes ...", for the first such blob, the inputs first and then the
    // layers' outputs in order. Memory is sized once, at Init.
    Status BlobsFitPlannedMemory();

private:
    // The blob takes part in the pass of change_status.
    bool TakesPart(Blob* blob, int change_status);
    BlobMemoryPool* PoolFor(const BlobMemorySizeInfo& info);
    Status AssignUnify(void* memory);
    // Share-memory mode 1: the manager's one reference to the shared block,
    // sized for its largest pool, with every pool laid out in it.
    Status AcquireSharedMemory();
    // Sum of the pools' sizes, in 64 bits.
    int64_t TotalPoolBytes();
    // Makes the output `name` the blob of the CPU device that holds a copy of
    // the values, in NCHW order.
    void DeliverOutput(const std::string& name, const RawBuffer& values);
    // Whether the plan stays within the bound of planned memory (INT_MAX
    // bytes in all) with `memory`, just lent, within the most the device
    // holds in one blob memory.
    bool PlanFits(BlobMemory* memory);

    NetworkConfig config_;
    NetStructure* net_structure_ = nullptr;
    std::map<int, BlobMemoryPool*> blob_memory_pool_map_;
    AbstractDevice* device_ = nullptr;
    BlobMap input_blobs_;
    BlobMap output_blobs_;
    std::map<std::string, Blob*> blobs_;
    std::map<Blob*, BlobMemory*> blob_memory_map_;
    // The blobs DeliverFoldedOutputs made, and the copies of the values they hold.
    std::map<std::string, std::unique_ptr<Blob>> constant_outputs_;
    std::map<std::string, RawBuffer> constant_output_values_;
    bool holds_shared_memory_ = false;
    std::thread::id init_thread_;
    MemoryModeState* memory_mode_state_ = nullptr;
};

}  // namespace krni

#endif  // KRN_CORE_BLOB_MANAGER_H_
