#ifndef NIMBO_TESTS_SUPPORT_REFERENCE_HAND_ROWS_H_
#define NIMBO_TESTS_SUPPORT_REFERENCE_HAND_ROWS_H_

#include <functional>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/interpreter/krn/serializer.h"
#include "support/reference_net.h"

// One-layer own-format models, read as the engine reads them, run through the
// reference of the kinds' rules and held to values worked out by hand, the
// CPU device held to the same run: the shared harness of the reference's rule
// tables.
namespace nimbo_test {

struct HandInput {
    krni::DimsVector dims;
    std::vector<float> values;
    krni::DataType type = krni::DATA_TYPE_FLOAT;
};

// An int32 input of the dims and values.
HandInput Ints(const krni::DimsVector& dims, const std::vector<float>& values);

// A layer of the kind over network inputs in0, in1, ... then model constants
// c0, c1, ..., its line's fields, its weight record after the header (none
// when null), and the number of outputs it names (out0, out1, ...).
struct HandLayer {
    std::string kind;
    std::string fields;
    std::vector<HandInput> inputs;
    std::vector<HandInput> constants;
    std::function<void(krni::Serializer&)> record;
    size_t outputs = 1;
};

// The reference's run of the one-layer model.
ReferenceRun RunHandLayer(const HandLayer& layer);

// Expects each output of a computed run to hold the dims and values: NaN
// meets NaN, others within 1e-6 of the larger of 1 and the value.
void ExpectHandOutputs(const ReferenceRun& run, const std::vector<krni::DimsVector>& dims,
                       const std::vector<std::vector<double>>& values);

// Expects the layer's rule to give no value when `no_value`, else
// ExpectHandOutputs; and the CPU device (or `device`, standing in for it),
// where it makes the model, to hold to the run (HandRunFault).
void ExpectHandOutcome(const HandLayer& layer, bool no_value, const std::vector<krni::DimsVector>& dims,
                       const std::vector<std::vector<double>>& values, krni::DeviceType device = krni::DEVICE_NAIVE);

// Empty when a CPU device's forward of a model it made holds to the
// reference's run: the rule's outputs (DescribeReferenceDisagreement) where
// it computes them, a failure where it gives no value,
// anything where it does not cover the model. Otherwise the fault.
std::string HandRunFault(const ReferenceRun& run, const DeviceRun& cpu);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_REFERENCE_HAND_ROWS_H_
