/*
 * Checks the KRNLib wrapper from device name to output buffers, using small networks whose results
 * follow directly from the input pixels. A test writes a graph to the scratch directory, calls
 * Init, which creates the instance and sizes one buffer per output, and then runs passes that
 * convert BGRA pixels and rewrite those buffers. OpenLib exposes the wrapper's state, so the tests
 * can also see what a failed Init, pass or Reshape leaves behind. The error codes are part of what
 * is tested, including which check comes first when several would fail.
 */
#include "sdk/framework/krn_lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/krn_device_config.h"
#include "sdk/framework/sigmoid.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

using Buffers = std::map<std::string, std::vector<float>>;
using nimbo_test::TestGraphInterpreter;

// Just under 1 / 255: a byte of 255 becomes 1 - 2^-24, which is why full pixels are compared with
// 1.0 within a tolerance.
constexpr float kDefaultScale = 0x1.0101p-8f;

// The wrapper with its state open to the tests.
class OpenLib : public KRNLib {
public:
    using KRNLib::first_input_dims_;
    using KRNLib::first_output_dims_;
    using KRNLib::input_convert_param_;
    using KRNLib::input_convert_params_;
    using KRNLib::instance_;
    using KRNLib::network_config_;
    using KRNLib::output_buffers_;
    using KRNLib::postprocess;
    using KRNLib::share_input_convert_param_;
};

// Input "data" (1, 3, 2, 3); output "a_mean" (1, 3, 2), the row means of every
// channel (a 3-D first output), and "b_copy", the converted input itself.
TestGraphInterpreter ProbeGraph() {
    // "a_mean" sorts before "b_copy", which makes it the first output in the buffer map and the
    // one ForwardBase returns. Adding 0 turns the second output into a plain view of what the
    // conversion fed to the network.
    TestGraphInterpreter graph;
    graph.AddInput("data", {1, 3, 2, 3});
    nimbo_test::AddReduceMean(graph, "mean", "data", "a_mean", {3}, false);
    nimbo_test::AddBinaryWithConstant(graph, krni::LAYER_ADD, "Add", "copy", "data", "b_copy", {1, 1, 1, 1}, {0.0f});
    graph.AddOutput("a_mean");
    graph.AddOutput("b_copy");
    return graph;
}

// A 3 x 2 BGRA image whose pixel (x, y) has blue 10x + 40y, green 100, red 200
// and alpha 255.
std::vector<uint8_t> Pixels() {
    // Blue differs in every pixel, so a swapped row or column shows up; its largest value, 20 + 40
    // = 60, fits a byte. Green and red are constant, which identifies the planes.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            pixels.insert(pixels.end(), {static_cast<uint8_t>(10 * x + 40 * y), 100, 200, 255});
        }
    }
    return pixels;
}

class KRNLibTest : public ::testing::Test {
protected:
    nimbo_test::TinyNetworkFiles Write(TestGraphInterpreter graph, const std::string& key = "") {
        return nimbo_test::WriteTinyNetwork(graph, dir_, "net", key);
    }
    // Returns the Init code instead of asserting on it, because an ASSERT in a helper would leave
    // only the helper and not the calling test.
    int InitProbe(OpenLib& lib) {
        const auto files = Write(ProbeGraph());
        return lib.Init(files.proto, files.model, "NAIVE", "");
    }

    nimbo_test::ScratchDir dir_;
};

