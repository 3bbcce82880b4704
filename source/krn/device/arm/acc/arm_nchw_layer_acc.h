#ifndef KRN_DEVICE_ARM_ACC_ARM_NCHW_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_NCHW_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// Base of the ARM accelerations computed by plain NCHW routines between packed
// blobs: one plain scratch blob per layer input and output, in the context's
// shared workspace (inputs take slots 0, 1, ..., the outputs the next ones).
// The scratch blobs carry their real blob's descriptor (format included) but
// hold dense NCHW data; they are valid only within one forward.
class ArmNchwLayerAcc : public ArmLayerAcc {
public:
    ~ArmNchwLayerAcc() override;

protected:
    // 0x3000 "CALL ERROR: NCHW BASE TYPE, NOT IMPLEMENT": subclasses compute.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Points the scratch blobs at the workspace for this forward, each sized
    // count(dims) x element size (outputs at least NchwOutputCount). The blob
    // objects are kept across forwards and only re-described and re-pointed.
    // 0x6000 "arm workspace allocation failed" without a workspace.
    virtual Status AllocConvertBuffer(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    // Elements the scratch of output `index` must hold at least; base:
    // count(dims). Negative: the inputs cannot be read (0x1000).
    virtual int64_t NchwOutputCount(const std::vector<Blob*>& inputs, size_t index, Blob* output);

    // Packed inputs into their scratch blobs (C4 blocks for float and int32,
    // C8 for half); pad lanes are not read. Always OK.
    template <typename T>
    Status UnPackInputs(const std::vector<Blob*>& inputs);
    // The scratch outputs into the real ones, whose dims become the scratch
    // dims (the routine may have changed them); pad lanes become 0. Always OK.
    template <typename T>
    Status PackOutputs(const std::vector<Blob*>& outputs);
    // The scratch blobs as plain pointers (no ownership passes).
    static std::vector<Blob*> GetNchwBlobVector(const std::vector<std::shared_ptr<Blob>>& blobs);

    std::vector<std::shared_ptr<Blob>> nchw_blob_in_;
    std::vector<std::shared_ptr<Blob>> nchw_blob_out_;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_NCHW_LAYER_ACC_H_
