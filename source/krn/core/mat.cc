#include "krn/core/mat.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "krn/core/abstract_device.h"
#include "krn/core/macro.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Bytes the host device allocates for a mat, -1 for a negative dim and a value
// past INT_MAX for one too large (see DimsVectorUtils::CheckedCount).
int64_t HostMatBytes(MatType mat_type, DimsVector dims) {
    // N8UC4 holds four bytes per pixel whatever the channel dim says.
    if (mat_type == N8UC4 && dims.size() > 1 && dims[1] >= 0) {
        dims[1] = 4;
    }
    const int64_t count = DimsVectorUtils::CheckedCount(dims);
    if (count < 0 || count > INT_MAX) {
        return count;
    }
    switch (mat_type) {
        case NCHW_FLOAT:
        case NC_INT32:
        case RESERVED_BFP16_TEST:
        case RESERVED_FP16_TEST:
        case RESERVED_INT8_TEST:
            return count * 4;
        default:
            return count;
    }
}

}  // namespace

Mat::Mat(DeviceType device_type, MatType mat_type, DimsVector dims)
    : device_type_(device_type), mat_type_(mat_type), dims_(std::move(dims)) {
    AbstractDevice* device = GetDevice(device_type);
    const int64_t bytes = HostMatBytes(mat_type, dims_);
    if (bytes < 0) {
        LOGE("Mat::Mat has invalid dims with count < 0\n");
        return;
    }
    if (bytes > INT_MAX) {
        LOGE("Mat::Mat dims ask for more than %d bytes\n", INT_MAX);
        return;
    }
    if (!device) {
        return;
    }
    void* data = nullptr;
    if (device->Allocate(&data, mat_type, dims_) != KRN_OK || !data) {
        return;
    }
    // The deleter looks the device up again: devices live for the process.
    data_holder_.reset(data, [device_type](void* p) {
        AbstractDevice* owner = GetDevice(device_type);
        if (owner) {
            owner->Free(p);
        }
    });
    data_ = data;
}

Mat::Mat(DeviceType device_type, MatType mat_type, DimsVector dims, void* data)
    : device_type_(device_type), mat_type_(mat_type), data_(data), dims_(std::move(dims)) {}

Mat::Mat(DeviceType device_type, MatType mat_type) : device_type_(device_type), mat_type_(mat_type) {}

Mat::~Mat() {
    data_holder_.reset();
    data_ = nullptr;
    dims_.clear();
}

int Mat::GetDim(int index) const {
    if (index < 0 || index >= static_cast<int>(dims_.size())) {
        return 0;
    }
    return dims_[index];
}

}  // namespace krni
