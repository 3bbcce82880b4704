#ifndef KRN_CORE_ABSTRACT_DEVICE_H_
#define KRN_CORE_ABSTRACT_DEVICE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/blob_int8.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"

namespace krni {

class AbstractLayerAcc;
class Context;

// Which precisions a device's acceleration of one layer type runs in. The
// engine reads the half and bfloat16 flags (ImplementsReducedType).
struct ImplementedPrecision {
    bool fp32_implemented = false;
    bool fp16_implemented = false;
    bool bfp16_implemented = false;
};

// The data formats a device's acceleration of one layer type accepts, in
// registration order (the preferred one first).
struct ImplementedLayout {
    std::vector<DataFormat> layouts;
};

// A compute device: one process-wide object per device type. Devices are shared
// by every network, so allocation and copies must tolerate concurrent use.
class AbstractDevice {
public:
    explicit AbstractDevice(DeviceType device_type);
    virtual ~AbstractDevice();

    // The memory request for a blob, as the pools and Allocate take it.
    virtual BlobMemorySizeInfo Calculate(BlobDesc& desc) = 0;
    // Memory of a mat; an unsupported mat type fails and stores nothing.
    virtual Status Allocate(void** handle, MatType mat_type, DimsVector dims) = 0;
    virtual Status Allocate(void** handle, BlobMemorySizeInfo& size_info) = 0;
    // The overload above into the handle's base, at byte offset 0; on failure
    // the handle is left as it was.
    virtual Status Allocate(BlobHandle* handle, BlobMemorySizeInfo& size_info);
    // Releases what Allocate returned; null is accepted.
    virtual Status Free(void* handle) = 0;
    // Copy the whole memory of the blob described by desc between two handles.
    virtual Status CopyToDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) = 0;
    virtual Status CopyFromDevice(BlobHandle* dst, const BlobHandle* src, BlobDesc& desc, void* command_queue) = 0;
    // New acceleration owned by the caller, or null when the device has none.
    virtual AbstractLayerAcc* CreateLayerAcc(LayerType type) = 0;
    // An acceleration of the type, owned by the caller, that computes data of
    // `data_type` where the one CreateLayerAcc gives does not; null (base)
    // when the device has none.
    virtual AbstractLayerAcc* CreateLayerAccComputing(LayerType type, DataType data_type);
    // An acceleration of a quantised layer of the type (LayerParam::quantized),
    // owned by the caller, or null: `records` holds the scale records the
    // model keeps for the blobs the layer reads and writes. Base:
    // CreateLayerAcc, for a device whose network makes those blobs int8,
    // each carrying its record.
    virtual AbstractLayerAcc* CreateQuantisedLayerAcc(LayerType type, const Int8ScaleRecords& records);
    // New context owned by the caller.
    virtual Context* CreateContext(int device_id) = 0;
    virtual std::shared_ptr<ImplementedPrecision> GetImplementedPrecision(LayerType type);
    virtual std::shared_ptr<ImplementedLayout> GetImplementedLayout(LayerType type);
    // The network type that an automatic network configuration gets here.
    virtual NetworkType ConvertAutoNetworkType() = 0;
    // Whether memory a caller hands in for a network's blobs (non-null) can
    // serve `bytes` of this device's blob memory. Base: OK, host memory.
    virtual Status CheckExternalMemory(void* memory, int64_t bytes);
    // The most bytes one blob memory may hold here: the blob manager refuses a
    // plan with a larger one when the instance is made, naming the layer or
    // input whose blob takes it there. Base: INT_MAX, the bound of a
    // network's planned memory.
    virtual int64_t LargestBlobMemoryBytes() const;
    // Whether the device's layers compute or move blobs of the data type: the
    // network refuses, when the instance is made, a layer that writes a blob
    // of another type, naming it. Base: every type.
    virtual bool ComputesDataType(DataType data_type) const;

    DeviceType GetDeviceType();

private:
    DeviceType device_type_;
};

typedef std::map<DeviceType, std::shared_ptr<AbstractDevice>> DeviceMap;

// "0x20": a device type as messages name it.
std::string DeviceTypeText(DeviceType device_type);

// The process-wide device map, created on first use. Devices register during
// static initialisation; afterwards it is only read.
DeviceMap& GetGlobalDeviceMap();

// The device registered for the type, or null. Never changes the map.
AbstractDevice* GetDevice(DeviceType type);

// Puts a device into the map unless one is registered for its type already;
// the first registration stays.
void RegisterDeviceIfAbsent(DeviceType type, std::shared_ptr<AbstractDevice> (*create)(DeviceType));

// One file-scope object per device source file:
//     static TypeDeviceRegister<CpuDevice> g_cpu_device_register(DEVICE_NAIVE);
// Registrars that need the device at load time construct one first themselves;
// the second construction changes nothing.
template <typename T>
class TypeDeviceRegister {
public:
    explicit TypeDeviceRegister(DeviceType type) {
        RegisterDeviceIfAbsent(type,
                               [](DeviceType t) -> std::shared_ptr<AbstractDevice> { return std::make_shared<T>(t); });
    }
};

// A new copy of the type's layout list on the device T registered for
// device_type, with the format appended: what a device's layout registrars
// store. The device is made and registered first when missing, so that the
// order of static initialisers between files does not matter.
template <typename T>
std::shared_ptr<ImplementedLayout> AppendImplementedLayout(DeviceType device_type, LayerType type, DataFormat format) {
    TypeDeviceRegister<T> ensure_device(device_type);
    auto layout = std::make_shared<ImplementedLayout>();
    if (AbstractDevice* device = GetDevice(device_type)) {
        *layout = *device->GetImplementedLayout(type);
    }
    layout->layouts.push_back(format);
    return layout;
}

}  // namespace krni

#endif  // KRN_CORE_ABSTRACT_DEVICE_H_
