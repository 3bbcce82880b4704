#ifndef KRN_DEVICE_CPU_CPU_LAYER_ACC_H_
#define KRN_DEVICE_CPU_CPU_LAYER_ACC_H_

#include <vector>

#include "krn/core/abstract_layer_acc.h"
#include "krn/device/cpu/cpu_device.h"

namespace krni {

// Base of every CPU acceleration: keeps the layer's records, turns constant
// inputs into constant blobs and labels every blob NCHW (NCDHW at rank 5),
// dense and row-major.
class CpuLayerAcc : public AbstractLayerAcc {
public:
    ~CpuLayerAcc() override;

    // Stores param and resource, resolves blob formats, loads the constant
    // inputs, then calls the subclass's Reshape.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Points every input named in the constant map at a constant blob holding
    // the constant's bytes; with only_reload_shape_differ_blob, only the inputs
    // the constant-flag map names (all when there is no flag map).
    Status ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool only_reload_shape_differ_blob) override;
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

protected:
    // Borrowed from the network.
    LayerParam* param_ = nullptr;
    LayerResource* resource_ = nullptr;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_CPU_LAYER_ACC_H_
