// The kinds the own format reads that the reference has no rule for, each
// with its reason: a test fails when a kind is neither covered nor listed here.
#include "support/reference_net.h"

namespace nimbo_test {

const std::vector<UncoveredKind>& ReferenceUncoveredKinds() {
    static const std::vector<UncoveredKind> kinds = {
        // Windows of weights over spatial axes: their pads, dilations and
        // groups are a family of their own.
        {"Convolution", "convolution windows: a family of its own"},
        {"Convolution1D", "convolution windows: a family of its own"},
        {"Convolution3D", "convolution windows: a family of its own"},
        {"Deconvolution", "convolution windows: a family of its own"},
        {"Upsample", "resampling by scales and modes: a family of its own"},
        {"GridSample", "sampling at grid points: a family of its own"},
        {"ROIPooling", "region windows: a family of its own"},
        {"RoiAlign", "region windows: a family of its own"},
        {"Reorg", "a rearrangement of NCHW planes in two orders: not yet covered"},
        // Kinds of a model's own: a detector's tail, a recurrent net, a
        // fused guide.
        {"PriorBox", "detection: boxes from the dims and a record of sizes"},
        {"DetectionOutput", "detection: decoding and non-maximum suppression"},
        {"DetectionPostProcess", "detection: decoding and non-maximum suppression"},
        {"NonMaxSuppression", "detection: non-maximum suppression"},
        {"LSTMONNX", "a recurrent net over time steps"},
        {"HDRGuide", "a fused colour transform of one model"},
        {"Einsum", "equations of subscripts: not yet covered"},
        {"Inverse", "matrix inversion: not yet covered"},
        {"Histogram", "counts into bins: not yet covered"},
        {"NonZero", "outputs whose dims follow the values: not yet covered"},
        {"Reformat", "int8 quantisation with scale records"},
    };
    return kinds;
}

}  // namespace nimbo_test
