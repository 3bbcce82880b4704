#include "cross_device_rows.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

// An ncnn description from its layer lines: the magic word and the layer
// and blob counts first.
std::string Net(const std::vector<std::string>& lines) {
    std::set<std::string> blobs;
    for (const std::string& line : lines) {
        std::istringstream tokens(line);
        std::string type, name;
        int inputs = 0, outputs = 0;
        tokens >> type >> name >> inputs >> outputs;
        for (int i = 0; i < inputs + outputs; ++i) {
            std::string blob;
            tokens >> blob;
            blobs.insert(blob);
        }
    }
    std::string text = "7767517\n" + std::to_string(lines.size()) + " " + std::to_string(blobs.size()) + "\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Input dims of the blob "data".
InputShapesMap Data(int channels, int height, int width) {
    return {{"data", {1, channels, height, width}}};
}

// The input "data" of the dims.
InputShapesMap DataDims(const DimsVector& dims) {
    return {{"data", dims}};
}

NetRow OwnModelRow(const std::string& name, const std::string& inputs, const std::string& outputs,
                   const std::vector<std::string>& lines, const std::map<std::string, RawBuffer>& constants,
                   int count, const std::function<void(Serializer&)>& records) {
    NetRow row(name, nimbo_test::OwnDescription("1 3 1 4206624772", inputs, outputs, lines),
               nimbo_test::OwnModel(count, [=](Serializer& s) {
                   if (records) {
                       records(s);
                   }
                   if (!constants.empty()) {
                       nimbo_test::PutConstants(s, constants);
                   }
               }));
    row.model_type = MODEL_TYPE_KRN;
    return row;
}

NetRow OwnNetRow(const std::string& name, const std::vector<OwnInput>& inputs, const std::string& outputs,
                 const std::vector<std::string>& layers) {
    std::string line;
    for (const OwnInput& input : inputs) {
        line += (line.empty() ? "" : " : ") + input.name + " " + std::to_string(input.dims.size());
        for (int dim : input.dims) {
            line += " " + std::to_string(dim);
        }
        line += " " + std::to_string(static_cast<int>(input.data_type));
    }
    return OwnModelRow(name, line, outputs, layers);
}

NetRow OwnLayerRow(const char* name, const DimsVector& dims, const std::string& type, const std::string& params,
                   const std::function<void(Serializer&)>& weights) {
    NetRow row = OwnNetRow(name, {{"data", dims}}, "out", {type + " layer 1 1 data out " + params});
    row.weights = nimbo_test::OwnModel(weights ? 1 : 0, weights);
    return row;
}

std::ostream& operator<<(std::ostream& out, const NetRow& row) {
    return out << row.name;
}

std::string TestNameOf(const NetRow& row) {
    std::string name;
    for (char c : row.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// A pooling of `pooling` (ncnn ids and values) over data [1, 3, 10, 10],
// reshaped within 7x7 .. 10x10 down, up and down again, then refused a larger
// input (the instance stays at 7x7).
NetRow PoolingRoundTrip(const char* name, const std::string& pooling) {
    NetRow row(name, Net({"Input data 0 1 data 0=10 1=10 2=3", "Pooling pool 1 1 data out " + pooling}));
    row.Range(Data(3, 7, 7), Data(3, 10, 10));
    for (int size : {7, 9, 8, 10, 7}) {
        row.Then(Data(3, size, size));
    }
    return row.Then(Data(3, 12, 12), KRNERR_INST_ERR).Then({});
}

// A flagged filter and a bias of random values.
std::string FilterAndBias(size_t filter, size_t bias, uint32_t seed) {
    return WeightBytes()
        .Filter(nimbo_test::RandomFloats(filter, seed, -0.5f, 0.5f))
        .Floats(nimbo_test::RandomFloats(bias, seed + 1))
        .str();
}

// An SSD head over three priors and three classes: inputs loc, conf and prior
// of the given ncnn Input dims.
NetRow SsdHead(const char* name, const std::string& loc_dims, const std::string& prior_dims) {
    NetRow row(name, Net({"Input loc 0 1 loc " + loc_dims, "Input conf 0 1 conf 0=1 1=1 2=9",
                          "Input prior 0 1 prior " + prior_dims,
                          "DetectionOutput det 3 1 loc conf prior out 0=3 1=0.45 2=10 3=5 4=0.1"}));
    return row.Input("conf", {0.1f, 0.8f, 0.1f, 0.3f, 0.2f, 0.5f, 0.9f, 0.05f, 0.05f})
        .Input("prior", {0.0f, 0.0f, 0.4f, 0.4f, 0.3f, 0.3f, 0.7f, 0.7f, 0.6f, 0.6f, 1.0f, 1.0f,
                         0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f})
        .Input("loc", nimbo_test::RandomFloats(12, 31, -0.3f, 0.3f));
}

// `count` values of about -2 .. 2 with NaNs at the given places (by default
// 4 x 4 x 4 values, NaNs at channel 0 element 5 and channel 1 element 15),
// and the BatchNorm weights of four channels.
std::vector<float> WithNans(size_t count, const std::vector<size_t>& nans) {
    std::vector<float> values = nimbo_test::RandomFloats(count, 37, -2.0f, 2.0f);
    for (size_t k : nans) {
        values[k] = NAN;
    }
    return values;
}
std::string BatchNormWeights() {
    return WeightBytes()
        .Floats({1.0f, 2.0f, 0.5f, 1.0f, 0.0f, 0.1f, 0.0f, -0.2f, 1.0f, 1.0f, 4.0f, 1.0f, 0.0f, 0.5f, -0.5f, 0.0f})
        .str();
}

std::vector<NetRow> Rows() {
    std::vector<NetRow> rows;
    for (std::vector<NetRow> (*family)() :
         {LayerRows, PaddingLaneRows, PackedDeviceRows, ReductionNanRows, KeptAcrossInitRows, SoftmaxRows,
          NegativeAxisRows, EmptyBlobRows, RankRows, StridedSliceRows, LowPrecisionRows, EdgeValueRows, DataTypeRows,
          DroppedLayerRows, SharedConstantRows, ConstantRows, FuzzFindingRows, KnownAheadRows, ShapeStepRows,
          QuantisedFormRows, QuantisedValueRows, OwnSweepRows, RecordOperandRows, RecordValueRows, LargeMeanRows,
          LargeArgumentRows, InfiniteSoftmaxRows, StoredTypeRows, IndexRows}) {
        const std::vector<NetRow> more = family();
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

}  // namespace cross_device
}  // namespace krni
