/*
 * Repeats a blob along its axes on Metal with a single kernel for ranks 4 to 6. The repeat counts
 * are not taken from the layer parameter but worked out by dividing output dims by input dims.
 * TileDimsFit must therefore accept the shapes before the record is filled, as the code after it
 * indexes and divides without further tests.
 */
#include "krn/device/metal/acc/metal_tile_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"

namespace krni {

namespace {

// The record reads dims 0..5 directly and divides output dims by input dims;
// an extent of 0 stays 0 (the output holds no element, and no kernel runs).
bool TileDimsFit(const DimsVector& in, const DimsVector& out) {
    if (in.size() != out.size() || in.size() < 4 || in.size() > 6) {
        return false;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        // The zero case is split off first because a remainder by 0 is undefined. An input extent
        // of 3 accepts 6 and refuses 7; an input extent of 0 accepts 0 alone.
        if (in[i] < 0 || out[i] < 0 || (in[i] == 0 ? out[i] != 0 : out[i] % in[i] != 0)) {
            return false;
        }
    }
    return true;
}

int RepeatOf(const DimsVector& in, const DimsVector& out, size_t axis) {
    // Exact division, as TileDimsFit has ruled out a remainder. An empty axis answers 1 to avoid
    // dividing by 0.
    return in[axis] == 0 ? 1 : out[axis] / in[axis];
}

}  // namespace

MetalTileLayerAcc::~MetalTileLayerAcc() = default;

Status MetalTileLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    if (!TileDimsFit(in, out)) {
        LOGE("MetalTileLayerAcc: unsupported dims: input rank %d, output rank %d\n", static_cast<int>(in.size()),
             static_cast<int>(out.size()));
        return Status(KRNERR_LAYER_ERR, "MetalTileLayerAcc: unsupported dims");
    }
    const bool dim4 = in.size() >= 5, dim5 = in.size() == 6;
    MetalTileParams record;
    record.input_width = in[3];
    record.input_height = in[2];
    // The input sizes leave out dims 4 and 5, while the output width below folds them in. Input
    // {1, 4, 2, 3, 5} tiled to {1, 8, 2, 6, 5} gives input size 6 but output width 30 and output
    // size 60, with width and channel repeats of 2.
    record.input_size = in[3] * in[2];
    record.input_slice = MetalSlices(in[1]);
    record.input_channel = in[1];
    record.input_dim4 = dim4 ? in[4] : 1;
    record.input_dim5 = dim5 ? in[5] : 1;
    record.output_dim4 = dim4 ? out[4] : 1;
    record.output_dim5 = dim5 ? out[5] : 1;
    record.output_width = out[3] * record.output_dim4 * record.output_dim5;
    record.output_height = out[2];
    record.output_size = record.output_width * record.output_height;
    record.output_slice = MetalSlices(out[1]);
    record.output_channel = out[1];
    record.output_batch = out[0];
    record.repeat_width = RepeatOf(in, out, 3);
    record.repeat_channel = RepeatOf(in, out, 1);
    record.repeat_batch = RepeatOf(in, out, 0);
    record.repeat_dim4 = dim4 ? RepeatOf(in, out, 4) : 1;
    record.repeat_dim5 = dim5 ? RepeatOf(in, out, 5) : 1;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalTileLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // One name is enough for the three ranks, since absent dims were recorded with extent 1 and
    // repeat 1.
    return "tile";
}

REGISTER_METAL_ACC(MetalTileLayerAcc, LAYER_REPEAT);
REGISTER_METAL_LAYOUT(LAYER_REPEAT, DATA_FORMAT_NC4HW4);

}  // namespace krni