TEST(KRNDeviceConfigTest, DeviceNames) {
    // A negative second value marks a name that must be refused. Matching is exact: lower case or
    // a leading space is enough to fail, while the empty name selects the same device as "ARM".
    const std::vector<std::pair<std::string, int>> names = {
        {"ARM", 0x20}, {"CPU", 0x20},  {"", 0x20},   {"METAL", 0x1010}, {"GPU", 0x1010},  {"OPENCL", 0x1000},
        {"X86", 0x0},  {"NAIVE", 0x0}, {"arm", -30}, {" ARM", -30},     {"HEXAGON", -30}, {"Naive", -30},
    };
    for (const auto& name : names) {
        krni::NetworkConfig config;
        // A value that none of the names maps to, so the check below can tell that a refused name
        // leaves the config untouched.
        config.device_type = krni::DEVICE_RKNPU;
        const int code = SetupKRNNetworkConfig(&config, name.first);
        EXPECT_EQ(code, name.second < 0 ? -30 : 0) << name.first;
        EXPECT_EQ(config.device_type, name.second < 0 ? krni::DEVICE_RKNPU : name.second) << name.first;
    }
    EXPECT_EQ(SetupKRNNetworkConfig(nullptr, "ARM"), -30);

    struct Row {
        std::string name;
        bool cpu, cpu_empty, gpu, gpu_empty;
    };
    // The flag only decides the answer for the empty name; the other rows give the same result
    // with it on or off. "OPENCL" counts as neither group, although SetupKRNNetworkConfig accepts
    // it.
    for (const Row& row : std::vector<Row>{{"CPU", 1, 1, 0, 0},
                                           {"ARM", 1, 1, 0, 0},
                                           {"NAIVE", 1, 1, 0, 0},
                                           {"X86", 1, 1, 0, 0},
                                           {"GPU", 0, 0, 1, 1},
                                           {"METAL", 0, 0, 1, 1},
                                           {"", 0, 1, 0, 1},
                                           {"OPENCL", 0, 0, 0, 0},
                                           {"cpu", 0, 0, 0, 0}}) {
        EXPECT_EQ(CheckConfigDeviceIsCPUArchs(row.name, false), row.cpu) << row.name;
        EXPECT_EQ(CheckConfigDeviceIsCPUArchs(row.name, true), row.cpu_empty) << row.name;
        EXPECT_EQ(CheckConfigDeviceIsGPUArchs(row.name, false), row.gpu) << row.name;
        EXPECT_EQ(CheckConfigDeviceIsGPUArchs(row.name, true), row.gpu_empty) << row.name;
    }
    EXPECT_EQ(sigmoid(0.0f), 0.5f);
    EXPECT_NEAR(sigmoid(2.0f), 1.0 / (1.0 + std::exp(-2.0)), 1e-7);
}

TEST_F(KRNLibTest, DevicesWithoutADeviceHere) {
    const auto files = Write(ProbeGraph());
    OpenLib hexagon;
    // The library list is fitted to exactly four paths: a fifth entry is dropped here, and the
    // shorter list below is filled up with empty strings. Both lists, and the cache path, reach
    // the config even though Init returns -30.
    hexagon.SetDspConfig({"a.so", "b.so", "c.so", "d.so", "e.so"});
    EXPECT_EQ(hexagon.Init(files.proto, files.model, "HEXAGON", ""), -30);
    EXPECT_EQ(hexagon.network_config_.library_path, (std::vector<std::string>{"a.so", "b.so", "c.so", "d.so"}));
    EXPECT_EQ(hexagon.instance_, nullptr);

    OpenLib short_list;
    short_list.SetDspConfig({"a.so"});
    EXPECT_EQ(short_list.Init(files.proto, files.model, "HEXAGON", "cache"), -30);
    EXPECT_EQ(short_list.network_config_.library_path, (std::vector<std::string>{"a.so", "", "", ""}));
    EXPECT_EQ(short_list.network_config_.cache_path, "cache");

    // OpenCL is a known name without a device: the engine refuses the instance.
    OpenLib opencl;
    const int code = opencl.Init(files.proto, files.model, "OPENCL", "");
    // The failure must come from creating the instance, not from the name lookup, so -30 is ruled
    // out and the device type is expected to be set already.
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -30);
    EXPECT_EQ(opencl.network_config_.device_type, krni::DEVICE_OPENCL);
    EXPECT_EQ(opencl.instance_, nullptr);
    int pixel = 0;
    // The pointer has to be non-null: a null one is rejected with -101 before the missing instance
    // is noticed.
    EXPECT_EQ(opencl.ForwardInternal(&pixel), -33);
}

TEST_F(KRNLibTest, ModelFiles) {
    const auto files = Write(ProbeGraph());
    OpenLib lib;
    // The proto is read before the model, so -23 is also the answer when both are missing; -25
    // needs a readable proto. An empty proto counts as one that could not be read.
    EXPECT_EQ(lib.Init(dir_.File("none.proto"), files.model, "NAIVE", ""), -23);
    EXPECT_EQ(lib.Init(dir_.File("none.proto"), dir_.File("none.model"), "NAIVE", ""), -23);
    EXPECT_EQ(lib.Init(files.proto, dir_.File("none.model"), "NAIVE", ""), -25);
    EXPECT_EQ(lib.Init(dir_.Write("empty.proto", ""), files.model, "NAIVE", ""), -23);
    // This text is read without trouble and refused later, so only a non-zero code is expected. No
    // instance may remain after any of these attempts.
    EXPECT_NE(lib.Init(dir_.Write("bad.proto", "not a network"), files.model, "NAIVE", ""), 0);
    EXPECT_EQ(lib.instance_, nullptr);

    // Only enciphered copies on disk: the configured plain names still load.
    nimbo_test::ScratchDir kzt_dir;
    TestGraphInterpreter graph = ProbeGraph();
    // A separate directory is used because dir_ already holds plain files named "net", which would
    // hide the fallback. With a key the writer adds ".kzt" to the names, and Init below still gets
    // the names without it.
    const auto kzt = nimbo_test::WriteTinyNetwork(graph, kzt_dir, "net", NIMBO_MODEL_KEY);
    EXPECT_EQ(kzt.proto, kzt_dir.File("net.proto.kzt"));
    OpenLib enciphered;
    EXPECT_EQ(enciphered.Init(kzt_dir.File("net.proto"), kzt_dir.File("net.model"), "NAIVE", ""), 0);
    EXPECT_NE(enciphered.instance_, nullptr);
}

