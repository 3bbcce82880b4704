// The public face detector, both variants, whole on the Metal device (0x1010):
// every layer on a Metal acceleration, none through the adapter onto the host,
// command buffers batched, and the outputs those of the CPU device within
// what half storage costs, with the same faces.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "face_detect/ultraface.h"
#include "krn/core/instance.h"
#include "krn/device/metal/acc/metal_cpu_adapter_acc.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/net_structure.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/ncnn_net.h"
#include "support/packed_net.h"
#include "ultraface_reference.h"

// Named: the folder's tests compile in batches, where anonymous namespaces meet.
namespace ultraface_on_metal {

namespace ref = ultraface_reference;

// What half storage may cost against the CPU device on test.jpg: raw
// outputs, then the decoded faces (edges in pixels of the 320 x 240 input).
// Every blob between layers and every weight holds halves (11 significant
// bits), and the rounding adds up layer by layer over the thirty-odd layers
// before the heads; no layer's error jumps. Measured at 320 x 240: scores
// 2.7e-3 and boxes 0.030 (RFB-320), 2.3e-3 and 0.044 (slim-320); at 640 x 480
// (four times the priors) up to 4.8e-3 and 0.064; faces within 1.05 px and
// 2.2e-4.
struct HalfStorageTolerance {
    float scores;
    float boxes;
    float face_edge;
    float face_score;
};
constexpr HalfStorageTolerance kHalfStorage = {6e-3f, 8e-2f, 1.5f, 2e-3f};

const char* const kVariants[] = {"RFB-320", "slim_320"};

// The model files of a variant; empty paths when the data is absent.
struct ModelFiles {
    std::string param, bin;
    bool present() const { return !param.empty() && !bin.empty(); }
};

ModelFiles Files(const std::string& stem) {
    return {ref::Path(stem + ".param"), ref::Path(stem + ".bin")};
}

// The variant as the Metal device's network sees it: read by the ncnn reader,
// then rewritten by every graph pass that serves 0x1010.
struct MetalGraph {
    std::unique_ptr<krni::AbstractModelInterpreter> reader;
    krni::Status status;
    const krni::NetStructure* structure() const { return reader ? reader->GetNetStructure() : nullptr; }
};

MetalGraph OptimizedForMetal(const ModelFiles& files) {
    MetalGraph graph;
    graph.reader.reset(krni::CreateModelInterpreter(krni::MODEL_TYPE_NCNN));
    std::vector<std::string> params = {nimbo_test::ReadFileBytes(files.param), nimbo_test::ReadFileBytes(files.bin)};
    graph.status = graph.reader->Interpret(params);
    if (graph.status != krni::KRN_OK) return graph;
    krni::NetworkConfig config;
    config.device_type = krni::DEVICE_METAL;
    config.library_path = {NIMBO_METAL_LIBRARY};
    graph.status = krni::optimizer::NetOptimizerManager::Optimize(graph.reader->GetNetStructure(),
                                                                  graph.reader->GetNetResource(), config);
    return graph;
}

std::set<std::string> LayerNames(const krni::NetStructure& structure) {
    std::set<std::string> names;
    for (const auto& layer : structure.layers) names.insert(layer->name);
    return names;
}

// Ends a printed line with " name xcount" for each entry.
void PrintTally(const std::map<std::string, int>& tally) {
    for (const auto& entry : tally) std::printf(" %s x%d", entry.first.c_str(), entry.second);
    std::printf("\n");
}

// Both outputs of one pass and the faces decoded from them.
struct Detection {
    krni::Status status;
    std::vector<float> scores, boxes;
    std::vector<ultraface::Face> faces;
};

// The variant on the device through the example's runner; the Metal device
// gets the project's shader library.
krni::Status Load(ultraface::Net& net, const ModelFiles& files, krni::DeviceType device) {
    return net.LoadFiles(files.param, files.bin, device, krni::PRECISION_AUTO,
                         device == krni::DEVICE_METAL ? NIMBO_METAL_LIBRARY : "");
}

Detection Detect(const std::string& stem, krni::DeviceType device, const cv::Mat& photo) {
    Detection detection;
    ultraface::Net net;
    detection.status = Load(net, Files(stem), device);
    if (detection.status == krni::KRN_OK) detection.status = net.Run(photo.data, &detection.scores, &detection.boxes);
    detection.faces = ultraface::DecodeFaces(detection.scores, detection.boxes);
    return detection;
}

// Overlap of two faces: intersection over union.
float Overlap(const ultraface::Face& a, const ultraface::Face& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    if (w <= 0.0f || h <= 0.0f) return 0.0f;
    return w * h / (a.w * a.h + b.w * b.h - w * h);
}

// The largest difference of the two runs' outputs and faces, checked against
// the tolerance and printed. Faces pair up by overlap, not by rank: half
// storage rounds every score above 0.99976 to 1, so confident faces tie.
void ExpectSameDetection(const std::string& what, const Detection& cpu, const Detection& metal) {
    ASSERT_EQ(metal.scores.size(), cpu.scores.size());
    ASSERT_EQ(metal.boxes.size(), cpu.boxes.size());
    const float score_diff = ref::LargestDifference(cpu.scores, metal.scores);
    const float box_diff = ref::LargestDifference(cpu.boxes, metal.boxes);
    ASSERT_EQ(metal.faces.size(), cpu.faces.size()) << what;
    float edge_diff = 0.0f, face_score_diff = 0.0f;
    std::vector<bool> taken(metal.faces.size(), false);
    for (const ultraface::Face& a : cpu.faces) {
        size_t best = 0;
        float best_overlap = -1.0f;
        for (size_t j = 0; j < metal.faces.size(); ++j) {
            const float overlap = Overlap(a, metal.faces[j]);
            if (!taken[j] && overlap > best_overlap) {
                best = j;
                best_overlap = overlap;
            }
        }
        ASSERT_GT(best_overlap, 0.0f) << what << ": a face at " << a.x << ", " << a.y << " has no match";
        taken[best] = true;
        const ultraface::Face& b = metal.faces[best];
        for (float d : {a.x - b.x, a.y - b.y, (a.x + a.w) - (b.x + b.w), (a.y + a.h) - (b.y + b.h)})
            edge_diff = std::max(edge_diff, std::fabs(d));
        face_score_diff = std::max(face_score_diff, std::fabs(a.score - b.score));
    }
    std::printf("%s on 0x1010 against the CPU device: scores %g, boxes %g; %zu faces, edges %g px, face scores %g\n",
                what.c_str(), score_diff, box_diff, cpu.faces.size(), edge_diff, face_score_diff);
    EXPECT_LE(score_diff, kHalfStorage.scores) << what;
    EXPECT_LE(box_diff, kHalfStorage.boxes) << what;
    EXPECT_LE(edge_diff, kHalfStorage.face_edge) << what;
    EXPECT_LE(face_score_diff, kHalfStorage.face_score) << what;
}

// Every layer the passes leave has a Metal creator, and the device makes no
// adapter for its type.
TEST(UltraFaceMetalTest, EveryLayerHasAMetalAcceleration) {
    for (const char* stem : kVariants) {
        SCOPED_TRACE(stem);
        const ModelFiles files = Files(stem);
        if (!files.present())
            GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";
        const MetalGraph graph = OptimizedForMetal(files);
        ASSERT_EQ(graph.status, krni::KRN_OK) << graph.status.description();
        krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_METAL);
        ASSERT_NE(device, nullptr);
        std::map<std::string, int> kinds;
        for (const auto& layer : graph.structure()->layers) {
            kinds[layer->type_str + " (" + std::to_string(layer->type) + ")"]++;
            EXPECT_EQ(krni::MetalDevice::GetLayerCreatorMap().count(layer->type), 1u)
                << layer->name << " of type " << layer->type << " has no Metal creator";
            std::unique_ptr<krni::AbstractLayerAcc> acc(device->CreateLayerAcc(layer->type));
            EXPECT_NE(acc, nullptr) << layer->name;
            EXPECT_EQ(dynamic_cast<krni::MetalCpuAdapterAcc*>(acc.get()), nullptr)
                << layer->name << " of type " << layer->type << " would run through the adapter";
        }
        std::printf("%s after the passes for 0x1010: %zu layers:", stem, graph.structure()->layers.size());
        PrintTally(kinds);
    }
}

