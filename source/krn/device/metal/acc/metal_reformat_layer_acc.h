#ifndef KRN_DEVICE_METAL_ACC_METAL_REFORMAT_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_REFORMAT_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Reformat (layer type 170) of one blob between NCHW and NC4HW4 on the GPU,
// values and element type unchanged: "nchw_buffer_nc4hw4_buffer" from NCHW,
// "nc4hw4_buffer_nchw_buffer" from NC4HW4, each with an "_int32" form for
// int32 outputs. The record is a MetalBlobConvertParams of output 0's dims
// (identity scale and bias, reverse word 0), rebuilt on every reshape; the
// grid is the base's (product of output dims 2.., channel quads, batch).
class MetalReformatLayerAcc : public MetalLayerAcc {
public:
    ~MetalReformatLayerAcc() override;

    // The base Init, then the parameter: 0x1000 "Error: param is nil" without
    // a ReformatLayerParam; 0x4000 "MetalReformatLayerAcc::Init unsupport
    // reformat type" (logged with the formats and types) for a pair other
    // than NCHW -> NC4HW4 or NC4HW4 -> NCHW; then the record once more.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // {NC4HW4, NCHW} whatever is asked.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

protected:
    // 0x1000 "MetalReformatLayerAcc: a reformat cannot change the element
    // type" (logged) when one of input 0 and output 0 is int32 and the other
    // is not (a reader retyped the output since Init); else the record.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Output 0 takes input 0's data type: a reformat changes no element type.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_REFORMAT_LAYER_ACC_H_