TEST_F(KRNLibTest, ShapesAndBuffersAfterInit) {
    OpenLib lib;
    EXPECT_EQ(std::vector<int>(lib.input_shape_, lib.input_shape_ + 4), std::vector<int>(4, 0));
    ASSERT_EQ(InitProbe(lib), 0);
    EXPECT_EQ(std::vector<int>(lib.first_input_dims_, lib.first_input_dims_ + 4), (std::vector<int>{1, 3, 2, 3}));
    EXPECT_EQ(std::vector<int>(lib.input_shape_, lib.input_shape_ + 4), (std::vector<int>{1, 3, 2, 3}));
    // A 3-D first output.
    EXPECT_EQ(std::vector<int>(lib.first_output_dims_, lib.first_output_dims_ + 4), (std::vector<int>{1, 3, 2, 1}));
    EXPECT_EQ(std::vector<int>(lib.output_shape_, lib.output_shape_ + 4), (std::vector<int>{1, 1, 3, 2}));
    // Init already sizes the buffers, to 1 * 3 * 2 = 6 and 1 * 3 * 2 * 3 = 18 zeros, so they can
    // be read before the first pass.
    EXPECT_EQ(lib.output_buffers_, (Buffers{{"a_mean", std::vector<float>(6)}, {"b_copy", std::vector<float>(18)}}));
    EXPECT_EQ(lib.GetAllInputDimsInner(), (std::map<std::string, std::vector<int>>{{"data", {1, 3, 2, 3}}}));
    // Unlike the four-element arrays above, these maps keep each blob's own rank, so "a_mean"
    // stays 3-D.
    EXPECT_EQ(lib.GetAllOutputDimsInner(),
              (std::map<std::string, std::vector<int>>{{"a_mean", {1, 3, 2}}, {"b_copy", {1, 3, 2, 3}}}));
    EXPECT_TRUE(OpenLib().GetAllInputDimsInner().empty());
}