// One recorded forward: every dispatch is labelled with a layer of the
// optimised structure, every layer dispatches, and no blob is converted for
// the host on the way. Commits: one gated request per layer, so floor(n / 32)
// during the pass and one at its end.
TEST(UltraFaceMetalTest, OneForwardDispatchesEveryLayerOnTheDevice) {
    const cv::Mat photo = ref::Photo();
    for (const char* stem : kVariants) {
        SCOPED_TRACE(stem);
        const ModelFiles files = Files(stem);
        if (!files.present() || photo.empty()) GTEST_SKIP() << "ultraface data absent";
        const MetalGraph graph = OptimizedForMetal(files);
        ASSERT_EQ(graph.status, krni::KRN_OK) << graph.status.description();
        const std::set<std::string> names = LayerNames(*graph.structure());

        ultraface::Net net;
        ASSERT_EQ(Load(net, files, krni::DEVICE_METAL), krni::KRN_OK);
        std::vector<float> scores, boxes;
        ASSERT_EQ(net.Run(photo.data, &scores, &boxes), krni::KRN_OK);  // input in place, pipelines built

        std::vector<mtl_standin::Dispatch> dispatches;
        mtl_standin::Counts counts;
        {
            mtl_standin::ScopedRecorder recorder;
            const krni::Status status = net.instance()->Forward();
            ASSERT_EQ(status, krni::KRN_OK) << status.description();
            dispatches = recorder.dispatches();
            counts = recorder.counts();
        }
        std::set<std::string> labels;
        std::map<std::string, int> kernels;
        for (const mtl_standin::Dispatch& d : dispatches) {
            labels.insert(d.label);
            kernels[d.kernel]++;
            EXPECT_EQ(names.count(d.label), 1u) << d.kernel << " labelled \"" << d.label << "\"";
            EXPECT_NE(d.kernel.rfind("data_converter_", 0), 0u) << d.kernel << " for " << d.label;
        }
        for (const std::string& name : names) EXPECT_EQ(labels.count(name), 1u) << name << " dispatched nothing";
        const uint64_t requests = names.size();
        EXPECT_EQ(counts.commits, requests / 32 + 1);
        EXPECT_EQ(counts.pipelines, 0u) << "pipelines are built once, at the first forward";
        std::printf("%s on 0x1010: %zu dispatches, %llu commits:", stem, dispatches.size(),
                    static_cast<unsigned long long>(counts.commits));
        PrintTally(kernels);
    }
}

