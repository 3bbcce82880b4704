#include <functional>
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

// The record of a 1x1 convolution "cv" of two channels into two: int8
// weights `weights` [out][in], no bias, one weight scale (the input's scale
// times the weights', so that the output is the convolution of the real
// values), and the weights' zero points (none: a 0 for each scale).
void PutConvRecord(Serializer& s, const std::vector<float>& weights, float scale,
                   const std::vector<float>& weight_zeros = {}) {
    nimbo_test::PutLayerHeader(s, "Convolution", "cv");
    s.PutString("cv");
    s.PutInt(1);
    s.PutRaw(nimbo_test::BufferOf(DATA_TYPE_INT8, weights, {2, 2, 1, 1}));
    s.PutRaw(nimbo_test::Int32Buffer({0, 0}, {2}));
    if (!weight_zeros.empty()) {
        s.PutRaw(nimbo_test::BufferOf(DATA_TYPE_INT8, weight_zeros, {static_cast<int>(weight_zeros.size())}));
    }
    s.PutRaw(nimbo_test::FloatBuffer({scale}, {1}));
}

// A quantised 1x1 convolution of data [1, 2, 1, 2] into "out", with the
// blobs' scales and the convolution's record.
NetRow QuantisedConvRow(const std::string& name, const BlobScaleList& scales,
                        const std::function<void(Serializer&)>& conv) {
    return OwnModelRow(name, "data 4 1 2 1 2 0", "out",
                       {"QuantizedConvolution cv 1 1 data out 1 2 2 1 1 1 1 0 0 1 0 1 1 0"}, {},
                       static_cast<int>(scales.size()) + 1, [scales, conv](Serializer& s) {
                           conv(s);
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
        // The convolution reads its input's record as every reader does:
        // beside one scale, zero point 1 (entry 0) in both channels, as the
        // conversion from the host mat wrote them: q = 1 + x / 0.5 gives
        // {3, 4} and {2, 0}, less 1 through the identity, times 0.5 / 0.5.
        // (Zero point 2 for channel 1 made it {0, -1}.)
        // Zero points as the CPU device reads them (q stands for (q - z) x s):
        // the packed device quantises, converts and joins with them; its
        // convolution takes them as 0, and the Metal device, which keeps
        // quantised blobs in float, takes every one as 0: both refuse such a
        // blob when the instance is made (kKnownGaps).
        // Data q {2, 3} (scale 0.5) and {1, 2} (0.25) read with zero point 2:
        // {0, 0.5} and {-0.25, 0}, then ReLU.
        QuantisedRow("quantised reshape into a zero point of 2, then a float layer", "data 4 1 2 1 2 0",
                     {"QuantizedReshape zq7 1 1 data r 0 4 4 1 2 1 2 0", "ReLU zq8 1 1 r out"},
                     {{"data", {0.5f, 0.25f}}, {"r", {0.5f, 0.25f}, {2.0f}}})
            .Input("data", {1.0f, 1.5f, 0.25f, 0.5f})
            .Gives("out", {1, 2, 1, 2}, {0.0f, 0.5f, 0.0f, 0.0f}),
        // The same bytes read through the conversion to the host mat.
        QuantisedRow("quantised reshape into an output of zero point 2", "data 4 1 2 1 2 0",
                     {"QuantizedReshape zq7 1 1 data out 0 4 4 1 2 1 2 0"},
                     {{"data", {0.5f, 0.25f}}, {"out", {0.5f, 0.25f}, {2.0f}}})
            .Input("data", {1.0f, 1.5f, 0.25f, 0.5f})
            .Gives("out", {1, 2, 1, 2}, {0.0f, 0.5f, -0.25f, 0.0f}),
        // Quantised from the host mat at zero point 100: 20 / 0.5 + 100
        // saturates to 127, which stands for 13.5.
        QuantisedRow("quantised reshape of an input of zero point 100", "data 4 1 2 1 2 0",
                     {"QuantizedReshape zq7 1 1 data out 0 4 4 1 2 1 2 0"},
                     {{"data", {0.5f}, {100.0f}}, {"out", {0.5f}, {100.0f}}})
            .Input("data", {1.0f, 1.5f, 0.5f, 20.0f})
            .Gives("out", {1, 2, 1, 2}, {1.0f, 1.5f, 0.5f, 13.5f}),
        // a q {3, 0} (scale 0.5, zero point 1) and b q {2, 4} (0.25) into
        // scale 0.5 and zero point 2: {4, 1} and {3, 4}.
        QuantisedRow("quantised concat into another zero point", "a 4 1 1 1 2 0 : b 4 1 1 1 2 0",
                     {"QuantizedConcat zq7 2 1 a b out 1"},
                     {{"a", {0.5f}, {1.0f}}, {"b", {0.25f}}, {"out", {0.5f}, {2.0f}}})
            .Input("a", {1.0f, -0.5f})
            .Input("b", {0.5f, 1.0f})
            .Gives("out", {1, 2, 1, 2}, {1.0f, -0.5f, 0.5f, 1.0f}),
        // q {102, 103}, {101, 127}: less 100 through the identity.
        QuantisedConvRow("quantised convolution of an input of zero point 100",
                         {{"data", {0.5f}, {100.0f}}, {"out", {0.5f}}},
                         [](Serializer& s) { PutConvRecord(s, {1, 0, 0, 1}, 0.5f); })
            .Input("data", {1.0f, 1.5f, 0.5f, 20.0f})
            .Gives("out", {1, 2, 1, 2}, {1.0f, 1.5f, 0.5f, 13.5f}),
        // Weights less their zero point 1 swap the channels negated: q {2, 3}
        // and {1, -1} give {-1, 1} and {-2, -3}.
        QuantisedConvRow("quantised convolution of weights of zero point 1", {{"data", {0.5f}}, {"out", {0.5f}}},
                         [](Serializer& s) { PutConvRecord(s, {1, 0, 0, 1}, 0.5f, {1.0f}); })
            .Input("data", {1.0f, 1.5f, 0.5f, -0.5f})
            .Gives("out", {1, 2, 1, 2}, {-0.5f, 0.5f, -1.0f, -1.5f}),
        QuantisedConvRow("quantised convolution of an input of one scale beside two zero points",
                         {{"data", {0.5f}, {1.0f, 2.0f}}, {"out", {0.5f}}},
                         [](Serializer& s) { PutConvRecord(s, {1, 0, 0, 1}, 0.5f); })
            .Input("data", {1.0f, 1.5f, 0.5f, -0.5f})
            .Gives("out", {1, 2, 1, 2}, {1.0f, 1.5f, 0.5f, -0.5f}),
    };
}

// Quantised layers between blobs of other scales, of values off their grids
// and of values that saturate: each device computes the int8 values the CPU
// device's blobs hold (the Metal device, which keeps quantised blobs in
// float, by the CPU device's int8 accelerations). q stands for q x scale.
std::vector<NetRow> QuantisedValueRows() {
    return {
        // q {2, 3, -1, 1} (0.3 / 0.5 rounds to 1; 0.74 / 0.5 to 1; 40 / 0.5
        // is 80), ReLU of the bytes, read at scale 0.25. Then the model's
        // dims, through a reshape of the host blobs.
        QuantisedRow("quantised ReLU into a finer scale", "data 4 1 2 1 2 0", {"QuantizedReLU zq7 1 1 data out"},
                     {{"data", {0.5f}}, {"out", {0.25f}}})
            .Range({{"data", {1, 2, 1, 2}}}, {{"data", {1, 2, 1, 4}}})
            .Input("data", {1.0f, 1.5f, -0.5f, 0.3f, 2.0f, -1.0f, 0.74f, 40.0f})
            .Gives("out", {1, 2, 1, 4}, {0.5f, 0.75f, 0.0f, 0.25f, 1.0f, 0.0f, 0.25f, 20.0f})
            .Then({{"data", {1, 2, 1, 2}}})
            .Gives("out", {1, 2, 1, 2}, {0.5f, 0.75f, 0.0f, 0.25f}),
        // q {2, 1} and {-2, 5} (scale 0.5): sigmoid of {1, 0.5} is {0.731,
        // 0.622}, which scale 0.5 rounds to q 1; of {-1, 2.5}, {0.269, 0.924},
        // which scale 0.125 rounds to q 2 and 7.
        QuantisedRow("quantised Sigmoid rounded to its output's scales", "data 4 1 2 1 2 0",
                     {"QuantizedSigmoid zq7 1 1 data out"}, {{"data", {0.5f}}, {"out", {0.5f, 0.125f}}})
            .Input("data", {1.0f, 0.3f, -1.0f, 2.5f})
            .Gives("out", {1, 2, 1, 2}, {0.5f, 0.5f, 0.25f, 0.875f}),
        // q {2, 3, -1, 1} and {-128, -128, 4, 2} (-70 and -80 saturate): the
        // int8 maximum starts at -127, read at scale 0.25.
        QuantisedRow("quantised max Pooling into a finer scale, of saturated values", "data 4 1 2 1 4 0",
                     {"QuantizedPooling zq7 1 1 data out 0 1 2 1 2 0 0"}, {{"data", {0.5f}}, {"out", {0.25f}}})
            .Input("data", {1.0f, 1.5f, -0.5f, 0.3f, -70.0f, -80.0f, 2.0f, 1.0f})
            .Gives("out", {1, 2, 1, 2}, {0.75f, 0.25f, -31.75f, 1.0f}),
        // q {1, 2, -1, -2} and {2, 2, 4, 3}: the int8 mean truncates toward
        // zero, 3 / 2 to 1, -3 / 2 to -1 and 7 / 2 to 3.
        QuantisedRow("quantised average Pooling truncates the int8 mean", "data 4 1 2 1 4 0",
                     {"QuantizedPooling zq7 1 1 data out 1 1 2 1 2 0 0"}, {{"data", {0.5f}}, {"out", {0.5f}}})
            .Input("data", {0.5f, 1.0f, -0.5f, -1.0f, 1.0f, 1.0f, 2.0f, 1.5f})
            .Gives("out", {1, 2, 1, 2}, {0.5f, -0.5f, 1.0f, 1.5f}),
        // a q {2, -128} (-70 saturates), b q {80, 4}: the sums 21 and -63
        // saturate at scale 0.1.
        QuantisedRow("quantised Add that saturates", "a 4 1 1 1 2 0 : b 4 1 1 1 2 0",
                     {"QuantizedAdd zq7 2 1 a b out -1"}, {{"a", {0.5f}}, {"b", {0.25f}}, {"out", {0.1f}}})
            .Input("a", {1.0f, -70.0f})
            .Input("b", {20.0f, 1.0f})
            .Gives("out", {1, 1, 1, 2}, {12.7f, -12.8f}),
    };
}

}  // namespace cross_device
}  // namespace krni
