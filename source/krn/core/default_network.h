#ifndef KRN_CORE_DEFAULT_NETWORK_H_
#define KRN_CORE_DEFAULT_NETWORK_H_

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "krn/core/abstract_network.h"

namespace krni {

class AbstractDevice;
class BaseLayer;
class Blob;
class BlobManager;
class BlobMemoryPool;
class ConstantReaderBlobs;
class Context;
struct LayerInfo;
struct LayerResource;
struct NetResource;
struct NetStructure;

// Runs a model layer by layer on one device.
class DefaultNetwork : public AbstractNetwork {
public:
    DefaultNetwork();
    ~DefaultNetwork() override;

    Status Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape, bool enable_const_folder) override;
    Status DeInit() override;
    Status GetForwardMemorySize(int& memory_size) override;
    Status SetForwardMemory(void* memory) override;
    // A failure after the names were checked (a layer refusing the dims, a
    // count past INT_MAX, more than the planned memory) puts the previous dims
    // back and reshapes the layers for them (ReshapeInsidePlan) before
    // returning it.
    Status Reshape(const InputShapesMap& inputs) override;
    Status GetCommandQueue(void** command_queue) override;
    Status ShareCommandQueue(AbstractNetwork* network) override;
    Status Forward() override;
    // Runs every layer before returning; calls `call_back` once afterwards when set.
    Status ForwardAsync(std::function<void()> call_back) override;
    Status GetAllInputBlobs(BlobMap& blobs) override;
    Status GetAllOutputBlobs(BlobMap& blobs) override;
    Status SetCommandBufferCommitDepth(int depth) override;
    Status GetCommandBufferCommitDepth(int* depth) override;
    Status SetCpuNumThreads(int num_threads) override;

    virtual Status InitLayers(NetStructure* net_structure, NetResource* net_resource);
    virtual Status AllocateBlobMemory();

    Context* GetContext();
    // Reshapes every layer at the blobs' present dims between the context's
    // hooks, so that the layers take constants published since.
    Status DoReshape();
    // DoReshape, then the blobs' dims against the memory planned at Init.
    // Until this succeeds (here or in Reshape) Forward refuses with 0x6000
    // "network dims exceed its planned memory", so that no Forward runs past
    // the plan.
    Status ReshapeInsidePlan();
    // "d1_<device>_<id>_<precision>_<model type>_<md5>"; no directory.
    std::string GenerateCacheFileName(ModelConfig& model_config, std::string& md5);

    // Held by every network of the process while its graph passes run.
    static std::mutex optimize_mtx_;

protected:
    // 0x1000 "network is not initialized" while Init has not made the blob
    // manager and context (never called, or failed before them).
    Status CheckInitialized() const;
    // 0x6000 "network dims exceed its planned memory" (logged with the
    // cause) while shape_fault_ stands.
    Status CheckInsidePlan() const;
    Status ReshapeLayers();
    // A made layer's failure (Reshape, Forward) as the network returns it:
    // StatusNamingLayer with the layer's record.
    Status LayerFailure(BaseLayer& layer, const Status& status);
    // A failure of work the device ran after the layers' forwards (the Metal
    // command buffers), which names the layer whose work failed by its name
    // alone ("layer <name>: ..."): LayerFailure of that layer and the rest of
    // the message; any other status as it is.
    Status LaterWorkFailure(const Status& status);
    // OK when the device computes the types of the blobs the layer writes
    // (AbstractDevice::ComputesDataType); else 0x1000 naming the layer, the
    // blob and its type.
    Status CheckOutputsComputed(const LayerInfo& layer, const std::vector<Blob*>& outputs) const;
    // OK unless the layer's acceleration takes every zero point as 0
    // (BaseLayer::ComputesInt8ZeroPoints) and an int8 blob it reads or
    // writes has one that is not, its record read as Int8ScalesRefusal reads
    // it: 0x3000 naming the layer, the blob, its zero point and the device
    // then.
    Status CheckZeroPointsComputed(const LayerInfo& layer_info, const BaseLayer& layer,
                                   const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) const;
    // The status of a failed layer, for one a graph pass made also naming the
    // first layer that reads its output.
    static Status StatusNamingReader(const NetStructure& structure, const LayerInfo& layer, const Status& status);
    // Sets the data type (or int8 form) of one blob of a graph node, before
    // its layer exists.
    Status UpdateBlobPrecision(LayerInfo* layer, bool is_input, bool is_quantized, const std::string& name,
                               NetResource* net_resource, Blob** blob);
    Status GenerateInt8Blob(const std::string& name, NetResource* net_resource, Blob** blob);
    // Gives each network input read through a layout-only reformat int32
    // when its reformat's output has come to hold int32 since the reformat
    // was made, and makes the reformat again (its Init's failure). Before the
    // blobs' memory is planned.
    Status RemakeRetypedInputReformats(const std::vector<std::pair<BaseLayer*, LayerInfo*>>& reformats,
                                       NetResource* net_resource);
    // In a normal run, BlobManager::DeliverFoldedOutputs of the resource:
    // at Init, and after every reshape, as the folder publishes the values of
    // the new dims.
    Status DeliverFoldedOutputs();
    // Checks every name before changing any blob.
    Status PrepareDoReshape(const InputShapesMap& inputs, bool& shape_changed);

    RuntimeMode runtime_mode_ = RUNTIME_MODE_NORMAL;
    AbstractDevice* device_ = nullptr;
    Context* context_ = nullptr;
    std::vector<BaseLayer*> layers_;
    BlobManager* blob_manager_ = nullptr;
    BlobMemoryPool* runtime_blob_pool_ = nullptr;
    NetStructure* net_structure_ = nullptr;
    NetResource* net_resource_ = nullptr;
    NetworkConfig config_;
    // The last ReshapeInsidePlan's failure; Forward refuses while it stands.
    Status shape_fault_;
    // The blobs of constants read by more than one layer, one per later
    // reader: each device loads the constant for its reader.
    std::unique_ptr<ConstantReaderBlobs> constant_readers_;
    // The records the layers were made from, held for the network's life:
    // a later network of the same model (the instance's, after its constant
    // folder's) runs the graph passes again, which replace records the
    // layers here still read.
    std::vector<std::shared_ptr<LayerInfo>> layer_records_;
    std::vector<std::shared_ptr<LayerResource>> resource_records_;
};

}  // namespace krni

#endif  // KRN_CORE_DEFAULT_NETWORK_H_
