#ifndef TESTS_KRN_LAYER_SHAPE_INFERENCE_HELPER_H_
#define TESTS_KRN_LAYER_SHAPE_INFERENCE_HELPER_H_

#include <memory>
#include <vector>

#include "support/layer_harness.h"

namespace krni {
namespace testing_layers {

// The first output's dims after the shape-only step, or the step's failure.
struct Inferred {
    int code;
    DimsVector dims;
};

// A layer with one input per entry of `inputs` ("input<i>") and `outputs`
// outputs; `setup` may add constants to the harness before the step.
template <typename Setup>
Inferred InferWith(LayerType type, std::shared_ptr<LayerParam> param, const std::vector<DimsVector>& inputs,
                   Setup setup, int outputs = 1) {
    nimbo_test::LayerHarness harness(type, param);
    for (const DimsVector& dims : inputs) {
        harness.AddInput(dims);
    }
    for (int i = 0; i < outputs; ++i) {
        harness.AddOutput();
    }
    setup(harness);
    const Status status = harness.InferShapes();
    return {static_cast<int>(status), harness.output(0)->GetBlobDesc().dims};
}

inline Inferred Infer(LayerType type, std::shared_ptr<LayerParam> param, const std::vector<DimsVector>& inputs,
                      int outputs = 1) {
    return InferWith(
        type, param, inputs, [](nimbo_test::LayerHarness&) {}, outputs);
}

}  // namespace testing_layers
}  // namespace krni

#endif  // TESTS_KRN_LAYER_SHAPE_INFERENCE_HELPER_H_
