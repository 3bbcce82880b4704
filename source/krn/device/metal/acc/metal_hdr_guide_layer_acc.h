#ifndef KRN_DEVICE_METAL_ACC_METAL_HDR_GUIDE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_HDR_GUIDE_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// HDR guide (302) on NC4HW4 halves: a three-channel image to a one-channel
// guide in [0, 1] through "hdr_guide" (input 0 at 0, output 0 at 1, the
// default record at 2, then the colour-matrix tile, its bias, the slopes, the
// shifts and the projection at 3-7), on the grid (width x height, slices of
// output channels x batch, 1). The HdrGuideLayerResource's six arrays are
// uploaded once as half vectors of four lanes: W as a 4 x 4 tile (GOIHW16),
// (B0, B1, B2, 0), four vectors (T[0][k], T[1][k], T[2][k], 0), the same of
// S, and (P0, P1, P2, p).
class MetalHDRGuideLayerAcc : public MetalLayerAcc {
public:
    ~MetalHDRGuideLayerAcc() override;

    // 0x5004 "MetalHDRGuideLayerAcc context_impl is nil" without a context
    // object, 0x5004 "MetalHDRGuideLayerAcc encoder is nil" without an
    // encoder; otherwise the load or dispatch status. After the encoder was
    // taken it is ended and a gated commit requested whatever happened.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // 0x4000 "Error: HDRGuideLayerResource is nil" without the resource;
    // 0x4000 "Error: Invalid model, buffer has wrong byte size" before any
    // buffer is made when a float or half array holds other than 9, 3, 12,
    // 12, 3 and 1 values. Then the record (every call) and the five uploads
    // in order, each only once and only while the earlier ones succeeded.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "hdr_guide".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Each: 0x4000 "Error: HDRGuideLayerResource is nil" without the
    // resource; OK at once when its buffer exists. The weight: the packer's
    // 0x4000 "conv_res DataType is not supported" for a type other than float
    // or half; bias, shifts, slopes: 0x4000 "k_handle DataType is not
    // supported"; projection: 0x4000 "b_handle DataType is not supported" (P
    // and p each read in its own type).
    Status AllocateBufferCCMWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status AllocateBufferCCMBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status AllocateBufferSlopes(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status AllocateBufferShifts(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    Status AllocateBufferProjection(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

private:
    std::shared_ptr<MTLBuffer> ccm_weight_buffer_;
    std::shared_ptr<MTLBuffer> ccm_bias_buffer_;
    std::shared_ptr<MTLBuffer> shifts_buffer_;
    std::shared_ptr<MTLBuffer> slopes_buffer_;
    std::shared_ptr<MTLBuffer> projection_buffer_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_HDR_GUIDE_LAYER_ACC_H_
