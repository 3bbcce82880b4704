#ifndef KRN_DEVICE_CPU_ACC_CPU_PAD_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PAD_LAYER_ACC_H_

#include <cstdint>
#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

struct PadLayerParam;

// Pads 4-D float, int32, type-6 or int64 data by `pads` (w_begin, w_end,
// h_begin, h_end, c_begin, c_end), moving whole elements: pad_type 0 writes
// `value` as an element of the type, 1 mirrors rows and columns without
// repeating the edge, 2 repeats the edge.
class CpuPadLayerAcc : public CpuLayerAcc {
public:
    // The types PadMovesDataType names: the layer refuses others when the
    // instance is made, and Forward asks the same.
    bool ComputesDataType(DataType data_type) override;
    // Refuses, when the instance is made or reshaped, the mirrored channels
    // the Metal kernels pad but these routines do not: 0x1000 "CPU Pad: layer
    // <name> pads channels by mirroring, which the CPU device does not". What
    // no device pads the layer refuses first (PadRefusal).
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Before anything is written: 0x1000 "Error: layer param is nil"; 0x4000
    // for other data types; 0x1000 "Error: CpuPadLayerAcc layer param is not
    // supported" for another mode; 0x1000 "Error: CpuPadLayerAcc pads do not
    // fit the input" for six pads missing, output dims other than the padded
    // input's, a record PadRefusal or Reshape refuses, or a mirror or edge of
    // an empty plane.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// The checks both pad kinds run first, in order: the record (0x1000 "Error:
// layer param is nil"), input and output of one type PadMovesDataType names
// (0x4000 "Error: <name> layer acc dont support datatype"), a pad_type below
// `modes` (0x1000 "Error: <name> layer param is not supported"). The record on success, else null
// with the status set.
PadLayerParam* CheckPadKind(const char* name, LayerParam* layer_param, const std::vector<Blob*>& inputs,
                            const std::vector<Blob*>& outputs, int modes, Status* status);

// Whether the pad kinds move elements of the type: 4-byte words (float,
// int32, type 6) and int64.
bool PadMovesDataType(DataType type);

// The bits of the fill `value` as an element of `type` (PadFillWord; an
// int64 fill is truncated toward zero and saturated), in the low bytes.
uint64_t PadFillBits(float value, DataType type);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PAD_LAYER_ACC_H_
