#ifndef KRN_DEVICE_ARM_ACC_ARM_PADV2_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_PADV2_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_pad_layer_acc.h"

namespace krni {

// LAYER_PADV2 on NC4HW4 blobs of 4-byte elements (float, int32, type 6):
// `pads` holds the begin amounts of every dim, then the end amounts (N, C, H,
// W for 4-D), filled with `value` (pad_type 0), mirrored without the edge
// (pad_type 1) or repeating the edge (pad_type 2). The padding routines take
// 4-D tensors only.
class ArmPadV2LayerAcc : public ArmLayerAcc {
public:
    ~ArmPadV2LayerAcc() override;

    // NC4HW4 for 4-D float, bfloat16, int32 and type 6 blobs, else the base's.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;
    // Refuses, when the instance is made or reshaped, what DoForward would
    // refuse at every Forward, naming the layer: an input of other than four
    // dims ("ARM PadV2: layer pd pads an input of 5 dims, which no packed
    // kernel does"), pads of fewer dims than four, and what ArmPadServes
    // refuses (a batch pad, a negative pad, ...). The layer refuses what no
    // device pads first.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    // In order: 0x1000 "Error: layer param is nil" without a PadLayerParam;
    // 0x4000 "Error: ArmPadV2LayerAcc layer acc does not support;" for a rank
    // outside 2-5; 0x4000 "Error: ArmPadV2LayerAcc layer acc does not support"
    // unless `pads` holds two amounts per dim; 0x4000 "Error: ArmPadV2LayerAcc
    // does not support datatype" for other element types; 0x1000 "Error:
    // ArmPadV2LayerAcc layer param does not support pad type" for pad_type
    // other than 0, 1 and 2; then ArmPadRun's status (0x3001 "Arm PadV2 only
    // support 4 dims" for ranks other than 4).
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The routines' context of a record of two pads per dim over blobs of
    // rank 2 to 5.
    static PadUtils::PadContext ContextOf(const PadLayerParam& param, const DimsVector& in_dims,
                                          const DimsVector& out_dims);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_PADV2_LAYER_ACC_H_
