#ifndef KRN_DEVICE_METAL_ACC_METAL_CPU_ADAPTER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_CPU_ADAPTER_ACC_H_

#include <vector>

#include "krn/core/abstract_layer_acc.h"

namespace krni {

// What the Metal device gives a layer type without a Metal acceleration: an
// adapter meant to run the layer on the host device. Until the adapter runs
// one, it declines: Init, Reshape and Forward answer 0x4000 "cpu adapter acc
// is null". Its blobs are NC4HW4 whatever is asked.
class MetalCpuAdapterAcc : public AbstractLayerAcc {
public:
    explicit MetalCpuAdapterAcc(LayerType layer_type);
    ~MetalCpuAdapterAcc() override;

    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

    LayerType layer_type() const { return layer_type_; }

private:
    LayerType layer_type_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_CPU_ADAPTER_ACC_H_
