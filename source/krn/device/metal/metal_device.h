#ifndef KRN_DEVICE_METAL_METAL_DEVICE_H_
#define KRN_DEVICE_METAL_METAL_DEVICE_H_

#include <map>
#include <memory>
#include <utility>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"

namespace krni {

// The Metal device (0x1010). Blob memory is GPU buffers (NC4HW4 blobs hold
// whole channel quads), mat memory GPU buffers or, for N8UC4, 2-D textures.
// A handle's base is the raw MTLBuffer* or MTLTexture* holding one reference
// (mtl_standin::BridgingRetain); Free releases it. Accelerations come from the
// creators registered per layer type, else the adapter onto the ARM device.
class MetalDevice : public AbstractDevice {
public:
    explicit MetalDevice(DeviceType device_type);
    ~MetalDevice() override;

    // Element count: NC4HW4 dims[0] * slices(dims[1]) * product(dims[2..]) * 4,
    // missing dims 1; any other format the product of the dims. Formed in 64
    // bits: -1 for a negative dim, INT_MAX for anything larger, which the
    // blob manager refuses.
    BlobMemorySizeInfo Calculate1DMemorySize(BlobDesc& desc);
    BlobMemorySizeInfo Calculate(BlobDesc& desc) override;
    // NCHW_FLOAT and NC_INT32: a shared buffer (option 0) of the dims' count of
    // 4-byte elements; N8UC4: a BGRA texture (format 80, usage read and write)
    // of width dims[last] and height dims[last - 1]. 0x1000 "unsupport mat
    // type" for any other type; 0x1000 "MetalDevice::Allocate failed" when the
    // GPU cannot make it (nothing stored). A null handle pointer: OK, nothing made.
    Status Allocate(void** handle, MatType mat_type, DimsVector dims) override;
    // A private buffer (option 32) of the request's bytes; 0x1000
    // "MetalDevice::Allocate failed" when none can be made (nothing stored).
    Status Allocate(void** handle, BlobMemorySizeInfo& size_info) override;
    using AbstractDevice::Allocate;
    // Releases the handle's buffer or texture; null is accepted.
    Status Free(void* handle) override;
    // The blob's bytes (its descriptor's size) between host memory and the
    // buffer's contents at the handles' offsets. 0x5004 "Error: command_queue
    // is nil context" without a queue; 0x5004 "MetalDevice buffer is nil" when
    // the Metal handle holds no buffer; 0x5000 "metal buffer contents is nil"
    // for a buffer without CPU contents; 0x5000 "metal buffer too small" when
    // offset + bytes passes its length. No synchronisation with the GPU.
    Status CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) override;
    Status CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) override;
    // The registered creator's acceleration, else a new MetalCpuAdapterAcc.
    AbstractLayerAcc* CreateLayerAcc(LayerType type) override;
    // The host adapter of the type, when its host acceleration computes the
    // data type (int32 values the Metal kernels, which compute halves, do not).
    AbstractLayerAcc* CreateLayerAccComputing(LayerType type, DataType data_type) override;
    // The host adapter of a quantised layer (MetalCpuAdapterAcc): the Metal
    // device keeps quantised blobs in float, and computes each quantised
    // layer by the CPU device's int8 acceleration of its kind.
    AbstractLayerAcc* CreateQuantisedLayerAcc(LayerType type, const Int8ScaleRecords& records) override;
    // A new MetalContext; the id is ignored.
    Context* CreateContext(int device_id) override;
    // The registered layout, else a new empty one (not stored).
    std::shared_ptr<ImplementedLayout> GetImplementedLayout(LayerType type) override;
    NetworkType ConvertAutoNetworkType() override;
    bool ComputesDataType(DataType data_type) const override;
    // Each blob memory is a buffer of its own: at most the GPU's
    // maxBufferLength.
    int64_t LargestBlobMemoryBytes() const override;
    // Blobs live in Metal buffers, so the memory must be the handle of one
    // (the bridge knows it) of at least `bytes` bytes: 0x1000
    // "SetForwardMemory: memory is not a Metal buffer" or "SetForwardMemory:
    // the Metal buffer is smaller than the forward memory" otherwise (logged).
    Status CheckExternalMemory(void* memory, int64_t bytes) override;

    // Registries filled at load time and only read afterwards; destroyed at
    // exit. A later creator or layout for a type replaces the earlier one;
    // the creator map owns its creators.
    static Status RegisterLayerAccCreator(LayerType type, LayerAccCreator* creator);
    static Status RegisterLayerLayout(LayerType type, std::shared_ptr<ImplementedLayout> layout);
    static std::map<LayerType, std::shared_ptr<LayerAccCreator>>& GetLayerCreatorMap();
    static std::map<LayerType, std::shared_ptr<ImplementedLayout>>& GetLayerLayoutMap();
};

// Registers a creator of the acc class with the Metal device at load time; a
// later registration for the type replaces it.
template <typename T>
class MetalTypeLayerAccRegister {
public:
    explicit MetalTypeLayerAccRegister(LayerType type) {
        MetalDevice::RegisterLayerAccCreator(type, new TypeLayerAccCreator<T>());
    }
};

// Registers a layout list with the Metal device at load time.
class MetalTypeLayerLayoutRegister {
public:
    MetalTypeLayerLayoutRegister(LayerType type, std::shared_ptr<ImplementedLayout> layout) {
        MetalDevice::RegisterLayerLayout(type, std::move(layout));
    }
};

// A new copy of the type's current Metal layout list with the format
// appended. Creates the Metal device first when it is not registered yet, so
// the order of static initialisers between files does not matter.
std::shared_ptr<ImplementedLayout> MetalAppendImplementedLayout(LayerType type, DataFormat format);

}  // namespace krni

// At the foot of each Metal acceleration file, the acc first, then its layout:
//     REGISTER_METAL_ACC(MetalAbsLayerAcc, LAYER_ABS);
//     REGISTER_METAL_LAYOUT(LAYER_ABS, DATA_FORMAT_NC4HW4);
// giving g_metal_LAYER_ABS_acc_register and
// g_metal_LAYER_ABS_DATA_FORMAT_NC4HW4_layout_register.
#define REGISTER_METAL_ACC(acc_class, layer_type) \
    static ::krni::MetalTypeLayerAccRegister<acc_class> g_metal_##layer_type##_acc_register(layer_type)

#define REGISTER_METAL_LAYOUT(layer_type, data_format)                                                  \
    static ::krni::MetalTypeLayerLayoutRegister g_metal_##layer_type##_##data_format##_layout_register( \
        layer_type, ::krni::MetalAppendImplementedLayout(layer_type, data_format))

#endif  // KRN_DEVICE_METAL_METAL_DEVICE_H_
