/*
 * Checks the coders that turn layer parameters and weights into their stored forms and back. A
 * parameter line is parsed into a typed record and printed again. A weight stream is parsed from
 * bytes into a resource and written again, with results compared as exact text or bytes, since a
 * single extra token or record would shift whatever follows it. The helpers from
 * layer_coder_test_helper.h look up the coder by layer type, and the tests expect the text
 * "<refused>" from them when a save fails. Reading and writing share their field order, so a
 * change to one side of a coder has to be matched on the other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/einsum_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

// Three tokens fill group, input_channel and output_channel, and each later field falls back to
// the value the coder uses for an absent token. Existing lines that stop early depend on these
// fallbacks.
TEST(ConvLayerInterpreterTest, ShortLinesTakeTheAbsentValues) {
    auto conv = ReadParam<ConvLayerParam>(LAYER_CONVOLUTION, "1 3 16");
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->group, 1);
    EXPECT_EQ(conv->input_channel, 3);
    EXPECT_EQ(conv->output_channel, 16);
    // The lists still get their full size when tokens are missing: two entries for kernels and
    // strides, four for pads, so code indexing them by axis finds an entry.
    EXPECT_EQ(conv->kernels, (std::vector<int>{0, 0}));
    EXPECT_EQ(conv->strides, (std::vector<int>{0, 0}));
    EXPECT_EQ(conv->pads, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(conv->has_bias, 0);
    EXPECT_EQ(conv->pad_type, 0);
    // Dilation falls back to 1, not to 0 as kernels and strides do.
    EXPECT_EQ(conv->dilations, (std::vector<int>{1, 1}));
    EXPECT_EQ(conv->activation_type, 0);

    // Absent values, not the record's new values (group 1, pad_type -1).
    auto empty = ReadParam<ConvLayerParam>(LAYER_CONVOLUTION, "");
    // Even an empty line gives a record, because no convolution token is required. The inner
    // product coder differs: it needs four tokens.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->group, 0);
    EXPECT_EQ(empty->pad_type, 0);
    EXPECT_EQ(ConvLayerParam().pad_type, -1);
    EXPECT_EQ(ConvLayerParam().group, 1);
}

// The line names the outer axis first, while the record holds the innermost axis first. In the
// first case "3 5" is kernel height 3 and width 5, stored as {5, 3}. Pads "1 2" become {2, 2, 1,
// 1}: a begin and end pair for width, then one for height.
TEST(ConvLayerInterpreterTest, AxesAreStoredInnermostFirstAndWrittenBack) {
    struct Case {
        LayerType type;
        const char* line;
        std::vector<int> kernels, strides, pads, dilations;
    };
    // The lines end in a blank because the writer puts one after each token, and the loop compares
    // the saved text exactly.
    const Case cases[] = {
        // group ic oc | kh kw | sh sw | ph pw | bias pad_type | dh dw | activation
        {LAYER_CONVOLUTION, "2 8 16 3 5 1 2 1 2 1 -1 1 2 1 ", {5, 3}, {2, 1}, {2, 2, 1, 1}, {2, 1}},
        {LAYER_DECONVOLUTION, "1 8 4 4 4 2 2 1 1 0 3 1 1 0 ", {4, 4}, {2, 2}, {1, 1, 1, 1}, {1, 1}},
        // 1-D pads: end first, then begin.
        {LAYER_CONVOLUTION_1D, "1 3 16 3 1 2 1 1 -1 2 0 ", {3}, {1}, {1, 2}, {2}},
        // 3-D: depth, height, width.
        {LAYER_CONVOLUTION_3D,
         "1 3 16 1 3 5 1 1 2 1 2 3 0 -1 1 1 1 0 ",
         {5, 3, 1},
         {2, 1, 1},
         {3, 3, 2, 2, 1, 1},
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto param = ReadParam<ConvLayerParam>(c.type, c.line);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->kernels, c.kernels);
        EXPECT_EQ(param->strides, c.strides);
        EXPECT_EQ(param->pads, c.pads);
        EXPECT_EQ(param->dilations, c.dilations);
        // Saving the record just read checks the reversal in both directions. If only one side
        // swapped the axes, "3 5" would come back as "5 3".
        EXPECT_EQ(SavedLine(c.type, param.get()), c.line);
    }
}

// The line normally has one pad value per axis, which stands for both ends. These cases cover what
// happens when that is not enough, and which records cannot be written at all.
TEST(ConvLayerInterpreterTest, SaveRefusesWhatTheLineCannotCarry) {
    ConvLayerParam conv;
    conv.kernels = {3, 3};
    conv.strides = {1, 1};
    conv.dilations = {1, 1};
    conv.pads = {0, 1, 0, 1};  // explicit, uneven: the end pads follow
    const std::string uneven = SavedLine(LAYER_CONVOLUTION, &conv);
    // The ordinary fields end with activation 0, and the last "1 1" are the end pads. The "0 0"
    // after the strides are the begin pads, so both halves of {0, 1, 0, 1} are on the line.
    EXPECT_EQ(uneven, "1 0 0 3 3 1 1 0 0 0 -1 1 1 0 1 1 ");
    auto read = ReadParam<ConvLayerParam>(LAYER_CONVOLUTION, uneven);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->pads, conv.pads);

    // Computed pads are recomputed by the layer: the begin pads suffice.
    conv.pad_type = 0;
    // The pads are still uneven here, yet the two extra tokens are gone, because only pad_type
    // decides this difference from the previous save.
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION, &conv), "1 0 0 3 3 1 1 0 0 0 0 1 1 0 ");

    ConvLayerParam conv3d;
    conv3d.kernels = conv3d.strides = conv3d.dilations = {1, 1, 1};
    // Width and height have no padding, while depth has 1 at its beginning and 2 at its end. Three
    // different values in use show which axis and which end each token belongs to.
    conv3d.pads = {0, 0, 0, 0, 1, 2};
    const std::string uneven3d = SavedLine(LAYER_CONVOLUTION_3D, &conv3d);
    // Both pad groups run depth, height, width: "1 0 0" after the strides holds the begin pads,
    // and the closing "2 0 0" holds the end pads.
    EXPECT_EQ(uneven3d, "1 0 0 1 1 1 1 1 1 1 0 0 0 -1 1 1 1 0 2 0 0 ");
    read = ReadParam<ConvLayerParam>(LAYER_CONVOLUTION_3D, uneven3d);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->pads, conv3d.pads);
    conv3d.pads = {0, 0, 0, 0, 2, 2};
    // With 2 at both ends of the depth axis the pads are even again, so the single begin value 2
    // carries them and no end pads are appended.
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION_3D, &conv3d), "1 0 0 1 1 1 1 1 1 2 0 0 0 -1 1 1 1 0 ");

    // Lists with fewer entries than the coder has axes.
    conv.kernels = {3};
    // One kernel entry cannot supply height and width. Strides and dilations still have two
    // entries, so the short kernel list alone is enough for a refusal.
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION, &conv), "<refused>");
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION_3D, &conv), "<refused>");
    ConvLayerParam empty;
    // The 1-D coder needs at least one entry per list, which a newly made record does not have.
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION_1D, &empty), "<refused>");
    InnerProductLayerParam other;
    // The coder checks the class of the record as well as its content. A record of another layer
    // type is refused like a null one.
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION, &other), "<refused>");
    EXPECT_EQ(SavedLine(LAYER_CONVOLUTION, nullptr), "<refused>");
}

// Weights of one convolution layer as a file holds them.
std::string ConvRecords(int has_bias, const std::vector<RawBuffer>& records) {
    // The layout is the layer name, the has_bias integer, then the raw records in the order given.
    // The name is fixed, so a parameter record whose saved output is compared with this must also
    // be named "conv1".
    std::ostringstream out;
    Serializer serializer(out);
    serializer.PutString("conv1");
    serializer.PutInt(has_bias);
    for (const RawBuffer& record : records) {
        serializer.PutRaw(record);
    }
    return out.str();
}

TEST(ConvLayerInterpreterTest, FloatWeightsRoundTrip) {
    // The size is 16 outputs * 3 inputs * 9 kernel cells * 4 bytes per float = 1728 bytes, which
    // agrees with the dims {16, 3, 3, 3}.
    const RawBuffer filter = Buffer(DATA_TYPE_FLOAT, 16 * 3 * 9 * 4, {16, 3, 3, 3});
    const RawBuffer bias = Buffer(DATA_TYPE_FLOAT, 16 * 4, {16});
    const std::string file = ConvRecords(1, {filter, bias});
    ResourceReading reading(file);
    ASSERT_EQ(reading.Read(LAYER_CONVOLUTION), KRN_OK);
    auto* r = dynamic_cast<ConvLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->filter_format, 0);
    EXPECT_TRUE(SameBytes(r->filter_handle, filter));
    EXPECT_TRUE(SameBytes(r->bias_handle, bias));
    // A float filter brings no quantisation records, so the scales stay empty and reading ends
    // after the bias.
    EXPECT_EQ(r->scale_handle.GetBytesSize(), 0);

    ConvLayerParam param;
    param.name = "conv1";
    param.has_bias = 1;
    EXPECT_EQ(SavedResource(LAYER_CONVOLUTION, &param, r), file);
    // has_bias of the parameter record decides.
    param.has_bias = 0;
    // The resource still holds its bias, but with the flag at 0 both the stored integer becomes 0
    // and the bias record is left out. Writing one without the other would make a reader misplace
    // the records behind it.
    EXPECT_EQ(SavedResource(LAYER_CONVOLUTION, &param, r), ConvRecords(0, {filter}));

    // The same bytes serve the 3-D coder, since the records are laid out alike. What differs is
    // the filter_format it sets: 2 instead of 0.
    ResourceReading conv3d(file);
    ASSERT_EQ(conv3d.Read(LAYER_CONVOLUTION_3D), KRN_OK);
    EXPECT_EQ(dynamic_cast<ConvLayerResource*>(conv3d.resource.get())->filter_format, 2);

    std::ostringstream out;
    Serializer serializer(out);
    ConvLayerResource resource;
    // Each call leaves out just one argument, so each message can be tied to its own check.
    EXPECT_EQ(Coder(LAYER_CONVOLUTION)->SaveResource(serializer, nullptr, &resource).message(), "invalid layer param");
    EXPECT_EQ(Coder(LAYER_CONVOLUTION)->SaveResource(serializer, &param, nullptr).message(),
              "invalid layer res to save");
}

TEST(ConvLayerInterpreterTest, Int8FiltersCarryTheirQuantisation) {
    const RawBuffer filter = Buffer(DATA_TYPE_INT8, 64 * 9);
    const RawBuffer scales = Buffer(DATA_TYPE_FLOAT, 64 * 4);
    // Here the scales follow the filter directly, with no zero points between them. The reader
    // tells the two forms apart by the type of the record after the filter: float means scales,
    // int8 means zero points with the scales behind them.
    ResourceReading reading(ConvRecords(0, {filter, scales}));
    ASSERT_EQ(reading.Read(LAYER_CONVOLUTION), KRN_OK);
    auto* r = dynamic_cast<ConvLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBytes(r->scale_handle, scales));
    EXPECT_EQ(r->zero_point_handle.GetDataType(), DATA_TYPE_INT8);
    // The missing zero points are filled in as one zero byte per scale: 64 * 4 bytes of floats
    // make 64 scales, hence 64 bytes.
    ASSERT_EQ(r->zero_point_handle.GetBytesSize(), 64);
    EXPECT_EQ(std::string(r->zero_point_handle.data<char>(), 64), std::string(64, '\0'));

    // Written in the zero-point form, which reads back to the same record.
    ConvLayerParam param;
    param.name = "conv1";
    param.quantized = true;
    EXPECT_EQ(SavedResource(LAYER_CONVOLUTION, &param, r), ConvRecords(0, {filter, r->zero_point_handle, scales}));

    // A half record where the quantisation should be fails, reading no further.
    std::string file = ConvRecords(0, {filter, Buffer(DATA_TYPE_HALF, 8), scales});
    ResourceReading half(file);
    Status status = half.Read(LAYER_CONVOLUTION);
    // A half record is neither zero points nor scales. The failure is a bare -1 without a message,
    // and the partly read resource has already been handed out.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(status.message(), "");
    EXPECT_NE(half.resource, nullptr);
    // The read position is just behind the half record, so the scales that follow were not
    // touched.
    EXPECT_EQ(static_cast<size_t>(half.in.tellg()), ConvRecords(0, {filter, Buffer(DATA_TYPE_HALF, 8)}).size());

    // 1-D and 3-D coders never read quantisation records.
    ResourceReading conv1d(ConvRecords(0, {filter, scales}));
    ASSERT_EQ(conv1d.Read(LAYER_CONVOLUTION_1D), KRN_OK);
    EXPECT_EQ(dynamic_cast<ConvLayerResource*>(conv1d.resource.get())->scale_handle.GetBytesSize(), 0);
}

TEST(ConvLayerInterpreterTest, QuantisationIsWrittenByTheFilterTypeNotTheFlag) {
    // Two layers back to back: a float filter flagged quantized, then an int8
    // filter without the flag. Both must read back in place.
    ConvLayerParam flagged;
    flagged.name = "a";
    flagged.quantized = true;
    ConvLayerResource float_weights;
    float_weights.filter_handle = Buffer(DATA_TYPE_FLOAT, 8);
    ConvLayerParam unflagged;
    unflagged.name = "b";
    ConvLayerResource int8_weights;
    int8_weights.filter_handle = Buffer(DATA_TYPE_INT8, 8);
    int8_weights.scale_handle = Buffer(DATA_TYPE_FLOAT, 8);  // zero points missing: written as zeros

    const std::string file = SavedResource(LAYER_CONVOLUTION, &flagged, &float_weights) +
                             SavedResource(LAYER_CONVOLUTION, &unflagged, &int8_weights);
    ResourceReading reading(file);
    // The reader sees only the filter type. Had the quantized flag made the writer add records
    // after this float filter, they would be taken for the start of the second layer.
    ASSERT_EQ(reading.Read(LAYER_CONVOLUTION), KRN_OK);
    EXPECT_TRUE(SameBytes(dynamic_cast<ConvLayerResource*>(reading.resource.get())->filter_handle,
                          float_weights.filter_handle));
    // The same stream is read on from where the first layer ended. The result replaces
    // reading.resource, so the first layer has to be checked before this call.
    ASSERT_EQ(reading.Read(LAYER_CONVOLUTION), KRN_OK);
    auto* second = dynamic_cast<ConvLayerResource*>(reading.resource.get());
    EXPECT_TRUE(SameBytes(second->filter_handle, int8_weights.filter_handle));
    EXPECT_TRUE(SameBytes(second->scale_handle, int8_weights.scale_handle));
    // The 8 bytes of scales are two floats, so two zero bytes were written as zero points.
    EXPECT_EQ(second->zero_point_handle.GetBytesSize(), 2);
    EXPECT_EQ(static_cast<size_t>(reading.in.tellg()), file.size());

    // An empty int8 filter reads back differently depending on the format.
    ConvLayerResource empty_int8;
    empty_int8.filter_handle = Buffer(DATA_TYPE_INT8, 0);
    EXPECT_EQ(SavedResource(LAYER_CONVOLUTION, &unflagged, &empty_int8), "<refused>");
}

// Unlike convolution, this line has no optional tokens: output count, bias flag, reserved flag and
// axis must all be there.
TEST(InnerProductLayerInterpreterTest, FourRequiredTokens) {
    auto param = ReadParam<InnerProductLayerParam>(LAYER_INNER_PRODUCT, "10 1 0 1");
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->num_output, 10);
    EXPECT_EQ(param->has_bias, 1);
    EXPECT_EQ(param->reserved_flag, 0);
    EXPECT_EQ(param->axis, 1);
    EXPECT_EQ(SavedLine(LAYER_INNER_PRODUCT, param.get()), "10 1 0 1 ");

    std::shared_ptr<LayerParam> shorter;
    // ReadLine is used here because both the status and the record matter. The line fails, yet the
    // record comes out holding the two tokens that were read, with axis at 0.
    Status status = ReadLine(LAYER_INNER_PRODUCT, "7 1", shorter);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "InnerProductLayerInterpreter: invalid layer param");
    auto* p = dynamic_cast<InnerProductLayerParam*>(shorter.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->num_output, 7);
    EXPECT_EQ(p->has_bias, 1);
    EXPECT_EQ(p->axis, 0);
}

// The stream holds weight, bias, zero points and scales with no flag in front of them. A reader
// therefore has to expect the bias record whatever the parameter record says.
TEST(InnerProductLayerInterpreterTest, BiasRecordIsAlwaysThere) {
    std::ostringstream out;
    Serializer serializer(out);
    serializer.PutString("fc");
    const RawBuffer weight = Buffer(DATA_TYPE_INT8, 40, {4, 10});
    const RawBuffer bias = Buffer(DATA_TYPE_FLOAT, 16);
    const RawBuffer zeros = Buffer(DATA_TYPE_INT8, 4);
    const RawBuffer scales = Buffer(DATA_TYPE_FLOAT, 16);
    serializer.PutRaw(weight);
    serializer.PutRaw(bias);
    serializer.PutRaw(zeros);
    serializer.PutRaw(scales);
    // A marker behind the last record. Reading it back afterwards shows that the coder consumed
    // exactly its own records and nothing more.
    serializer.PutInt(0x5EED);

    ResourceReading reading(out.str());
    ASSERT_EQ(reading.Read(LAYER_INNER_PRODUCT), KRN_OK);
    auto* r = dynamic_cast<InnerProductLayerResource*>(reading.resource.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(SameBytes(r->bias_handle, bias));
    EXPECT_TRUE(SameBytes(r->zero_point_handle, zeros));
    EXPECT_TRUE(SameBytes(r->scale_handle, scales));
    EXPECT_EQ(reading.deserializer.GetInt(), 0x5EED);

    // has_bias 0 and no `quantized` flag: the stream keeps the same shape.
    InnerProductLayerParam param;
    param.name = "fc";
    const std::string written = SavedResource(LAYER_INNER_PRODUCT, &param, r);
    // The last 4 bytes are the marker integer, which does not belong to the layer, so they are cut
    // off before comparing.
    EXPECT_EQ(written, out.str().substr(0, out.str().size() - 4));

    ConvLayerResource other;
    EXPECT_EQ(SavedResource(LAYER_INNER_PRODUCT, &param, &other), "<refused>");
}

TEST(MatrixLayerInterpreterTest, MatMulBiasAddEinsumAndLstm) {
    auto matmul = ReadParam<MatMulLayerParam>(LAYER_MATMUL, "");
    ASSERT_NE(matmul, nullptr);
    // An absent token gives -1, which is also written out explicitly, so an empty line comes back
    // as "-1 ".
    EXPECT_EQ(matmul->weight_position, -1);
    EXPECT_EQ(ReadParam<MatMulLayerParam>(LAYER_MATMUL, "1")->weight_position, 1);
    EXPECT_EQ(SavedLine(LAYER_MATMUL, matmul.get()), "-1 ");
    EXPECT_EQ(SavedLine(LAYER_MATMUL, nullptr), "<refused>");

    std::shared_ptr<LayerParam> none;
    // Bias add has no parameters: the line succeeds, its token is ignored and no record is made.
    // Callers must accept a null record together with KRN_OK.
    EXPECT_EQ(ReadLine(LAYER_BIAS_ADD, "5", none), KRN_OK);
    EXPECT_EQ(none, nullptr);

    auto einsum = ReadParam<EinsumLayerParam>(LAYER_EINSUM, "ij,jk->ik");
    ASSERT_NE(einsum, nullptr);
    EXPECT_EQ(einsum->equation, "ij,jk->ik");
    EXPECT_EQ(SavedLine(LAYER_EINSUM, einsum.get()), "ij,jk->ik ");
    EXPECT_EQ(ReadParam<EinsumLayerParam>(LAYER_EINSUM, "")->equation, "");
    // Blanks separate the tokens of a line, so an equation containing one could not be read back
    // whole and is refused.
    einsum->equation = "ij, jk";
    EXPECT_EQ(SavedLine(LAYER_EINSUM, einsum.get()), "<refused>");

    auto lstm = ReadParam<LSTMONNXLayerParam>(LAYER_LSTMONNX, "0.5 64 2");
    ASSERT_NE(lstm, nullptr);
    EXPECT_FLOAT_EQ(lstm->clip_threshold, 0.5f);
    EXPECT_EQ(lstm->hidden_size, 64);
    EXPECT_EQ(lstm->direction, 2);
    EXPECT_EQ(SavedLine(LAYER_LSTMONNX, lstm.get()), "0.5 64 2 ");

    // One bare record each: read, then written back byte for byte.
    std::ostringstream out;
    Serializer serializer(out);
    serializer.PutRaw(Buffer(DATA_TYPE_HALF, 12, {2, 3}));
    for (LayerType type : {LAYER_MATMUL, LAYER_BIAS_ADD}) {
        ResourceReading reading(out.str());
        ASSERT_EQ(reading.Read(type), KRN_OK);
        ASSERT_NE(reading.resource, nullptr);
        // These two coders write without a parameter record, whereas the convolution coder refuses
        // a null one.
        EXPECT_EQ(SavedResource(type, nullptr, reading.resource.get()), out.str());
        InnerProductLayerResource other;
        EXPECT_EQ(SavedResource(type, nullptr, &other), "<refused>");
    }
    // These layers have no weights. Reading succeeds with a null resource and leaves the stream at
    // position 0, so the next layer's bytes are not eaten.
    for (LayerType type : {LAYER_EINSUM, LAYER_LSTMONNX}) {
        ResourceReading reading(out.str());
        ASSERT_EQ(reading.Read(type), KRN_OK);
        EXPECT_EQ(reading.resource, nullptr);
        EXPECT_EQ(reading.in.tellg(), 0);
    }
}

// Copy returns a base class pointer. The cast back shows that the whole derived record was copied,
// not just its base part.
TEST(MatrixLayerInterpreterTest, CopyKeepsClassAndFields) {
    ConvLayerParam conv;
    conv.name = "conv";
    conv.fusion_type = 2;
    conv.pads = {1, 2, 3, 4};
    conv.extra_config.insert("flag");
    std::shared_ptr<LayerParam> copy = conv.Copy();
    auto* typed = dynamic_cast<ConvLayerParam*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->fusion_type, 2);
    EXPECT_EQ(typed->pads, conv.pads);
    EXPECT_EQ(typed->extra_config.count("flag"), 1u);

    MatMulLayerParam matmul;
    matmul.matrix_b_dims = {3, 4};
    auto matmul_copy = std::dynamic_pointer_cast<MatMulLayerParam>(matmul.Copy());
    ASSERT_NE(matmul_copy, nullptr);
    EXPECT_EQ(matmul_copy->matrix_b_dims, matmul.matrix_b_dims);
}

}  // namespace
}  // namespace krni
