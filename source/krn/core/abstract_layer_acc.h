#ifndef KRN_CORE_ABSTRACT_LAYER_ACC_H_
#define KRN_CORE_ABSTRACT_LAYER_ACC_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/context.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/net_resource.h"

namespace krni {

class BlobMemoryPool;

// A device's implementation of one layer. The layer creates it, configures it
// through the setters, then calls Init; per run BeforeForward, Forward (or, when
// constant folding, AllocateRuntimeOutputBlob and Forward) and AfterForward.
class AbstractLayerAcc {
public:
    virtual ~AbstractLayerAcc();

    // Base: resolves the data format of every output, then every input.
    virtual Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                        const std::vector<Blob*>& outputs);
    // Called at every reshape of the network, after the layer's shape step
    // has read into the record the values it takes from inputs (values
    // computed from the dims change with them, BaseLayer::RecordValueInputs):
    // an acceleration reads such fields here or in Forward, never keeping
    // them from Init.
    virtual Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) = 0;
    virtual Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) = 0;
    // Base: re-infers output shapes when constant folding, else nothing.
    virtual Status BeforeForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    virtual Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Gives every output that allocates in forward fresh memory from the runtime pool.
    virtual Status AllocateRuntimeOutputBlob(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Device bases fill the constant blob map here.
    virtual Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool flag);
    virtual Status AfterForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // An automatic format becomes the first supported one; a set format must be
    // supported (0x9004 otherwise).
    virtual Status ResolveBlobDataFormat(Blob* blob, BlobType blob_type);
    virtual std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) = 0;
    // Whether the acceleration computes data of the type: the layer refuses,
    // when it is made, an input the kind computes on (KindComputesOnInput) of
    // a type its acceleration does not. Base: every type the kind is
    // computed in.
    virtual bool ComputesDataType(DataType data_type);
    // Whether the acceleration computes the zero points of the int8 blobs it
    // reads and writes as the CPU device's of the kind does: the layer
    // refuses, when it is made, an int8 blob whose zero points are not all 0
    // where it does not. Base: it does.
    virtual bool ComputesInt8ZeroPoints();

    void SetRuntimeBlobMemoryPool(BlobMemoryPool* runtime_blob_pool);
    void SetConstantResource(ConstantResource* constant_resource);
    void SetConstantResourceFlag(ConstantResourceFlag* constant_resource_flag);
    void SetRuntimeMode(RuntimeMode runtime_mode);

protected:
    // Not owned.
    BlobMemoryPool* runtime_blob_pool_ = nullptr;
    ConstantResource* constant_resource_ = nullptr;
    ConstantResourceFlag* constant_resource_flag_ = nullptr;
    // Device copies of constant inputs by blob name.
    std::map<std::string, std::shared_ptr<Blob>> constant_blob_map_;
    RuntimeMode runtime_mode_ = RUNTIME_MODE_NORMAL;
};

// Factory of one acceleration class, held by a device per layer type.
class LayerAccCreator {
public:
    virtual AbstractLayerAcc* CreateLayerAcc(LayerType type) = 0;
    virtual ~LayerAccCreator() = default;
};

template <typename T>
class TypeLayerAccCreator : public LayerAccCreator {
public:
    AbstractLayerAcc* CreateLayerAcc(LayerType type) override { return new T(); }
};

}  // namespace krni

#endif  // KRN_CORE_ABSTRACT_LAYER_ACC_H_
