/*
 * Writes small networks with constant outputs into a directory, together with the config.ini that
 * names them. Each network is a graph of one input plus the outputs a callback adds; writing it
 * yields two ini lines, which are gathered and stored once all networks are written.
 */
#include "support/hand_networks.h"

#include <vector>

#include "support/test_graph.h"
#include "support/tiny_network.h"

namespace nimbo_test {

namespace {

// One plane of `area` values at `low` with `high` at `peak`.
std::vector<float> PeakPlane(size_t area, size_t peak, float low, float high) {
    std::vector<float> plane(area, low);
    // peak is a row-major index, row * width + column, and must be below area.
    plane[peak] = high;
    return plane;
}

// outputs is a plain function pointer, so the lambdas passed in cannot capture anything.
std::string WriteHandNetwork(const ScratchDir& dir, const std::string& name, const krni::DimsVector& input,
                             void (*outputs)(TestGraphInterpreter&)) {
    TestGraphInterpreter graph;
    graph.AddInput("input", input);
    outputs(graph);
    const TinyNetworkFiles files = WriteTinyNetwork(graph, dir, name);
    const std::string folder = dir.Path() + "/";
    // The config holds names relative to the directory: the folder prefix, slash included, is cut
    // off, so files.proto and files.model must start with it.
    return name + "_proto_file=" + files.proto.substr(folder.size()) + "\n" + name +
           "_model_file=" + files.model.substr(folder.size()) + "\n";
}

}  // namespace

void WriteHandModelDir(const ScratchDir& dir, bool with_predetect) {
    std::string ini = "# tiny hand networks\n";
    if (with_predetect) {
        ini += WriteHandNetwork(dir, "predetect", {1, 4, 16, 16}, [](TestGraphInterpreter& g) {
            AddConstantOutput(g, "input", "scores", {1, 2, 1, 1}, {0.7f, 0.3f});
        });
    }
    ini += WriteHandNetwork(dir, "detect", {1, 4, 128, 128}, [](TestGraphInterpreter& g) {
        // Index 12 * 32 + 10 = 394 is row 12, column 10.
        const std::vector<float> heat = PeakPlane(32 * 32, 12 * 32 + 10, -5.0f, 2.0f);
        std::vector<float> size(32 * 32, 4.0f);
        // resize fills only the added elements: the first 1024 values stay 4 and the next 1024
        // become 6, which makes two channels. The offsets below are built the same way.
        size.resize(2 * 32 * 32, 6.0f);
        std::vector<float> offset(32 * 32, 0.5f);
        offset.resize(2 * 32 * 32, 0.25f);
        AddConstantOutput(g, "input", "output", {1, 1, 32, 32}, heat);
        AddConstantOutput(g, "input", "mphm", {1, 1, 32, 32}, heat);
        AddConstantOutput(g, "input", "wh", {1, 2, 32, 32}, size);
        AddConstantOutput(g, "input", "reg", {1, 2, 32, 32}, offset);
    });
    ini += WriteHandNetwork(dir, "tracking", {1, 4, 32, 32}, [](TestGraphInterpreter& g) {
        std::vector<float> corners = PeakPlane(64, 1 * 8 + 1, 0.0f, 1.0f);
        const std::vector<float> far_corner = PeakPlane(64, 6 * 8 + 6, 0.0f, 1.0f);
        // Channel 0 peaks at row 1, column 1 (index 9) and channel 1 at row 6, column 6 (index
        // 54); appending keeps the planes in channel order.
        corners.insert(corners.end(), far_corner.begin(), far_corner.end());
        AddConstantOutput(g, "input", "prob", {1, 2, 1, 1}, {0.1f, 0.9f});
        AddConstantOutput(g, "input", "encode", {1, 2, 8, 8}, corners);
    });
    ini += WriteHandNetwork(dir, "keypoints", {1, 4, 32, 32}, [](TestGraphInterpreter& g) {
        std::vector<float> maps;
        for (size_t c = 0; c < 21; ++c) {
            // The channel number doubles as the peak index, so each map differs: map 20 peaks at
            // row 2, column 4.
            const std::vector<float> plane = PeakPlane(64, c, 0.0f, 1.0f);
            maps.insert(maps.end(), plane.begin(), plane.end());
        }
        AddConstantOutput(g, "input", "heat", {1, 21, 8, 8}, maps);
    });
    ini += WriteHandNetwork(dir, "classify", {1, 4, 32, 32}, [](TestGraphInterpreter& g) {
        std::vector<float> scores(16, 0.001f);
        scores[3] = 0.98f;
        AddConstantOutput(g, "input", "prob", {1, 16, 1, 1}, scores);
    });
    dir.Write("config.ini", ini);
}

}  // namespace nimbo_test
