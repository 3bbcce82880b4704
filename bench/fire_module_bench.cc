// A fire module (1x1 squeeze C -> C/8 with ReLU, then 1x1 and 3x3 expand
// C/8 -> C/2 each with ReLU, concatenated) as a network on the packed
// ARM-style device (0x20) beside the same layers in OpenCV DNN, one thread,
// for C = 128 at 55x55 and C = 512 at 13x13. Compare the medians of one run;
// "GMAC/s" and "roof" (fma_roof.h) count the module's multiply-adds.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "arm_bench_layer.h"
#include "fma_roof.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "support/packed_net.h"
#include "support/test_graph.h"

namespace {

struct Fire {
    int c, size;
    int Squeeze() const { return c / 8; }
    int Expand() const { return c / 2; }
    // The factor 10 joins the two expand kernels, 1 * 1 + 3 * 3. For C = 128 at 55x55 the squeeze
    // costs 128 * 16 = 2048 per position and the expands 16 * 64 * 10 = 10,240, so the total is
    // 12,288 * 3025 = 37,171,200. Bias additions are not counted.
    double Macs() const { return static_cast<double>(size) * size * (c * Squeeze() + Squeeze() * Expand() * 10.0); }
};
// Indexed by the benchmark argument, so DenseRange(0, 1) on both benchmarks has to cover exactly
// these entries.
const Fire kFires[] = {{128, 55}, {512, 13}};

// Describes one convolution for both engines. The input field names the blob it reads: either the
// network input or the output of the squeeze's ReLU.
struct FireConv {
    const char* name;
    const char* input;
    int ic, oc, k;
};
// The squeeze must come first, because the OpenCV build needs its ReLU id before it can connect
// the expands. The name squeeze_relu must also match the suffix that the ARM build appends.
std::vector<FireConv> FireConvs(const Fire& f) {
    return {{"squeeze", "data", f.c, f.Squeeze(), 1},
            {"expand1", "squeeze_relu", f.Squeeze(), f.Expand(), 1},
            {"expand3", "squeeze_relu", f.Squeeze(), f.Expand(), 3}};
}

// Both engines call this with the same arguments, so their filters match. The count is oc * ic * k
// * k; the 3x3 expand at C = 128 has 64 * 16 * 9 = 9216 weights.
std::vector<float> FireWeights(const FireConv& conv) {
    return nimbo_bench::ArmBenchWave(static_cast<size_t>(conv.oc) * conv.ic * conv.k * conv.k, 0.1f);
}

// Describes the module as a graph, packs it into the engine's own model format and loads that
// through the public interface, so the timed network is built the way a real model would be.
void BM_FireModuleArm(benchmark::State& state) {
    const Fire& f = kFires[state.range(0)];
    nimbo_test::TestGraphInterpreter g;
    g.AddInput("data", {1, f.c, f.size, f.size});
    for (const FireConv& conv : FireConvs(f)) {
        auto param = std::make_shared<krni::ConvLayerParam>();
        param->input_channel = conv.ic;
        param->output_channel = conv.oc;
        param->kernels = {conv.k, conv.k};
        param->strides = {1, 1};
        param->dilations = {1, 1};
        // Half the kernel gives no padding for 1x1 and one pixel for 3x3. With stride 1 the
        // spatial size stays the same, which the concatenation and Macs() both rely on.
        param->pads = std::vector<int>(4, conv.k / 2);
        param->has_bias = 1;
        const std::string name = conv.name;
        g.AddLayer(krni::LAYER_CONVOLUTION, name, {conv.input}, {name + "_out"}, param, "Convolution");
        auto resource = std::make_shared<krni::ConvLayerResource>();
        const std::vector<float> w = FireWeights(conv), b = nimbo_bench::ArmBenchWave(conv.oc, 0.1f);
        // RawBuffer takes its size in bytes, hence four times the number of floats.
        resource->filter_handle =
            krni::RawBuffer(static_cast<int>(w.size() * 4), reinterpret_cast<char*>(const_cast<float*>(w.data())));
        resource->bias_handle =
            krni::RawBuffer(static_cast<int>(b.size() * 4), reinterpret_cast<char*>(const_cast<float*>(b.data())));
        // Weights are filed under the layer's name, so the key has to equal the name passed to
        // AddLayer.
        g.resource().layer_resources[name] = resource;
        g.AddLayer(krni::LAYER_RELU, name + "_relu", {name + "_out"}, {name + "_relu"}, nullptr, "ReLU");
    }
    g.AddLayer(krni::LAYER_CONCAT, "concat", {"expand1_relu", "expand3_relu"}, {"out"},
               std::make_shared<krni::ConcatLayerParam>(), "Concat");
    g.AddOutput("out");
    const nimbo_test::PackedNet packed = nimbo_test::PackOwnFormat(g.structure(), g.resource());
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_KRN;
    model.params = {packed.proto, packed.model};
    krni::KRN krn;
    krni::Status status = krn.Init(model);
    krni::NetworkConfig config;
    config.device_type = krni::DEVICE_ARM;
    // An instance is created only if Init succeeded, so the one null check below covers both
    // failures.
    std::shared_ptr<krni::Instance> instance = status == krni::KRN_OK ? krn.CreateInst(config, status) : nullptr;
    if (!instance) return state.SkipWithError("the engine cannot build the module");
    std::vector<float> values = nimbo_bench::ArmBenchValues(static_cast<size_t>(f.c) * f.size * f.size);
    // Declared before the input Mat, so the buffer behind its pointer outlives it.
    auto input = std::make_shared<krni::Mat>(krni::DEVICE_NAIVE, krni::NCHW_FLOAT,
                                             krni::DimsVector{1, f.c, f.size, f.size}, values.data());
    std::shared_ptr<krni::Mat> out;
    for (auto _ : state) {
        // Handing in the plain NCHW input and fetching the output are timed along with Forward.
        // The checks stop at the first failing call.
        if (instance->SetInputMat(input, krni::MatConvertParam(), "data") != krni::KRN_OK ||
            instance->Forward() != krni::KRN_OK ||
            instance->GetOutputMat(out, krni::MatConvertParam(), "out") != krni::KRN_OK)
            return state.SkipWithError("the engine cannot run the module");
        benchmark::DoNotOptimize(out->GetData());
    }
    state.SetLabel("C=" + std::to_string(f.c) + " " + std::to_string(f.size) + "x" + std::to_string(f.size));
    nimbo_bench::SetMacCounters(state, f.Macs());
}
BENCHMARK(BM_FireModuleArm)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_FireModuleOpenCV(benchmark::State& state) {
    const Fire& f = kFires[state.range(0)];
    // A process-wide OpenCV setting that keeps this side to one thread, as the comparison
    // requires.
    cv::setNumThreads(1);
    cv::dnn::Net net;
    net.setInputsNames({"data"});
    std::vector<int> relu_ids;
    int squeeze_relu = 0;
    for (const FireConv& conv : FireConvs(f)) {
        cv::dnn::LayerParams lp;
        lp.name = conv.name;
        lp.type = "Convolution";
        lp.set("kernel_size", conv.k);
        lp.set("pad", conv.k / 2);
        lp.set("num_output", conv.oc);
        lp.set("bias_term", true);
        const std::vector<float> w = FireWeights(conv), b = nimbo_bench::ArmBenchWave(conv.oc, 0.1f);
        // The header only points at w, which dies at the end of this pass, so clone gives the
        // layer its own copy. Filters must be pushed before the bias, the order in which the
        // convolution layer reads its blobs.
        lp.blobs.push_back(
            cv::Mat(std::vector<int>{conv.oc, conv.ic, conv.k, conv.k}, CV_32F, const_cast<float*>(w.data())).clone());
        lp.blobs.push_back(cv::Mat(std::vector<int>{1, conv.oc}, CV_32F, const_cast<float*>(b.data())).clone());
        const int id = net.addLayer(lp.name, lp.type, lp);
        // Layer id 0 is the network's input in OpenCV DNN. The expands connect to squeeze_relu,
        // which the first pass of this loop has set.
        net.connect(std::string(conv.input) == "data" ? 0 : squeeze_relu, 0, id, 0);
        cv::dnn::LayerParams relu;
        const int relu_id = net.addLayer(std::string(conv.name) + "_relu", "ReLU", relu);
        net.connect(id, 0, relu_id, 0);
        if (std::string(conv.name) == "squeeze") {
            squeeze_relu = relu_id;
        } else {
            relu_ids.push_back(relu_id);
        }
    }
    cv::dnn::LayerParams concat;
    // Joins along channels, C/2 + C/2 = C, with the 1x1 expand on input 0 and the 3x3 on input 1,
    // the same order as the ARM graph.
    concat.set("axis", 1);
    const int concat_id = net.addLayer("concat", "Concat", concat);
    net.connect(relu_ids[0], 0, concat_id, 0);
    net.connect(relu_ids[1], 0, concat_id, 1);
    // Selects OpenCV's own CPU implementation, so another installed backend is not measured by
    // default.
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    const std::vector<float> values = nimbo_bench::ArmBenchValues(static_cast<size_t>(f.c) * f.size * f.size);
    const cv::Mat blob(std::vector<int>{1, f.c, f.size, f.size}, CV_32F, const_cast<float*>(values.data()));
    for (auto _ : state) {
        // The input is set on each iteration, so its cost counts here as SetInputMat does in the
        // ARM benchmark.
        net.setInput(blob, "data");
        cv::Mat out = net.forward("concat");
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel("C=" + std::to_string(f.c) + " " + std::to_string(f.size) + "x" + std::to_string(f.size));
    nimbo_bench::SetMacCounters(state, f.Macs());
}
BENCHMARK(BM_FireModuleOpenCV)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
