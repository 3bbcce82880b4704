#ifndef KRN_LAYER_SOFTMAX_LAYER_H_
#define KRN_LAYER_SOFTMAX_LAYER_H_

#include "krn/layer/layer_kind.h"
#include "krn/layer/same_shape_layer.h"

namespace krni {

// Shape base of the kinds that normalise along one axis of input 0 (softmax,
// log-softmax). The axis rule of every device lives here, checked at every
// shape step (a reshape may change the rank): an axis names one dim, from
// -rank to rank - 1, a negative one counted from the end. The accelerations
// keep their own checks as a guard only.
class SoftmaxFamilyLayer : public SameShapeLayer {
public:
    using SameShapeLayer::SameShapeLayer;
    ~SoftmaxFamilyLayer() override;

    // The same-shape step (its failures first), then 0x1000
    // "<SoftmaxLayer|LogSoftmaxLayer> <name>: axis <a> names no dim of a
    // rank-<r> input", logged unless ignore_error, for an axis outside
    // -rank .. rank - 1 (every axis of a rank-0 input). A node without a
    // record of its kind is left to the accelerations, which refuse it.
    Status InferOutputShape(bool ignore_error = false) override;
};

// The kinds; each is registered in its own source file.
DECLARE_LAYER_KIND(SoftmaxLayer, SoftmaxFamilyLayer, LAYER_SOFTMAX);
DECLARE_LAYER_KIND(LogSoftmaxLayer, SoftmaxFamilyLayer, LAYER_LOGSOFTMAX);

}  // namespace krni

#endif  // KRN_LAYER_SOFTMAX_LAYER_H_
