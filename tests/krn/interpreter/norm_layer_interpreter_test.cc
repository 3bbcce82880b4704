/*
 * Feeds text parameter lines and binary weight records to the coders of the instance norm, group
 * norm, LRN, scale, PReLU and blob-scale layers, then saves the results and compares them with
 * expected text or bytes. Parameters go in through ReadParam or ReadLine and come out through
 * SavedLine; weights go in through ResourceReading, whose bytes come from Records or a Serializer,
 * and come out through SavedResource. The two saving helpers give "<refused>" when a coder rejects
 * the object, which is how wrong types are checked. The tests share no state, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/group_norm_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/scale_layer_param.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

TEST(NormLayerInterpreterTest, InstanceAndGroupNormTokens) {
    // An empty line is valid for both layers: the record is still created and keeps its defaults.
    auto instance = ReadParam<InstanceNormLayerParam>(LAYER_INST_BATCH_NORM, "");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->channels, 0);
    EXPECT_FLOAT_EQ(instance->eps, 1e-5f);
    auto group = ReadParam<GroupNormLayerParam>(LAYER_GROUP_NORM, "");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->group, 0);
    EXPECT_FLOAT_EQ(group->eps, 1e-5f);

    group = ReadParam<GroupNormLayerParam>(LAYER_GROUP_NORM, "8 0.001");
    EXPECT_EQ(group->group, 8);
    EXPECT_EQ(SavedLine(LAYER_GROUP_NORM, group.get()), "8 0.001 ");
    EXPECT_EQ(SavedLine(LAYER_INST_BATCH_NORM, instance.get()), "0 1e-05 ");

    std::ostringstream out;
    // SaveProto is called directly here because SavedLine would reduce the refusal to "<refused>"
    // and hide the message. Each coder is handed the other layer's record, so the check is on the
    // concrete type.
    EXPECT_EQ(Coder(LAYER_GROUP_NORM)->SaveProto(out, instance.get()).message(),
              "invalid group norm layer param to save");
    EXPECT_EQ(SavedLine(LAYER_INST_BATCH_NORM, group.get()), "<refused>");
}

TEST(NormLayerInterpreterTest, InstanceNormWithoutBiasGetsOneFloatZeroPerScale) {
    // 16 bytes of half floats are 8 elements of 2 bytes each. The bias must therefore hold 8
    // floats (32 bytes); sizing it from the byte count of the scale would give only 4.
    const RawBuffer half_scale = Buffer(DATA_TYPE_HALF, 16, {8});
    ResourceReading reading(Records({half_scale, RawBuffer()}));
    ASSERT_EQ(reading.Read(LAYER_INST_BATCH_NORM), KRN_OK);
    auto* r = dynamic_cast<InstanceNormLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBytes(r->scale_handle, half_scale));
    EXPECT_EQ(r->bias_handle.GetDataType(), DATA_TYPE_FLOAT);
    // An ASSERT, because the loop below reads 8 floats straight from the buffer.
    ASSERT_EQ(r->bias_handle.GetDataCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r->bias_handle.data<float>()[i], 0.0f);
    }

    const std::string file = Records({Buffer(DATA_TYPE_FLOAT, 16), Buffer(DATA_TYPE_FLOAT, 16)});
    ResourceReading full(file);
    ASSERT_EQ(full.Read(LAYER_INST_BATCH_NORM), KRN_OK);
    // The parameter record is null: this coder writes its weights from the resource alone.
    EXPECT_EQ(SavedResource(LAYER_INST_BATCH_NORM, nullptr, full.resource.get()), file);
    // This type also has a scale and a bias handle, yet the coder refuses it, so similar fields
    // are not enough.
    BatchNormLayerResource batch_norm;
    EXPECT_EQ(SavedResource(LAYER_INST_BATCH_NORM, nullptr, &batch_norm), "<refused>");

    // Group norm and LRN have no weights: nothing is read or created.
    for (LayerType type : {LAYER_GROUP_NORM, LAYER_LRN}) {
        // The stream holds two readable records on purpose. A position still at 0 then shows that
        // the coder left them alone, not that there was nothing to read.
        ResourceReading none(file);
        ASSERT_EQ(none.Read(type), KRN_OK);
        EXPECT_EQ(none.resource, nullptr);
        EXPECT_EQ(none.in.tellg(), 0);
        // A null resource is not an error for these two types: the result is an empty string, not
        // "<refused>".
        EXPECT_EQ(SavedResource(type, nullptr, nullptr), "");
    }
}

TEST(NormLayerInterpreterTest, LrnAndScaleRequireTheirTokens) {
    // Token order is alpha, beta, bias, size.
    auto lrn = ReadParam<LRNLayerParam>(LAYER_LRN, "0.0001 0.75 1 5");
    ASSERT_NE(lrn, nullptr);
    EXPECT_FLOAT_EQ(lrn->alpha, 0.0001f);
    EXPECT_FLOAT_EQ(lrn->beta, 0.75f);
    EXPECT_FLOAT_EQ(lrn->bias, 1.0f);
    EXPECT_EQ(lrn->size, 5);
    EXPECT_EQ(SavedLine(LAYER_LRN, lrn.get()), "0.0001 0.75 1 5 ");

    auto scale = ReadParam<ScaleLayerParam>(LAYER_SCALE, "1 1 1");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->bias_term, 1);
    EXPECT_EQ(SavedLine(LAYER_SCALE, scale.get()), "1 1 1 ");

    struct Case {
        LayerType type;
        const char* line;
        const char* message;
    };
    // The LRN line is one token short of its four, and the scale line has only the first of its
    // tokens.
    const Case short_lines[] = {
        {LAYER_LRN, "0.1 0.5 1", "LRNLayerInterpreter: invalid layer param"},
        {LAYER_SCALE, "2", "ScaleLayerInterpreter: invalid layer param"},
    };
    for (const Case& c : short_lines) {
        std::shared_ptr<LayerParam> param;
        Status status = ReadLine(c.type, c.line, param);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
        // The record exists even after an error, so a non-null param does not mean that the line
        // was accepted.
        EXPECT_NE(param, nullptr);
    }
    // Fields past the line keep their new values.
    std::shared_ptr<LayerParam> param;
    // The status is not looked at again, since the loop above has checked this same line. The
    // single token sets axis to 2, while num_axes stays 1 and bias_term stays 0.
    ReadLine(LAYER_SCALE, "2", param);
    auto* partial = dynamic_cast<ScaleLayerParam*>(param.get());
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->axis, 2);
    EXPECT_EQ(partial->num_axes, 1);
    EXPECT_EQ(partial->bias_term, 0);
}

TEST(NormLayerInterpreterTest, ScaleBiasFollowsItsFlag) {
    std::ostringstream out;
    Serializer serializer(out);
    // Scale weights are laid out as a string, an int flag and the scales, with a bias record after
    // them only if the flag is set. The flag here is 0.
    serializer.PutString("scale1");
    serializer.PutInt(0);
    const RawBuffer scales = Buffer(DATA_TYPE_FLOAT, 12);
    serializer.PutRaw(scales);
    const std::string without_bias = out.str();

    // A readable bias record follows, which the reader must not take because the flag is 0. The
    // stream position checked below has to stop exactly where that record starts.
    ResourceReading reading(without_bias + Records({Buffer(DATA_TYPE_FLOAT, 12)}));
    ASSERT_EQ(reading.Read(LAYER_SCALE), KRN_OK);
    auto* r = dynamic_cast<BatchNormLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBytes(r->scale_handle, scales));
    EXPECT_EQ(r->bias_handle.GetBytesSize(), 0);
    EXPECT_EQ(static_cast<size_t>(reading.in.tellg()), without_bias.size());

    // The parameter record's bias_term decides what is written.
    ScaleLayerParam param;
    param.name = "scale1";
    // The resource now has a bias, but param.bias_term is still 0, so the saved bytes must equal
    // the record without one. Setting the flag to 1 below makes the same bias appear.
    r->bias_handle = Buffer(DATA_TYPE_FLOAT, 12);
    EXPECT_EQ(SavedResource(LAYER_SCALE, &param, r), without_bias);
    param.bias_term = 1;
    const std::string saved = SavedResource(LAYER_SCALE, &param, r);
    ResourceReading back(saved);
    ASSERT_EQ(back.Read(LAYER_SCALE), KRN_OK);
    EXPECT_TRUE(SameBytes(dynamic_cast<BatchNormLayerResource*>(back.resource.get())->bias_handle, r->bias_handle));

    // Without a parameter record there is no bias_term to go by, so even a good resource is
    // refused.
    EXPECT_EQ(SavedResource(LAYER_SCALE, nullptr, r), "<refused>");
    IntScaleResource other;
    EXPECT_EQ(SavedResource(LAYER_SCALE, &param, &other), "<refused>");
}

TEST(NormLayerInterpreterTest, PReluFlagsAndNamedWeights) {
    // The first token is 2, yet channel_shared becomes 0, so the value is not stored as given.
    // Saving therefore writes "0 1 ", not the line that was read.
    auto prelu = ReadParam<PReluLayerParam>(LAYER_PRELU, "2 1");
    ASSERT_NE(prelu, nullptr);
    EXPECT_EQ(prelu->channel_shared, 0);
    EXPECT_EQ(prelu->reserved_flag, 1);
    EXPECT_EQ(SavedLine(LAYER_PRELU, prelu.get()), "0 1 ");
    EXPECT_EQ(ReadParam<PReluLayerParam>(LAYER_PRELU, "")->channel_shared, 0);

    std::ostringstream out;
    Serializer serializer(out);
    // The string at the head of the record ends up in the resource's name. The save below passes a
    // null parameter record, so the name it writes has to come from the resource.
    serializer.PutString("slope_of_prelu1");
    serializer.PutRaw(Buffer(DATA_TYPE_FLOAT, 64, {16}));
    ResourceReading reading(out.str());
    ASSERT_EQ(reading.Read(LAYER_PRELU), KRN_OK);
    ASSERT_NE(dynamic_cast<PReluLayerResource*>(reading.resource.get()), nullptr);
    EXPECT_EQ(reading.resource->name, "slope_of_prelu1");
    EXPECT_EQ(SavedResource(LAYER_PRELU, nullptr, reading.resource.get()), out.str());

    // Copy returns a base pointer; the cast proves that the copy kept its concrete type, and
    // reserved_flag that its fields came along.
    auto copy = std::dynamic_pointer_cast<PReluLayerParam>(prelu->Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->reserved_flag, 1);
}

TEST(NormLayerInterpreterTest, BlobScaleRecords) {
    // 128 bytes give 32 floats and 32 int32 values. A float record in first place marks the form
    // without zero points, so the reader makes 32 int8 zeros itself, one per scale.
    const RawBuffer scales = Buffer(DATA_TYPE_FLOAT, 32 * 4);
    const RawBuffer bias = Buffer(DATA_TYPE_INT32, 32 * 4);
    ResourceReading reading(Records({scales, bias}));
    ASSERT_EQ(reading.Read(LAYER_BLOB_SCALE), KRN_OK);
    auto* r = dynamic_cast<IntScaleResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBytes(r->scale_handle, scales));
    EXPECT_TRUE(SameBytes(r->bias_handle, bias));
    EXPECT_EQ(r->zero_point_handle.GetDataType(), DATA_TYPE_INT8);
    ASSERT_EQ(r->zero_point_handle.GetBytesSize(), 32);
    EXPECT_EQ(std::string(r->zero_point_handle.data<char>(), 32), std::string(32, '\0'));
    // Saved in the zero-point form.
    EXPECT_EQ(SavedResource(LAYER_BLOB_SCALE, nullptr, r), Records({r->zero_point_handle, scales, bias}));

    // An int8 record in first place marks the three-record form, whose zero points must be kept
    // and not replaced by zeros.
    const RawBuffer zero_points = Buffer(DATA_TYPE_INT8, 32);
    ResourceReading full(Records({zero_points, scales, bias}));
    ASSERT_EQ(full.Read(LAYER_BLOB_SCALE), KRN_OK);
    EXPECT_TRUE(SameBytes(dynamic_cast<IntScaleResource*>(full.resource.get())->zero_point_handle, zero_points));

    // An int32 record in first place fits neither form. The read fails with -1, but the resource
    // has already been created, so callers must go by the status.
    ResourceReading int32_first(Records({bias, scales}));
    EXPECT_EQ(int32_first.Read(LAYER_BLOB_SCALE), -1);
    EXPECT_NE(int32_first.resource, nullptr);

    // A record built with scales only (no zero points) still reads back whole.
    IntScaleResource built;
    built.scale_handle = scales;
    built.bias_handle = bias;
    // A further bias record is put after the saved bytes before reading. The result must still
    // have the original scales and bias, plus 32 bytes of zero points although none were set.
    const std::string saved = SavedResource(LAYER_BLOB_SCALE, nullptr, &built) + Records({bias});
    ResourceReading back(saved);
    ASSERT_EQ(back.Read(LAYER_BLOB_SCALE), KRN_OK);
    auto* read_back = dynamic_cast<IntScaleResource*>(back.resource.get());
    EXPECT_TRUE(SameBytes(read_back->scale_handle, scales));
    EXPECT_TRUE(SameBytes(read_back->bias_handle, bias));
    EXPECT_EQ(read_back->zero_point_handle.GetBytesSize(), 32);

    std::ostringstream out;
    Serializer serializer(out);
    BatchNormLayerResource other;
    EXPECT_EQ(Coder(LAYER_BLOB_SCALE)->SaveResource(serializer, nullptr, &other).message(),
              "invalid blob_scale to save");
    // Blob scale has no parameter record: tokens on its line are accepted, and the pointer stays
    // null.
    std::shared_ptr<LayerParam> none;
    EXPECT_EQ(ReadLine(LAYER_BLOB_SCALE, "1 2", none), KRN_OK);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace krni
