#ifndef KRN_DEVICE_ARM_ARM_DEVICE_H_
#define KRN_DEVICE_ARM_ARM_DEVICE_H_

#include <map>
#include <memory>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"

namespace krni {

// The packed ARM-style device (0x20): host heap memory laid out in NC4HW4
// (float, bfloat16, int32), NC8HW8 (half) or NHWC4 (int8); N = dims[0],
// C = dims[1] and the plane P = product of dims[2..], missing entries 1.
// Synchronous: command-queue arguments are ignored. Memory blocks carry 64
// spare bytes, and blob data starts 16 bytes into its block.
class ArmDevice : public AbstractDevice {
public:
    explicit ArmDevice(DeviceType device_type);
    ~ArmDevice() override;

    // Element count: the plain product for NCHW and automatic, N*up8(C)*P for
    // half and N*up4(C)*P otherwise. Formed in 64 bits; -1 for a negative dim,
    // INT_MAX for anything larger, which the memory pools refuse.
    BlobMemorySizeInfo Calculate1DMemorySize(BlobDesc& desc);
    BlobMemorySizeInfo Calculate(BlobDesc& desc) override;
    // Memory of an NCHW mat: 8-bit types round dims[1] up to four and get at
    // least N times what their kernels write per image; other types by count.
    Status Allocate(void** handle, MatType mat_type, DimsVector dims) override;
    // A zeroed block of the request's bytes + 64; a null handle pointer
    // allocates nothing. More than INT_MAX bytes is refused.
    Status Allocate(void** handle, BlobMemorySizeInfo& size_info) override;
    // As above; the handle's data starts 16 bytes into the block.
    Status Allocate(BlobHandle* handle, BlobMemorySizeInfo& size_info) override;
    // Takes the block start (a handle's base), never the data pointer.
    Status Free(void* handle) override;
    // One copy of the blob's whole packed size between the two handles' data.
    Status CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) override;
    Status CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) override;
    AbstractLayerAcc* CreateLayerAcc(LayerType type) override;
    // A new ArmContext; the id is ignored.
    Context* CreateContext(int device_id) override;
    // The registered records, else fresh default ones that are not stored.
    std::shared_ptr<ImplementedPrecision> GetImplementedPrecision(LayerType type) override;
    std::shared_ptr<ImplementedLayout> GetImplementedLayout(LayerType type) override;
    NetworkType ConvertAutoNetworkType() override;
    bool ComputesDataType(DataType data_type) const override;

    // Registries filled at load time; a later registration for a type
    // replaces the earlier one. The creator map owns its creators.
    static Status RegisterLayerAccCreator(LayerType type, LayerAccCreator* creator);
    static Status RegisterLayerPrecision(LayerType type, std::shared_ptr<ImplementedPrecision> precision);
    static Status RegisterLayerLayout(LayerType type, std::shared_ptr<ImplementedLayout> layout);
    static std::map<LayerType, std::shared_ptr<LayerAccCreator>>& GetLayerCreatorMap();
    static std::map<LayerType, std::shared_ptr<ImplementedPrecision>>& GetLayerPrecisionMap();
    static std::map<LayerType, std::shared_ptr<ImplementedLayout>>& GetLayerLayoutMap();
};

// Registers a creator of the acc class with the ARM device at load time.
template <typename T>
class ArmTypeLayerAccRegister {
public:
    explicit ArmTypeLayerAccRegister(LayerType type) {
        ArmDevice::RegisterLayerAccCreator(type, new TypeLayerAccCreator<T>());
    }
};

// Registers a layout list with the ARM device at load time.
class ArmTypeLayerLayoutRegister {
public:
    ArmTypeLayerLayoutRegister(LayerType type, std::shared_ptr<ImplementedLayout> layout) {
        ArmDevice::RegisterLayerLayout(type, std::move(layout));
    }
};

// Registers with the ARM device at load time that its acceleration of the
// layer type computes in float and in bfloat16, in every configuration it
// accepts: at low precision such a layer runs in bfloat16, others in float.
class ArmTypeLayerBfp16Register {
public:
    explicit ArmTypeLayerBfp16Register(LayerType type);
};

// The type's current ARM layout list with the format appended. Creates the ARM
// device first when it is not registered yet, so the order of static
// initialisers between files does not matter.
std::shared_ptr<ImplementedLayout> ArmAppendImplementedLayout(LayerType type, DataFormat format);

}  // namespace krni

// At the foot of each ARM acceleration file, the acc first, then its layouts
// in preference order:
//     REGISTER_ARM_ACC(ArmCastLayerAcc, LAYER_CAST);
//     REGISTER_ARM_LAYOUT(LAYER_CAST, DATA_FORMAT_NC4HW4);
//     REGISTER_ARM_LAYOUT(LAYER_CAST, DATA_FORMAT_NCHW);
#define REGISTER_ARM_ACC(acc_class, layer_type) \
    static ::krni::ArmTypeLayerAccRegister<acc_class> g_arm_##layer_type##_acc_register(layer_type)

#define REGISTER_ARM_LAYOUT(layer_type, data_format)                                             \
    static ::krni::ArmTypeLayerLayoutRegister g_arm_##layer_type##_##data_format##_layout_register( \
        layer_type, ::krni::ArmAppendImplementedLayout(layer_type, data_format))

// Below them, in a file whose acceleration serves bfloat16 wherever it runs:
//     REGISTER_ARM_BFP16(LAYER_RELU);
#define REGISTER_ARM_BFP16(layer_type) \
    static ::krni::ArmTypeLayerBfp16Register g_arm_##layer_type##_bfp16_register(layer_type)

#endif  // KRN_DEVICE_ARM_ARM_DEVICE_H_
