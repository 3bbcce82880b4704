#include <string>
#include <utility>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

namespace {

using BlobScaleList = std::vector<nimbo_test::BlobScales>;

// A quantised model of the layer lines from the float input line to "out",
// with the blobs' scales.
NetRow QuantisedRow(const std::string& name, const std::string& inputs, const std::vector<std::string>& lines,
                    const BlobScaleList& scales) {
    return OwnModelRow(name, inputs, "out", lines, {}, static_cast<int>(scales.size()), [scales](Serializer& s) {
        for (const nimbo_test::BlobScales& record : scales) {
            nimbo_test::PutBlobScales(s, record);
        }
    });
}

}  // namespace

// Quantised kernels each device computes, where one made a layer it could not
// forward (the packed Permute moves float and int32 alone: kKnownGaps). Every
// value is a multiple of its scale, so that the int8 arithmetic is exact.
std::vector<NetRow> QuantisedFormRows() {
    const std::vector<float> eight = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f};
    return {
        QuantisedRow("quantised permute of H and W", "data 4 1 2 2 2 0",
                     {"QuantizedPermute zq7 1 1 data out 4 0 1 3 2"}, {{"data", {0.5f}}, {"out", {0.5f}}})
            .Input("data", eight)
            .Gives("out", {1, 2, 2, 2}, {0.0f, 1.0f, 0.5f, 1.5f, 2.0f, 3.0f, 2.5f, 3.5f}),
        QuantisedRow("quantised concat with a scale per channel", "a 4 1 2 1 2 0 : b 4 1 2 1 2 0",
                     {"QuantizedConcat zq7 2 1 a b out 1"},
                     {{"a", {0.5f, 0.25f}}, {"b", {0.5f, 0.25f}}, {"out", {0.5f, 0.25f, 0.5f, 0.25f}}})
            .Input("a", {1.0f, 1.5f, 0.25f, 0.5f})
            .Input("b", {2.0f, 0.5f, 0.75f, 1.0f})
            .Gives("out", {1, 4, 1, 2}, {1.0f, 1.5f, 0.25f, 0.5f, 2.0f, 0.5f, 0.75f, 1.0f}),
        QuantisedRow("quantised reshape to more channels with a scale per tensor", "data 4 1 2 1 4 0",
                     {"QuantizedReshape zq7 1 1 data out 0 4 4 1 4 1 2 0"}, {{"data", {0.5f}}, {"out", {0.5f}}})
            .Input("data", eight)
            .Gives("out", {1, 4, 1, 2}, eight),
        // Every reader of a record takes it one way: entries past the
        // channels are not read (a reformat wanted a zero point for each
        // scale), and one zero point serves every channel (the conversion
        // from a host mat wanted one per channel).
        QuantisedRow("quantised reshape of more scales than channels, then a float layer", "data 4 1 2 1 2 0",
                     {"QuantizedReshape zq7 1 1 data r 0 4 4 1 2 1 2 0", "ReLU zq8 1 1 r out"},
                     {{"data", {0.5f, 0.25f, 1.0f, 1.0f}, {0.0f, 0.0f}}, {"r", {0.5f, 0.25f, 1.0f, 1.0f}, {0.0f, 0.0f}}})
            .Input("data", {1.0f, 1.5f, 0.25f, 0.5f})
            .Gives("out", {1, 2, 1, 2}, {1.0f, 1.5f, 0.25f, 0.5f}),
        QuantisedRow("quantised reshape of a scale per channel and one zero point", "data 4 1 2 1 2 0",
                     {"QuantizedReshape zq7 1 1 data out 0 4 4 1 2 1 2 0"},
                     {{"data", {0.5f, 0.25f}, {0.0f}}, {"out", {0.5f, 0.25f}, {0.0f}}})
            .Input("data", {1.0f, 1.5f, 0.25f, 0.5f})
            .Gives("out", {1, 2, 1, 2}, {1.0f, 1.5f, 0.25f, 0.5f}),
    };
}

}  // namespace cross_device
}  // namespace krni
