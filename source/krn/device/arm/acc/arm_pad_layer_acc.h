#ifndef KRN_DEVICE_ARM_ACC_ARM_PAD_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_PAD_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/utils/pad_utils.h"

namespace krni {

// LAYER_PAD on 4-D NC4HW4 blobs of 4-byte elements (float, int32, type 6):
// `pads` = [left, right, top, bottom, channel front, channel back], filled
// with `value` (pad_type 0), mirrored without the edge (pad_type 1) or
// repeating the edge (pad_type 2), the last two without channel pads. The
// work is PadUtils'.
class ArmPadLayerAcc : public ArmLayerAcc {
public:
    ~ArmPadLayerAcc() override;

    // NC4HW4 for 4-D float, bfloat16, int32 and type 6 blobs, else the base's.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;
    // Refuses, when the instance is made or reshaped, what DoForward would
    // refuse at every Forward (ArmPadServes, and a list of other than six
    // pads), naming the layer: "ARM Pad: layer pd crops (a negative pad),
    // which no packed kernel does". The layer refuses what no device pads
    // first.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Moves int32 values as well.
    bool DataTypeSupported(DataType data_type) override;
    // In order: 0x1000 "Error: param is nil" without a PadLayerParam; 0x4000
    // "Error: ArmPadLayerAcc only support 4 dims input"; 0x4000 "Error:
    // ArmPadV2LayerAcc layer acc does not support" unless there are six pads;
    // 0x4000 "Error: ArmPadLayerAcc does not support datatype" for other
    // element types; 0x1000 "Error: ArmPadV2LayerAcc does not support pad
    // type" for pad_type other than 0, 1 and 2; then ArmPadRun's status.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The routines' context of the record's six pads over 4-D blobs.
    static PadUtils::PadContext ContextOf(const PadLayerParam& param, const DimsVector& in_dims,
                                          const DimsVector& out_dims);
};

// 0x3000 "ARM <kind>: layer <name> <what>, which no packed kernel does",
// logged.
Status ArmPadRefused(const char* kind, const PadLayerParam& param, const std::string& what);

// What the pad routines serve, checked when the instance is made: input 0
// and output 0 of a type ArmPadTypeSupported takes ("pads int8 data"), and
// a context PadUtils::Refusal accepts; else ArmPadRefused with the reason.
Status ArmPadServes(const char* kind, const PadLayerParam& param, const std::vector<Blob*>& inputs,
                    const std::vector<Blob*>& outputs, const PadUtils::PadContext& context);

// Pads input into output by the context (type 0 constant, 1 reflect, 2 edge;
// the caller has refused other types). 0x9004 "Arm pad needs NC4HW4 blobs" unless
// both blobs are NC4HW4; 0x3001 "Arm PadV2 pads are invalid" when a 4-D
// output is not the 4-D input grown by the pads; else PadUtils' own status.
// Pad lanes of the output's last channel block come out 0.
Status ArmPadRun(Blob* input, Blob* output, const PadUtils::PadContext& context);

// True for the element types the pad routines move as raw 4-byte words.
bool ArmPadTypeSupported(DataType data_type);
// The pad accelerations' formats: NC4HW4 for those types at rank 4 (int32
// and type 6 join float there), else the base's list.
std::vector<DataFormat> ArmPadFormats(DataType data_type, int dims_size, std::vector<DataFormat> base_formats);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_PAD_LAYER_ACC_H_
