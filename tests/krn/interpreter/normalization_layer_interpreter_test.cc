/*
 * Checks the coders for layer norm, normalize and the two batch norm forms, one storing scale and
 * bias, the other storing mean, variance and a factor. Floats and Statistics build the weight
 * bytes, ResourceReading decodes them, and the results are compared with worked values or saved
 * again. The statistics form is folded on reading into the same resource type as plain batch norm:
 * scale = 1 / sqrt(variance / factor + 0.00001) and bias = -(mean / factor) * scale. That folding
 * goes one way, so saving it is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

// Builds a one-dimensional buffer at 4 bytes per float, so three values give 12 bytes and dims
// {3}. No element type is passed, which leaves it to RawBuffer's default.
RawBuffer Floats(const std::vector<float>& values) {
    RawBuffer buffer(static_cast<int>(values.size() * 4), DimsVector{static_cast<int>(values.size())});
    for (size_t i = 0; i < values.size(); ++i) {
        buffer.data<float>()[i] = values[i];
    }
    return buffer;
}

// The payload of a type-18 layer: string, int, mean, variance, factor.
std::string Statistics(const RawBuffer& mean, const RawBuffer& variance, const RawBuffer& factor) {
    std::ostringstream out;
    Serializer serializer(out);
    // The string and the int only have to be present so that the buffers after them are found; the
    // expected results below depend on neither.
    serializer.PutString("ignored");
    serializer.PutInt(7);
    serializer.PutRaw(mean);
    serializer.PutRaw(variance);
    serializer.PutRaw(factor);
    return out.str();
}

TEST(NormalizationLayerInterpreterTest, LayerNormAndNormalizeTokens) {
    auto layer_norm = ReadParam<LayerNormLayerParam>(LAYER_LAYER_NORM, "");
    ASSERT_NE(layer_norm, nullptr);
    EXPECT_EQ(layer_norm->reduce_dims_size, 0);
    EXPECT_FLOAT_EQ(layer_norm->eps, 1e-5f);
    // One token sets reduce_dims_size and leaves eps at its default, so a line may stop early.
    // Saving writes both fields.
    layer_norm = ReadParam<LayerNormLayerParam>(LAYER_LAYER_NORM, "2");
    EXPECT_EQ(layer_norm->reduce_dims_size, 2);
    EXPECT_FLOAT_EQ(layer_norm->eps, 1e-5f);
    EXPECT_EQ(SavedLine(LAYER_LAYER_NORM, layer_norm.get()), "2 1e-05 ");

    // Two of five tokens are given. The other three fields keep their defaults, and saving writes
    // all five, so the saved line is longer than the one read.
    auto normalize = ReadParam<NormalizeLayerParam>(LAYER_NORMALIZE, "1 0.0001");
    ASSERT_NE(normalize, nullptr);
    EXPECT_EQ(normalize->across_spatial, 1);
    EXPECT_FLOAT_EQ(normalize->epsilon, 0.0001f);
    EXPECT_EQ(normalize->channel_shared, 1);
    EXPECT_EQ(normalize->axis, 1);
    EXPECT_EQ(normalize->p, 2);
    EXPECT_EQ(SavedLine(LAYER_NORMALIZE, normalize.get()), "1 0.0001 1 1 2 ");
    NormalizeLayerParam defaults;
    EXPECT_EQ(SavedLine(LAYER_NORMALIZE, &defaults), "0 1e-12 1 1 2 ");

    std::ostringstream out;
    EXPECT_EQ(Coder(LAYER_LAYER_NORM)->SaveProto(out, normalize.get()).message(),
              "invalid layer norm layer param to save");
    EXPECT_EQ(Coder(LAYER_NORMALIZE)->SaveProto(out, layer_norm.get()), KRNERR_NULL_PARAM);
    // Both coders share this stream. It must stay empty, which shows that the type is checked
    // before anything is written.
    EXPECT_EQ(out.str(), "");
}

TEST(NormalizationLayerInterpreterTest, BatchNormReadsScaleAndBias) {
    // Both names must map to one layer type, so models using either reach the same coder.
    EXPECT_EQ(GlobalConvertLayerType("BatchNormCxx_nhwc"), GlobalConvertLayerType("BatchNormalization"));
    EXPECT_EQ(GlobalConvertLayerType("BatchNormCxx_nhwc"), LAYER_BATCH_NORM);

    const std::string file = Records({Floats({1, 2, 3}), Floats({4, 5, 6})});
    ResourceReading reading(file);
    ASSERT_EQ(reading.Read(LAYER_BATCH_NORM), KRN_OK);
    EXPECT_EQ(SavedResource(LAYER_BATCH_NORM, nullptr, reading.resource.get()), file);

    // No bias: float zeros, one per scale element even for a half scale.
    const RawBuffer half_scale = Buffer(DATA_TYPE_HALF, 12, {6});
    ResourceReading no_bias(Records({half_scale, RawBuffer()}));
    ASSERT_EQ(no_bias.Read(LAYER_BATCH_NORM), KRN_OK);
    auto* r = dynamic_cast<BatchNormLayerResource*>(no_bias.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bias_handle.GetDataType(), DATA_TYPE_FLOAT);
    ASSERT_EQ(r->bias_handle.GetBytesSize(), 24);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r->bias_handle.data<float>()[i], 0.0f);
    }

    // A plain base resource has no scale or bias to write, so the cast inside the coder has to
    // fail cleanly.
    LayerResource other;
    EXPECT_EQ(SavedResource(LAYER_BATCH_NORM, nullptr, &other), "<refused>");
}

TEST(NormalizationLayerInterpreterTest, BatchNormExFoldsStatistics) {
    // The first variance is chosen so that 0.99999 + 0.00001 = 1, which gives scale 1 and bias -2
    // for mean 2. The factor of 1 changes nothing.
    ResourceReading reading(Statistics(Floats({2, 4}), Floats({0.99999f, 4}), Floats({1})));
    ASSERT_EQ(reading.Read(LAYER_BATCH_NORM_EX), KRN_OK);
    auto* r = dynamic_cast<BatchNormLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->scale_handle.data<float>()[0], 1.0f);
    EXPECT_FLOAT_EQ(r->bias_handle.data<float>()[0], -2.0f);
    // The folded scale keeps the shape of the statistics.
    EXPECT_EQ(r->scale_handle.GetBufferDims(), DimsVector({2}));

    // Factor 2 divides both statistics: the mean becomes 2 and the variance 2, or 2.00001 with the
    // small constant added. The constant is added after the division; adding it before would give
    // 2.000005.
    ResourceReading halved(Statistics(Floats({4}), Floats({4}), Floats({2})));
    ASSERT_EQ(halved.Read(LAYER_BATCH_NORM_EX), KRN_OK);
    r = dynamic_cast<BatchNormLayerResource*>(halved.resource.get());
    const float scale = 1.0f / std::sqrt(2.00001f);
    EXPECT_FLOAT_EQ(r->scale_handle.data<float>()[0], scale);
    EXPECT_FLOAT_EQ(r->bias_handle.data<float>()[0], -2.0f * scale);

    // Folded statistics cannot be written back as such.
    EXPECT_EQ(SavedResource(LAYER_BATCH_NORM_EX, nullptr, r), "<refused>");
}

TEST(NormalizationLayerInterpreterTest, BatchNormExRefusesUnusableStatistics) {
    // 4 bytes of half floats are 2 elements, matching the two means in its case. The count is
    // right, so only the element type can cause the refusal.
    RawBuffer half_variance = Buffer(DATA_TYPE_HALF, 4, {2});
    // The cases cover a count mismatch, a missing factor, a wrong element type and a factor that
    // would mean dividing by zero. All must end in the same status and message.
    const struct {
        const char* what;
        RawBuffer mean, variance, factor;
    } cases[] = {
        {"short variance", Floats({1, 2}), Floats({1}), Floats({1})},
        {"empty factor", Floats({1}), Floats({1}), RawBuffer()},
        {"half variance", Floats({1, 2}), half_variance, Floats({1})},
        {"zero factor", Floats({1}), Floats({1}), Floats({0})},
    };
    for (const auto& c : cases) {
        ResourceReading reading(Statistics(c.mean, c.variance, c.factor));
        Status status = reading.Read(LAYER_BATCH_NORM_EX);
        // The case name is streamed in because the loop would otherwise not show which row failed.
        EXPECT_EQ(status, KRNERR_INVALID_CONTENT) << c.what;
        EXPECT_EQ(status.message(), "model content is invalid") << c.what;
    }
}

}  // namespace
}  // namespace krni
