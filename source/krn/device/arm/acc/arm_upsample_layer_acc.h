#ifndef KRN_DEVICE_ARM_ACC_ARM_UPSAMPLE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_UPSAMPLE_LAYER_ACC_H_

#include <cstdint>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_UPSAMPLE: resizes the spatial extent of float NC4HW4 blobs (nearest,
// bilinear, bicubic) and int8 NHWC4 blobs (nearest, bilinear; requantised
// when the input and output scales differ by more than 1/128; bicubic by
// way of float, as the CPU device computes it). Ratios come
// from the input and output extents only. Pad lanes are interpolated like
// channels (requantised by 0). Tables and row caches use workspace slots 0
// to 2, the int8 bicubic's float planes 3 and 4. Not for two concurrent forward passes: the int8 factors are members.
class ArmUpsampleLayerAcc : public ArmLayerAcc {
public:
    ~ArmUpsampleLayerAcc() override;

protected:
    // The types DoForward computes (float and int8): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x1000 "Error: param is nil"; 0x1000 "Error: upsample input and output
    // dims differ" unless both are rank 4 with the same N and C (and a
    // non-empty input for a non-empty output); 0x1000 "int8 blob scale count
    // does not match channels" for an int8 scale list of neither one nor at
    // least C values; equal extents without requantisation copy; else 0x4000
    // "Error: Upsample dont support resize mode" for a mode other than 1, 2,
    // 3, and 0x3000 "Error: Not supported data type for upsample nearest" /
    // "... bilinear" / "... cubic" for a type the mode lacks.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: scale and size inputs stay plain host blobs.
    bool UseNaiveConstantBlobs() override;

private:
    Status UpdateRequantFactors(Blob* input, Blob* output, int channels);

    // Input scale / output scale per channel; up4(C) floats at least, the
    // pad lanes 0.
    RawBuffer requant_factors;
    bool requant_needed = false;
};

// Tables of the fixed-point int8 bilinear path for four-byte pixels: per
// output column the byte offset of the left tap and its weight pair, per
// output row the upper source row and its weight pair (weights sum to 2048).
struct UpsampleBilinearKernelParm {
    const int* col_offsets;
    const int* row_indices;
    const int16_t* col_weights;
    const int16_t* row_weights;
    const int8_t* src;
    int8_t* dst;
    int src_plane_bytes;
    int src_row_bytes;
};

// Output row `row` of batch item `batch`: the two source rows it needs are
// interpolated horizontally into rows_a / rows_b (ow * 4 values each) unless
// cached_rows (two ints, start {-2, -2}) says they are there already; the
// buffers swap when the upper row advances by one. Pixels are four bytes; a
// source width or height of 1 uses the one column or row for both taps.
void upsample_bilinear_one_row(const UpsampleBilinearKernelParm& parm, int row, int16_t*& rows_a, int16_t*& rows_b,
                               int* cached_rows, int batch, int ow, int oh, int row_bytes, int8_t* out_row,
                               int src_width, int src_height);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_UPSAMPLE_LAYER_ACC_H_
