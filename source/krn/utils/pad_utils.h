#ifndef KRN_UTILS_PAD_UTILS_H_
#define KRN_UTILS_PAD_UTILS_H_

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// PadV2 padding of a 4-D float tensor in NC4HW4 (channel c is lane c % 4 of
// block c / 4). Elements are moved as raw 4-byte values, so int32 data pads
// the same way.
class PadUtils {
public:
    struct PadContext {
        int input_batch = 1;
        int input_channel = 1;
        int input_channel_r4 = 1;
        int input_depth = 1;
        int input_height = 1;
        int input_width = 1;
        int output_batch = 1;
        int output_channel = 1;
        int output_channel_r4 = 1;
        int output_depth = 1;
        int output_height = 1;
        int output_width = 1;
        int pad_batch_begin = 0;
        int pad_batch_end = 0;
        int pad_channel_begin = 0;
        int pad_channel_end = 0;
        int pad_depth_begin = 0;
        int pad_depth_end = 0;
        int pad_top = 0;
        int pad_bottom = 0;
        int pad_left = 0;
        int pad_right = 0;
        int type = 0;
        float value = 0.0f;
    };

    // Why the routines cannot pad by the context, or null when they can:
    // "pads by an unknown type" (a type other than 0 constant, 1 reflect, 2
    // edge), "pads the batch", "pads the depth", "crops (a negative pad)",
    // "pads channels by mirroring", "pads channels by repeating edges",
    // "mirrors farther than its input reaches" (a reflect pad not below its
    // extent). Each routine refuses these first; the accelerations refuse
    // them when the instance is made.
    static const char* Refusal(const PadContext& context);

    // Pads channels, rows and columns with context.value.
    static Status ConstPadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims,
                             PadContext context);
    // Mirrors rows and columns without repeating the edge; every pad must be
    // smaller than its axis.
    static Status ReflectPadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims,
                               PadContext context);
    // Repeats the edge row and column over pads of any size; no channel pads.
    static Status EdgePadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims,
                            PadContext context);
};

}  // namespace krni

#endif  // KRN_UTILS_PAD_UTILS_H_
