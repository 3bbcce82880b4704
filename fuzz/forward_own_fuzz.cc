// The bytes choose a model of the engine's own format (the test kit's
// generator: one or two layers of any kind the format reads, ordinary and edge
// field values, weights as records, constants or network inputs, inputs of 1
// to 5 dims, now and then a data input fed in another type by another way,
// every input a constant, or a constant of no element; now and then a whole
// pattern of a few layers instead, DrawnPattern; now and then a range of input
// dims to make an instance for too), which is held to the
// rules of forward_judge.h on every device and packed by every writer and read
// back. A finding is reported with the model's lines, then abort.
#include <cstdint>
#include <string>

#include "forward_judge.h"
#include "support/own_net_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nimbo_test::Choices choices(data, size);
    const nimbo_test::OwnNet net = nimbo_test::GenerateOwnNet(choices);
    const nimbo_fuzz::Verdict verdict = nimbo_fuzz::Judge(nimbo_fuzz::OwnModelOf(net));
    if (!verdict.finding.empty()) nimbo_fuzz::Report(verdict.finding + "\n" + net.summary);
    return 0;
}
