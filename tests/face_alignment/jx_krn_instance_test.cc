/*
 * Tests the wrapper that runs one named network for the aligner: its state before and after
 * loading, its handling of pixel formats and the order of its results. Small networks are
 * generated on disk and read back as bytes, because the wrapper loads from memory. Init has to
 * succeed before Forward can run; until then Forward returns an error status that is also logged
 * under the network's name.
 */
#include "face_alignment/jx_krn_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/packed_net.h"
#include "support/scratch_dir.h"
#include "support/test_graph.h"
#include "support/tiny_network.h"

namespace {

// A plain second-format network: inputs by name with their dims, and per
// output (declared in this order) its source input and values.
struct WrapperNetOutput {
    std::string name;
    std::string input;
    std::vector<float> values;
};

nimbo_test::PackedNet PackWrapperNet(const std::vector<std::pair<std::string, krni::DimsVector>>& inputs,
                                     const std::vector<WrapperNetOutput>& outputs) {
    // The files only serve to produce the bytes. The returned pair holds the contents, so nothing
    // refers to the directory after the return.
    nimbo_test::ScratchDir dir;
    nimbo_test::TestGraphInterpreter graph;
    for (const auto& input : inputs) {
        graph.AddInput(input.first, input.second);
    }
    for (const WrapperNetOutput& output : outputs) {
        const int count = static_cast<int>(output.values.size());
        // The value count becomes the channel dimension, so three values give an output of shape 1
        // x 3 x 1 x 1.
        nimbo_test::AddConstantOutput(graph, output.input, output.name, {1, count, 1, 1}, output.values);
    }
    const nimbo_test::TinyNetworkFiles files = nimbo_test::WriteTinyNetwork(graph, dir, "net");
    return {nimbo_test::ReadFileBytes(files.proto), nimbo_test::ReadFileBytes(files.model)};
}

krni::MatConvertParam WrapperConvertParam() {
    krni::MatConvertParam param;
    // 0.0078125 is 1 / 128, so with the bias of -1 a byte of 0 becomes -1, 128 becomes 0 and 255
    // about 0.992.
    param.scale = {0.0078125f, 0.0078125f, 0.0078125f, 0.0f};
    param.bias = {-1.0f, -1.0f, -1.0f, -1.0f};
    return param;
}

std::vector<float> MatValues(const krni::Mat& mat) {
    const float* data = static_cast<const float*>(mat.GetData());
    // The element count is the product of the dimensions, and the data is read as float, so this
    // fits float outputs but not the byte images used as inputs.
    int count = 1;
    for (int d : mat.GetDims()) {
        count *= d;
    }
    return std::vector<float>(data, data + count);
}

}  // namespace

