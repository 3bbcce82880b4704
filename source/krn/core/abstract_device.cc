/*
 * Holds the process-wide table of compute devices and the default answers a device inherits.
 * Devices enter the table through RegisterDeviceIfAbsent and are found with GetDevice; both go
 * through GetGlobalDeviceMap. The defaults claim no special acceleration and set no limits beyond
 * INT_MAX bytes per blob, so a device overrides just what differs.
 */
#include "krn/core/abstract_device.h"

#include <climits>
#include <cstdio>
#include <mutex>

namespace krni {

AbstractDevice::AbstractDevice(DeviceType device_type) : device_type_(device_type) {}

AbstractDevice::~AbstractDevice() = default;

Status AbstractDevice::Allocate(BlobHandle* handle, BlobMemorySizeInfo& size_info) {
    void* data = nullptr;
    Status status = Allocate(&data, size_info);
    if (status != KRN_OK) {
        return status;
    }
    handle->base = data;
    handle->bytes_offset = 0;
    return Status();
}

AbstractLayerAcc* AbstractDevice::CreateLayerAccComputing(LayerType type, DataType data_type) {
    return nullptr;
}

AbstractLayerAcc* AbstractDevice::CreateQuantisedLayerAcc(LayerType type, const Int8ScaleRecords& records) {
    return CreateLayerAcc(type);
}

std::shared_ptr<ImplementedPrecision> AbstractDevice::GetImplementedPrecision(LayerType type) {
    // All flags start false, so a device that does not override this claims no precision.
    return std::make_shared<ImplementedPrecision>();
}

std::shared_ptr<ImplementedLayout> AbstractDevice::GetImplementedLayout(LayerType type) {
    // An empty list rather than null: AppendImplementedLayout dereferences the result without a
    // test, so overrides must return an object too.
    return std::make_shared<ImplementedLayout>();
}

std::string DeviceTypeText(DeviceType device_type) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(device_type));
    return text;
}

bool AbstractDevice::ComputesDataType(DataType data_type) const {
    return true;
}

int64_t AbstractDevice::LargestBlobMemoryBytes() const {
    return INT_MAX;
}

Status AbstractDevice::CheckExternalMemory(void* memory, int64_t bytes) {
    return Status();
}

DeviceType AbstractDevice::GetDeviceType() {
    return device_type_;
}

DeviceMap& GetGlobalDeviceMap() {
    // Static locals exist as soon as the function is called, so registrars in other source files
    // can use the map whatever the initialisation order.
    static std::once_flag once;
    static std::shared_ptr<DeviceMap> device_map;
    std::call_once(once, [] { device_map = std::make_shared<DeviceMap>(); });
    return *device_map;
}

AbstractDevice* GetDevice(DeviceType type) {
    // find, not operator[]: a lookup must neither write the shared map nor leave
    // an empty entry that a later registration would take for a device.
    const DeviceMap& map = GetGlobalDeviceMap();
    auto it = map.find(type);
    return it == map.end() ? nullptr : it->second.get();
}

void RegisterDeviceIfAbsent(DeviceType type, std::shared_ptr<AbstractDevice> (*create)(DeviceType)) {
    DeviceMap& map = GetGlobalDeviceMap();
    auto it = map.find(type);
    // An entry holding null counts as absent and is filled. The lookup and the write take no lock,
    // so registration must not overlap with other use of the map.
    if (it != map.end() && it->second) {
        return;
    }
    map[type] = create(type);
}

}  // namespace krni
