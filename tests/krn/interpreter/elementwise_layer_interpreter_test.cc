/*
 * Checks the coders of the elementwise layers, which fall into three groups. Binary layers read
 * one optional token and one raw weight record, BitShift and SignedMul read tokens but no weights,
 * and the unary layers read neither. Each group is run through the shared helpers in both
 * directions, and stream positions or following records show how much was consumed. Refused saves
 * must leave the output empty, since a partly written stream would put every later record out of
 * step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/bit_shift_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

// Both loops below run over this list. Adding a type here puts it under the same checks for its
// token line and its weights.
const LayerType kBinaryTypes[] = {LAYER_ADD,  LAYER_MUL,     LAYER_DIV, LAYER_MAXIMUM, LAYER_SQUARED_DIFFERENCE,
                                  LAYER_LESS, LAYER_GREATER, LAYER_AND};

TEST(ElementwiseLayerInterpreterTest, BinaryCodersReadOneOptionalToken) {
    for (LayerType type : kBinaryTypes) {
        // The trace adds the type to a failure message; otherwise a failure in the loop would not
        // tell which type caused it.
        SCOPED_TRACE(type);
        auto p = ReadParam<MultidirBroadcastLayerParam>(type, "");
        ASSERT_NE(p, nullptr);
        // Without a token the weight counts as the second operand, index 1, and that default is
        // written out on saving. The two broadcast types stay at -1 and are not part of the line.
        EXPECT_EQ(p->weight_input_index, 1);
        EXPECT_EQ(p->input0_broadcast_type, -1);
        EXPECT_EQ(p->input1_broadcast_type, -1);
        EXPECT_EQ(SavedLine(type, p.get()), "1 ");

        // The constant is the first operand; later tokens are ignored.
        p = ReadParam<MultidirBroadcastLayerParam>(type, "0 7");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->weight_input_index, 0);
        EXPECT_EQ(SavedLine(type, p.get()), "0 ");

        // This is a valid record, but of another class, so the binary coders must not accept it.
        BitShiftLayerParam other;
        EXPECT_EQ(SavedLine(type, &other), "<refused>");
    }
}

TEST(ElementwiseLayerInterpreterTest, BinaryResourceIsOneRawRecordWithoutName) {
    // Twelve bytes are three floats, which matches the dims 1x3x1x1.
    const RawBuffer with_dims = Buffer(DATA_TYPE_FLOAT, 12, {1, 3, 1, 1});
    const RawBuffer second = Buffer(DATA_TYPE_HALF, 4);
    for (LayerType type : kBinaryTypes) {
        SCOPED_TRACE(type);
        ResourceReading reading(Records({with_dims, second}));
        ASSERT_EQ(reading.Read(type), KRN_OK);
        auto* r = dynamic_cast<EltwiseLayerResource*>(reading.resource.get());
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(SameBytes(r->constant, with_dims));
        // The dims stay inside the raw buffer. The separate constant_shape is not filled from
        // them, so after reading it is empty even though the record has four dims.
        EXPECT_TRUE(r->constant_shape.empty());
        EXPECT_TRUE(r->name.empty());
        // Exactly one record consumed: the next one is still there.
        RawBuffer next;
        reading.deserializer.GetRaw(next);
        EXPECT_TRUE(SameBytes(next, second));

        // A null param is accepted when saving weights. The resulting bytes equal the first input
        // record, so nothing is added around it.
        EXPECT_EQ(SavedResource(type, nullptr, r), Records({with_dims}));
    }
}

TEST(ElementwiseLayerInterpreterTest, BinarySaveRefusesOtherRecordsAndWritesNothing) {
    EltwiseLayerResource resource;
    LayerResource other;
    ::testing::internal::CaptureStderr();
    std::ostringstream out;
    Serializer serializer(out);
    Status status = Coder(LAYER_MUL)->SaveResource(serializer, nullptr, &other);
    // A refusal is logged as well as returned. Fetching the text also ends the capture, which has
    // to happen before the next one starts, because GoogleTest allows one stderr capture at a
    // time.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("invalid layer res to save"), std::string::npos);
    EXPECT_EQ(status, KRNERR_NULL_PARAM);
    EXPECT_EQ(status.message(), "invalid layer res to save");
    EXPECT_TRUE(out.str().empty());

    ::testing::internal::CaptureStderr();
    std::ostringstream line;
    status = Coder(LAYER_ADD)->SaveProto(line, nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_NULL_PARAM);
    EXPECT_EQ(status.message(), "invalid layer param to save");
    EXPECT_TRUE(line.str().empty());
}

TEST(ElementwiseLayerInterpreterTest, BitShiftAndSignedMul) {
    // The direction comes first, then the number of bits.
    auto shift = ReadParam<BitShiftLayerParam>(LAYER_BITSHIFT, "1 3");
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->direction, 1);
    EXPECT_EQ(shift->bits, 3);
    EXPECT_EQ(SavedLine(LAYER_BITSHIFT, shift.get()), "1 3 ");
    shift = ReadParam<BitShiftLayerParam>(LAYER_BITSHIFT, "");
    ASSERT_NE(shift, nullptr);
    // BitShift takes an empty line as direction 0 and 0 bits.
    EXPECT_EQ(SavedLine(LAYER_BITSHIFT, shift.get()), "0 0 ");

    auto mul = ReadParam<SignedMulLayerParam>(LAYER_SIGNED_MUL, "0.5 1 2");
    ASSERT_NE(mul, nullptr);
    EXPECT_FLOAT_EQ(mul->alpha, 0.5f);
    EXPECT_FLOAT_EQ(mul->beta, 1.0f);
    EXPECT_FLOAT_EQ(mul->gamma, 2.0f);
    EXPECT_EQ(SavedLine(LAYER_SIGNED_MUL, mul.get()), "0.5 1 2 ");

    // A short line is refused; the record keeps what it read and the defaults.
    std::shared_ptr<LayerParam> param;
    ::testing::internal::CaptureStderr();
    // SignedMul needs all three tokens, unlike BitShift above. The record is still handed back
    // after the failure, with alpha 3 from the line, so the status alone tells that the line was
    // short.
    Status status = ReadLine(LAYER_SIGNED_MUL, "3", param);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "SignedMulLayerInterpreter: invalid layer param");
    auto* short_mul = dynamic_cast<SignedMulLayerParam*>(param.get());
    ASSERT_NE(short_mul, nullptr);
    EXPECT_FLOAT_EQ(short_mul->alpha, 3.0f);
    EXPECT_FLOAT_EQ(short_mul->beta, 1.0f);
    EXPECT_FLOAT_EQ(short_mul->gamma, 2.0f);

    // Neither has weights: the stream is left alone.
    for (LayerType type : {LAYER_BITSHIFT, LAYER_SIGNED_MUL}) {
        ResourceReading reading(Records({Buffer(DATA_TYPE_FLOAT, 4)}));
        ASSERT_EQ(reading.Read(type), KRN_OK);
        EXPECT_EQ(reading.resource, nullptr);
        // Position 0 means that not a single byte was taken. A layer without weights that read
        // anything here would steal bytes from the layer after it.
        EXPECT_EQ(reading.in.tellg(), 0);
    }
}

TEST(ElementwiseLayerInterpreterTest, UnaryTypesShareOneCoderThatReadsNothing) {
    const char* names[] = {"Cos",
                           "Acos",
                           "Sin",
                           "Asin",
                           "Tan",
                           "Atan",
                           "Log",
                           "Reciprocal",
                           "Floor",
                           "Ceil",
                           "Softsign",
                           "Sigmoid",
                           "QuantizedSigmoid",
                           "Rsqrt",
                           "Erf",
                           "Softplus",
                           "Neg",
                           "Not"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Going through the name checks two things together: that the name is known and that a
        // coder answers for the resulting type.
        const LayerType type = GlobalConvertLayerType(name);
        // An unknown name would give LAYER_NOT_SUPPORT, and the test stops there because the
        // checks below need a real type.
        ASSERT_NE(type, LAYER_NOT_SUPPORT);
        std::shared_ptr<LayerParam> param;
        EXPECT_EQ(ReadLine(type, "1 2", param), KRN_OK);
        EXPECT_EQ(param, nullptr);
        // With no param record to save, null is the normal input here and gives an empty line. The
        // binary coders refuse null.
        EXPECT_EQ(SavedLine(type, nullptr), "");

        ResourceReading reading(Records({Buffer(DATA_TYPE_FLOAT, 4)}));
        ASSERT_EQ(reading.Read(type), KRN_OK);
        EXPECT_EQ(reading.resource, nullptr);
        EXPECT_EQ(reading.in.tellg(), 0);
    }
    // This name has no type of its own: it maps to LAYER_SIGMOID, so both names end up at the same
    // coder.
    EXPECT_EQ(GlobalConvertLayerType("QuantizedSigmoid"), LAYER_SIGMOID);
}

}  // namespace
}  // namespace krni
