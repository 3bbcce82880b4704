#ifndef KRN_DEVICE_METAL_ACC_METAL_PAD_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_PAD_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

struct PadLayerParam;

// The pads of a PadLayerParam in the record's order, with the batch pads
// that only PadV2 lists.
struct MetalPads {
    int n_begin = 0, n_end = 0;
    int w_begin = 0, w_end = 0;
    int h_begin = 0, h_end = 0;
    int c_begin = 0, c_end = 0;
};

// Pad (layer type 44) of 4-D NC4HW4 half blobs along width, height and
// channels, constant (pad type 0) or mirrored (1), with MetalPadParams on the
// grid (output width, output height, batch * output slices). The kernel:
// "pad_reflect_common" for type 1; for type 0 "pad_const_channel4" when c
// begin and the input's channel count are multiples of four, else
// "pad_const_common". The list is w begin, w end, h begin, h end, c begin,
// c end.
class MetalPadLayerAcc : public MetalLayerAcc {
public:
    ~MetalPadLayerAcc() override;

    // 0x3000 "MetalLayerAcc: DataType must be float or half" for another
    // output type, 0x4000 "Error: layer param is nil" without the param,
    // 0x1000 "Error: layer param is not supported" for a pad type without a
    // kernel (which Init refuses first): all before any encoder. Then the base sequence with the kernel
    // of the table; the encoder is ended on every path, nothing committed
    // after a failure.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The kernel Forward loads: Pad's, for PadV2 too.
    std::vector<std::string> KernelNames(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x4000 "Error: layer param is nil" without a PadLayerParam; 0x1000
    // "Metal Pad: layer <name> pads by replicating edges, which no Metal
    // kernel does" (logged) for pad type 2, and the same naming another type;
    // 0x4000 "Metal Pad: layer <name> <what>, which no Metal kernel does" for
    // blobs other than 4-D, a list too short for the layer, a negative pad, a
    // batch pad, or a mirrored pad not below its input extent (PadV2 for
    // Pad in a PadV2 layer's messages).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The kernel of the table; "" (logged) without the param or for another type.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;

    // The list in the record's order; false when it is too short (or, for
    // PadV2, of another length).
    virtual bool ReadPads(const PadLayerParam& param, MetalPads* pads) const;
    // The kind in messages: "Pad".
    virtual const char* PadKind() const { return "Pad"; }
    // "<prefix>reflect_common", "<prefix>const_channel4" or
    // "<prefix>const_common" by the table; "" (logged) without the param or
    // for a type without a kernel.
    std::string PadKernelName(const std::string& prefix, const std::vector<Blob*>& inputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_PAD_LAYER_ACC_H_
