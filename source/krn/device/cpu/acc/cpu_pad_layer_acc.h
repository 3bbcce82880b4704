#ifndef KRN_DEVICE_CPU_ACC_CPU_PAD_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PAD_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

struct PadLayerParam;

// Pads 4-D float, int32 or type-6 data by `pads` (w_begin, w_end, h_begin,
// h_end, c_begin, c_end), moving 32-bit words: pad_type 0 writes the bits of
// `value`, 1 mirrors rows and columns without repeating the edge, 2 repeats
// the edge.
class CpuPadLayerAcc : public CpuLayerAcc {
public:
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
// layer param is nil"), float, int32 or type-6 data (0x4000 "Error: <name>
// layer acc dont support datatype"), a pad_type below `modes` (0x1000 "Error:
// <name> layer param is not supported"). The record on success, else null
// with the status set.
PadLayerParam* CheckPadKind(const char* name, LayerParam* layer_param, const std::vector<Blob*>& inputs,
                            const std::vector<Blob*>& outputs, int modes, Status* status);

// Constant padding of channels, rows and columns (the batch is never padded);
// the output is written in order.
void ConstPad(float* input, float* output, int batch, int input_channels, int input_height, int input_width,
              int output_channels, int output_height, int output_width, PadLayerParam* param);

// Mirror padding of rows and columns of `planes` planes; pads below the
// extent. The unnamed arguments are not used.
void ReflectPad(float* input, float* output, int, int, int input_height, int input_width, int, int output_height,
                int output_width, int planes, int input_row_bytes, int element_bytes, PadLayerParam* param);

// Edge padding of rows and columns of `planes` planes: each output takes the
// nearest input element. Always OK.
Status EdgePad(float* input, float* output, int, int, int input_height, int input_width, int, int output_height,
               int output_width, int planes, int, int, PadLayerParam* param);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PAD_LAYER_ACC_H_
