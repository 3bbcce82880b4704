#ifndef KRN_DEVICE_CPU_CPU_DEVICE_H_
#define KRN_DEVICE_CPU_CPU_DEVICE_H_

#include <map>
#include <memory>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"

namespace krni {

// The portable reference device: plain host memory (malloc, free, memcpy),
// one CPU acceleration per layer kind, everything synchronous on the caller's
// thread. Also the device of the constant folder.
class CpuDevice : public AbstractDevice {
public:
    explicit CpuDevice(DeviceType device_type);
    ~CpuDevice() override;

    // The element count of the blob (a linear request).
    BlobMemorySizeInfo Calculate(BlobDesc& desc) override;
    // Bytes of an 8-bit mat cover at least what its type's kernels write:
    // 3HW (N8UC3), HW (NGRAY), 3HW/2 (NNV12, NNV21) per image.
    Status Allocate(void** handle, MatType mat_type, DimsVector dims) override;
    // A null handle pointer allocates nothing; 0 bytes store null.
    Status Allocate(void** handle, BlobMemorySizeInfo& size_info) override;
    using AbstractDevice::Allocate;
    Status Free(void* handle) override;
    Status CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) override;
    Status CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) override;
    AbstractLayerAcc* CreateLayerAcc(LayerType type) override;
    Context* CreateContext(int device_id) override;
    NetworkType ConvertAutoNetworkType() override;
    bool ComputesDataType(DataType data_type) const override;

    // Takes ownership of the creator; a later registration for a type wins.
    static Status RegisterLayerAccCreator(LayerType type, LayerAccCreator* creator);
    static std::map<LayerType, std::shared_ptr<LayerAccCreator>>& GetLayerCreatorMap();
};

// Registers T (a TypeLayerAccCreator) with the CPU device at load time.
template <typename T>
class CpuTypeLayerAccRegister {
public:
    explicit CpuTypeLayerAccRegister(LayerType type) { CpuDevice::RegisterLayerAccCreator(type, new T()); }
};

}  // namespace krni

// One line at the foot of each CPU acceleration file:
//     REGISTER_CPU_ACC(CpuReluLayerAcc, LAYER_RELU);
#define REGISTER_CPU_ACC(acc_class, layer_type)                                                                       \
    static ::krni::CpuTypeLayerAccRegister<::krni::TypeLayerAccCreator<acc_class>> g_cpu_##layer_type##_acc_register( \
        layer_type)

#endif  // KRN_DEVICE_CPU_CPU_DEVICE_H_