// test.jpg on both devices: outputs within the half-storage tolerance, the
// same faces.
TEST(UltraFaceMetalTest, AgreesWithTheCpuDevice) {
    const cv::Mat photo = ref::Photo();
    for (const char* stem : kVariants) {
        SCOPED_TRACE(stem);
        if (!Files(stem).present() || photo.empty()) GTEST_SKIP() << "ultraface data absent";
        const Detection cpu = Detect(stem, krni::DEVICE_NAIVE, photo);
        const Detection metal = Detect(stem, krni::DEVICE_METAL, photo);
        ASSERT_EQ(cpu.status, krni::KRN_OK) << cpu.status.description();
        ASSERT_EQ(metal.status, krni::KRN_OK) << metal.status.description();
        EXPECT_FALSE(cpu.faces.empty());
        ExpectSameDetection(stem, cpu, metal);
    }
}

// Committing after every layer changes when the work runs, not what it gives.
TEST(UltraFaceMetalTest, CommitDepthOneGivesTheSameOutputs) {
    const cv::Mat photo = ref::Photo();
    const ModelFiles files = Files("RFB-320");
    if (!files.present() || photo.empty()) GTEST_SKIP() << "ultraface data absent";
    ultraface::Net net;
    ASSERT_EQ(Load(net, files, krni::DEVICE_METAL), krni::KRN_OK);
    std::vector<float> scores, boxes;
    ASSERT_EQ(net.Run(photo.data, &scores, &boxes), krni::KRN_OK);
    ASSERT_EQ(net.instance()->SetCommandBufferCommitDepth(1), krni::KRN_OK);
    std::vector<float> scores_each, boxes_each;
    uint64_t commits = 0;
    {
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(net.Run(photo.data, &scores_each, &boxes_each), krni::KRN_OK);
        commits = recorder.counts().commits;
    }
    EXPECT_EQ(scores_each, scores);
    EXPECT_EQ(boxes_each, boxes);
    const MetalGraph graph = OptimizedForMetal(files);
    ASSERT_EQ(graph.status, krni::KRN_OK);
    // Every layer's request, the end of the pass, and the input and output conversions.
    EXPECT_GE(commits, graph.structure()->layers.size() + 1);
}