TEST_F(KRNLibTest, PassConvertsPixelsAndRewritesEveryOutput) {
    OpenLib lib;
    ASSERT_EQ(InitProbe(lib), 0);
    std::vector<uint8_t> pixels = Pixels();
    int status = -1;
    Buffers* out = lib.ForwardBaseMulti({{"data", pixels.data()}}, &status);
    ASSERT_EQ(status, 0);
    // The result points at the wrapper's own map, so the next pass overwrites what the caller sees
    // through it.
    ASSERT_EQ(out, &lib.output_buffers_);
    const std::vector<float>& copy = out->at("b_copy");
    // Planes B, G, R of the BGRA pixels, the alpha dropped.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_FLOAT_EQ(copy[y * 3 + x], (10 * x + 40 * y) * kDefaultScale);
            EXPECT_FLOAT_EQ(copy[6 + y * 3 + x], 100 * kDefaultScale);
            EXPECT_FLOAT_EQ(copy[12 + y * 3 + x], 200 * kDefaultScale);
        }
    }
    // Index 1 is row 1 of the blue plane: (40 + 50 + 60) / 3 = 50.
    EXPECT_FLOAT_EQ(out->at("a_mean")[1], 50 * kDefaultScale);

    // Any key feeds the single input; both outputs are rewritten.
    std::fill(pixels.begin(), pixels.end(), 255);
    std::vector<float>* first = lib.ForwardBase(pixels.data());
    EXPECT_EQ(first, &lib.output_buffers_.at("a_mean"));
    EXPECT_NEAR(lib.output_buffers_.at("a_mean")[0], 1.0f, 1e-6);
    ASSERT_EQ(lib.ForwardInternal({{"another name", pixels.data()}}), 0);
    for (float v : lib.output_buffers_.at("b_copy")) {
        EXPECT_NEAR(v, 1.0f, 1e-6);
    }

    // Reverse channels: the first plane now holds red.
    pixels = Pixels();
    lib.SetInputReverseChannel(true);
    ASSERT_EQ(lib.ForwardInternal(pixels.data()), 0);
    EXPECT_FLOAT_EQ(lib.output_buffers_.at("b_copy")[0], 200 * kDefaultScale);
    // Blue has moved to the last plane, which starts at 2 * 6 = 12; pixel (0, 0) has blue 0.
    EXPECT_FLOAT_EQ(lib.output_buffers_.at("b_copy")[12], 0.0f);

    // Per-input conversions, the reverse flag carried into entries made later.
    lib.share_input_convert_param_ = false;
    // With sharing off, the pass makes an entry under the input's name. That entry does not take
    // over the shared scale, so red arrives as 200 and not as 200 / 255.
    ASSERT_EQ(lib.ForwardInternal(pixels.data()), 0);
    ASSERT_EQ(lib.input_convert_params_.count("data"), 1u);
    EXPECT_TRUE(lib.input_convert_params_.at("data").reverse_channel);
    EXPECT_FLOAT_EQ(lib.output_buffers_.at("b_copy")[0], 200.0f);
    lib.SetInputReverseChannel(false);
    // The setter changes entries that already exist as well as the shared parameter, so both modes
    // agree on the channel order.
    EXPECT_FALSE(lib.input_convert_params_.at("data").reverse_channel);
    EXPECT_FALSE(lib.input_convert_param_.reverse_channel);
}

TEST_F(KRNLibTest, FailedPasses) {
    std::vector<uint8_t> pixels = Pixels();
    OpenLib idle;
    EXPECT_EQ(idle.ForwardInternal({{"data", pixels.data()}}), -33);
    EXPECT_EQ(idle.ForwardInternal(pixels.data()), -33);
    // Arguments are checked before the instance: without a network, null or an empty map gives
    // -101, and usable pixels give -33.
    EXPECT_EQ(idle.ForwardInternal(nullptr), -101);
    EXPECT_EQ(idle.ForwardInternal(std::map<std::string, void*>()), -101);
    std::vector<float>* none = idle.ForwardBase(pixels.data());
    // Callers get an empty vector instead of a null pointer when the pass fails, so emptiness is
    // what they have to test for.
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
    int status = 0;
    EXPECT_TRUE(idle.ForwardBaseMulti({{"data", pixels.data()}}, &status)->empty());
    EXPECT_EQ(status, -33);

    OpenLib lib;
    ASSERT_EQ(InitProbe(lib), 0);
    EXPECT_EQ(lib.ForwardInternal({{"data", nullptr}}), -101);
    // A failed pass leaves the buffers as they were (zeros before any pass).
    lib.ForwardBaseMulti({{"data", nullptr}}, &status);
    EXPECT_EQ(status, -101);
    EXPECT_EQ(lib.output_buffers_.at("b_copy"), std::vector<float>(18));

    // An output without a buffer in the map handed to the conversion.
    Buffers partial{{"a_mean", {}}};
    EXPECT_EQ(lib.postprocess({}, nullptr, &partial), -102);
    Buffers sized{{"a_mean", {}}, {"b_copy", std::vector<float>(2)}};
    // The conversion needs a key for every output but not the right length: "b_copy" grows from 2
    // to 18 values. No pass is needed first, as Init has already created the blobs it reads.
    EXPECT_EQ(lib.postprocess({}, nullptr, &sized), 0);
    EXPECT_EQ(sized.at("b_copy").size(), 18u);

    // The cast selects the single-item overload. The base class answers -31 from its Forward
    // overloads whether the list is empty or filled.
    EXPECT_EQ(lib.Forward(cv::Mat(), static_cast<VQDetectCommonItemParams*>(nullptr)), -31);
    std::vector<VQDetectCommonItemParams> items;
    EXPECT_EQ(lib.Forward(cv::Mat(), &items, 0), -31);
    items.resize(2);
    EXPECT_EQ(lib.Forward(cv::Mat(), &items, 0), -31);
}