TEST(JXKRNInstanceTest, ForwardBeforeInitIsRefused) {
    KRN_V1::JXKRNInstance network("sparse", WrapperConvertParam(), KRN_V1::JXKRNInstance::kInputKindGray, {});
    std::vector<uint8_t> pixels(16, 0);
    testing::internal::CaptureStdout();
    const krni::Status status =
        network.Forward(krni::Mat(krni::DEVICE_ARM, krni::NGRAY, {1, 1, 4, 4}, pixels.data()), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[E/JXFaceAlignment] [Forward] [KRN] [sparse] " + status.description() + "\n");
    EXPECT_EQ(static_cast<int>(status), -23);
    EXPECT_EQ(status.description(),
              krni::Status(-23, "krn instance not Init, did you forget call JXKRNInstance.Init()?").description());
    // Before Init the getters return empty containers, so callers can ask without checking the
    // state first.
    EXPECT_TRUE(network.GetInputDims().empty());
    EXPECT_TRUE(network.GetOutputMats().empty());
}

TEST(JXKRNInstanceTest, ChannelOrderFollowsSourceFormat) {
    struct Case {
        int32_t format;
        int code;
        bool reverse;  // the flag afterwards, starting from `start`
        bool start;
    };
    // The dense kind: BGR(A) clears, RGB(A) sets, gray, NV21, NV12 and
    // unknown formats are refused and leave the flag as it was.
    const Case dense_cases[] = {
        {0, 0, false, true},   {4, 0, false, true},     {1, 0, true, false},
        {5, 0, true, false},   {2, -110, true, true},   {3, -110, false, false},
        {6, -110, true, true}, {7, -110, false, false}, {9, -110, true, true},
    };
    for (const Case& c : dense_cases) {
        KRN_V1::JXKRNInstance network("dense", WrapperConvertParam(), KRN_V1::JXKRNInstance::kInputKindDense, {});
        // The starting flag is set through the function under test: format 1 sets it and format 0
        // clears it.
        ASSERT_EQ(network.PrepareInputFormat(c.start ? 1 : 0), krni::KRN_OK);
        const krni::Status status = network.PrepareInputFormat(c.format);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.format;
        EXPECT_EQ(network.GetConvertParam().reverse_channel, c.reverse) << c.format;
        if (c.code != 0) {
            EXPECT_EQ(status.description(), krni::Status(-110, "error input image type").description());
        }
    }
    KRN_V1::JXKRNInstance sparse("sparse", WrapperConvertParam(), KRN_V1::JXKRNInstance::kInputKindGray, {});
    // The gray kind accepts even the unknown formats -1 and 42 and does not touch the flag, so it
    // relies on its caller to have rejected bad formats.
    for (int32_t format : {0, 1, 2, 3, 5, 6, 7, -1, 42}) {
        EXPECT_EQ(sparse.PrepareInputFormat(format), krni::KRN_OK) << format;
        EXPECT_FALSE(sparse.GetConvertParam().reverse_channel) << format;
    }
}

TEST(JXKRNInstanceTest, RunsAfterInitInNameOrder) {
    // Inputs "b" then "a", outputs declared "b_out" before "a_out".
    const nimbo_test::PackedNet net =
        PackWrapperNet({{"b", {1, 3, 8, 8}}, {"a", {1, 1, 6, 4}}},
                       {{"b_out", "b", {1.5f, -2.0f}}, {"a_out", "a", {7.0f, 8.0f, 9.0f}}});
    auto network =
        std::make_shared<KRN_V1::JXKRNInstance>("sparse", WrapperConvertParam(), KRN_V1::JXKRNInstance::kInputKindGray,
                                                std::map<std::string, std::string>{{"k", "v"}});
    // The engine facade of Init is gone when Forward runs.
    ASSERT_EQ(network->Init(net.proto, net.model), krni::KRN_OK);
    // Without a name the first input in name order is meant. That is "a", although "b" was
    // declared first.
    EXPECT_EQ(network->GetInputDims(), (krni::DimsVector{1, 1, 6, 4}));
    EXPECT_EQ(network->GetInputDims("b"), (krni::DimsVector{1, 3, 8, 8}));
    // An unknown name gives empty dimensions, not an error.
    EXPECT_TRUE(network->GetInputDims("c").empty());

    // 6 x 4 = 24 bytes, one per pixel of input "a".
    std::vector<uint8_t> gray(24, 200);
    // The second run shows that a loaded network can be used again and still yields one set of
    // outputs.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(network->Forward(krni::Mat(krni::DEVICE_ARM, krni::NGRAY, {1, 1, 6, 4}, gray.data()), 6),
                  krni::KRN_OK);
    }
    const auto outputs = network->GetOutputMats();
    ASSERT_EQ(outputs.size(), 2u);
    // Callers that pick outputs by index depend on this sorting by name, which ignores the order
    // of declaration.
    EXPECT_EQ(outputs[0].first, "a_out");
    EXPECT_EQ(outputs[1].first, "b_out");
    EXPECT_EQ(MatValues(*outputs[0].second), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(MatValues(*outputs[1].second), (std::vector<float>{1.5f, -2.0f}));
    EXPECT_EQ(outputs[0].second, network->GetOutputMats()[0].second);  // shared, not copied
}

TEST(JXKRNInstanceTest, InitFailureNamesTheNetwork) {
    KRN_V1::JXKRNInstance network("sparse5p", WrapperConvertParam(), KRN_V1::JXKRNInstance::kInputKindGray, {});
    testing::internal::CaptureStdout();
    const krni::Status status = network.Init("not a description", "not a model");
    const std::string log = testing::internal::GetCapturedStdout();
    // The code itself is left open; what counts is that Init fails and the log quotes the same
    // status.
    EXPECT_NE(status, krni::KRN_OK);
    EXPECT_EQ(log, "[E/JXFaceAlignment] [Init] [KRN] [sparse5p] " + status.description() + "\n");
    std::vector<uint8_t> gray(16, 0);
    testing::internal::CaptureStdout();
    // A failed Init leaves the wrapper in the state it had before, so Forward reports -23 just as
    // if Init had never been called.
    EXPECT_EQ(static_cast<int>(network.Forward(krni::Mat(krni::DEVICE_ARM, krni::NGRAY, {1, 1, 4, 4}, gray.data()), 2)),
              -23);
    testing::internal::GetCapturedStdout();
}