// The instance reshaped to 640 x 480 and back agrees with the CPU device at
// both sizes: a record left from the other size would show. RFB-320 alone
// (the variant with every kind, the Add included): each variant costs the
// CPU device two large forwards in the sanitised build.
TEST(UltraFaceMetalTest, ReshapedInstanceAgreesAtBothSizes) {
    const std::string photo_path = ref::Path("test.jpg");
    const char* const stem = "RFB-320";
    SCOPED_TRACE(stem);
    const ModelFiles files = Files(stem);
    if (!files.present() || photo_path.empty()) GTEST_SKIP() << "ultraface data absent";
    const std::string param = nimbo_test::ReadFileBytes(files.param);
    const std::string bin = nimbo_test::ReadFileBytes(files.bin);
    const krni::InputShapesMap small = {{"input", {1, 3, ultraface::kHeight, ultraface::kWidth}}};
    const krni::InputShapesMap large = {{"input", {1, 3, 2 * ultraface::kHeight, 2 * ultraface::kWidth}}};
    nimbo_test::NcnnInstance cpu =
        nimbo_test::CreateNcnnInstance(param, bin, krni::DEVICE_NAIVE, krni::PRECISION_AUTO, small, large);
    nimbo_test::NcnnInstance metal =
        nimbo_test::CreateNcnnInstance(param, bin, krni::DEVICE_METAL, krni::PRECISION_AUTO, small, large);
    ASSERT_EQ(cpu.status, krni::KRN_OK) << cpu.status.description();
    ASSERT_EQ(metal.status, krni::KRN_OK) << metal.status.description();
    for (const krni::InputShapesMap& shapes : {large, small}) {
        const krni::DimsVector& dims = shapes.at("input");
        SCOPED_TRACE(dims[3]);
        ASSERT_EQ(cpu.instance->Reshape(shapes), krni::KRN_OK);
        ASSERT_EQ(metal.instance->Reshape(shapes), krni::KRN_OK);
        // The photo at the size, as the network's input: RGB, (pixel - 127) / 128.
        cv::Mat bgr;
        cv::resize(cv::imread(photo_path), bgr, cv::Size(dims[3], dims[2]));
        const cv::Mat blob = cv::dnn::blobFromImage(bgr, 1 / 128.0, cv::Size(), cv::Scalar(127, 127, 127), true);
        const nimbo_test::NamedValues input = {
            {"input", std::vector<float>(blob.ptr<float>(), blob.ptr<float>() + blob.total())}};
        const nimbo_test::DeviceRun expected = nimbo_test::ForwardEveryOutput(*cpu.instance, input);
        const nimbo_test::DeviceRun actual = nimbo_test::ForwardEveryOutput(*metal.instance, input);
        ASSERT_EQ(expected.status, krni::KRN_OK) << expected.status.description();
        ASSERT_EQ(actual.status, krni::KRN_OK) << actual.status.description();
        ASSERT_EQ(actual.dims, expected.dims);
        const int priors = expected.dims.at("scores")[1];
        const float score_diff = ref::LargestDifference(expected.outputs.at("scores"), actual.outputs.at("scores"));
        const float box_diff = ref::LargestDifference(expected.outputs.at("boxes"), actual.outputs.at("boxes"));
        std::printf("%s at %d x %d (%d priors) on 0x1010 against the CPU device: scores %g, boxes %g\n", stem, dims[3],
                    dims[2], priors, score_diff, box_diff);
        EXPECT_LE(score_diff, kHalfStorage.scores);
        EXPECT_LE(box_diff, kHalfStorage.boxes);
    }
}

}  // namespace ultraface_on_metal

#endif  // NIMBO_HAVE_OPENCV_DNN