TEST_F(KRNLibTest, TwoInputsNeedTwoEntries) {
    TestGraphInterpreter graph;
    graph.AddInput("x", {1, 3, 1, 2});
    graph.AddInput("y", {1, 3, 1, 2});
    nimbo_test::AddBinaryWithConstant(graph, krni::LAYER_ADD, "Add", "px", "x", "ox", {1, 1, 1, 1}, {0.0f});
    // Doubling "y" makes the two branches distinguishable: 255 gives 1 at "ox" but 2 at "oy".
    nimbo_test::AddBinaryWithConstant(graph, krni::LAYER_MUL, "Mul", "py", "y", "oy", {1, 1, 1, 1}, {2.0f});
    graph.AddOutput("ox");
    graph.AddOutput("oy");
    const auto files = Write(graph);
    OpenLib lib;
    ASSERT_EQ(lib.Init(files.proto, files.model, "NAIVE", ""), 0);
    // Two pixels of four bytes each, matching the 1 x 2 inputs.
    std::vector<uint8_t> a(8, 255);
    std::vector<uint8_t> b(8, 0);
    // Any key will do when there is one input, but a map with fewer entries than the network has
    // inputs is refused.
    EXPECT_EQ(lib.ForwardInternal({{"q", a.data()}}), -101);
    EXPECT_EQ(lib.ForwardInternal({{"y", b.data()}, {"x", a.data()}}), 0);
    EXPECT_NEAR(lib.output_buffers_.at("ox")[0], 1.0f, 1e-6);
    EXPECT_EQ(lib.output_buffers_.at("oy")[0], 0.0f);
    // Unknown keys take the inputs at their positions.
    EXPECT_EQ(lib.ForwardInternal({{"k1", b.data()}, {"k2", a.data()}}), 0);
    EXPECT_EQ(lib.output_buffers_.at("ox")[0], 0.0f);
    EXPECT_NEAR(lib.output_buffers_.at("oy")[0], 2.0f, 1e-6);
}

TEST_F(KRNLibTest, Reshape) {
    OpenLib lib;
    EXPECT_EQ(lib.Reshape("", 4, 4, 3, 1), -30);
    EXPECT_EQ(lib.Reshape({{"data", {1, 3, 4, 4}}}, true), -30);
    ASSERT_EQ(InitProbe(lib), 0);
    // Kept only to compare addresses, which shows whether Reshape replaced the instance or
    // returned early.
    const auto* instance = lib.instance_.get();
    // Zero sizes and an unchanged width and height both succeed without doing anything; the
    // channel count 7 and batch 5 in the next call are not applied.
    EXPECT_EQ(lib.Reshape("data", 0, 0, 0, 1), 0);
    EXPECT_EQ(lib.Reshape("", 3, 2, 7, 5), 0);  // same width and height
    EXPECT_EQ(lib.instance_.get(), instance);
    EXPECT_EQ(lib.Reshape("nope", 4, 4, 3, 1), -101);

    // The order is width, height, channels, batch, and the empty name selects the network's input.
    // Passing 0 channels keeps 3, so the shape becomes (1, 3, 5, 4) and "b_copy" holds 3 * 5 * 4 =
    // 60 values.
    ASSERT_EQ(lib.Reshape("", 4, 5, 0, 1), 0);
    EXPECT_NE(lib.instance_.get(), instance);
    EXPECT_EQ(std::vector<int>(lib.input_shape_, lib.input_shape_ + 4), (std::vector<int>{1, 3, 5, 4}));
    EXPECT_EQ(lib.output_buffers_.at("b_copy").size(), 60u);
    std::vector<uint8_t> pixels(4 * 5 * 4, 255);
    EXPECT_EQ(lib.ForwardInternal(pixels.data()), 0);

    // In place beyond the planned sizes: refused, the network keeps running.
    EXPECT_NE(lib.Reshape({{"data", {1, 3, 8, 8}}}, false), 0);
    EXPECT_EQ(lib.ForwardInternal(pixels.data()), 0);
    EXPECT_EQ(lib.Reshape({{"data", {1, 3, 2, 2}}}, false), 0);
    EXPECT_EQ(lib.output_buffers_.at("b_copy").size(), 12u);

    // A failed recreation releases the instance and everything pointing into it.
    EXPECT_NE(lib.Reshape({{"data", {1, 3, -2, 2}}}, true), 0);
    EXPECT_EQ(lib.instance_, nullptr);
    EXPECT_EQ(lib.ForwardInternal(pixels.data()), -33);
    // There is no way back through Reshape once the instance is gone; it returns the same -30 as
    // before Init.
    EXPECT_EQ(lib.Reshape("", 4, 4, 0, 1), -30);
}

}  // namespace
}  // namespace vqailib
