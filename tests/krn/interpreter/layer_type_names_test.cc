/*
 * Checks the tables that translate between layer type names and type numbers, in both directions.
 * Several texts may read as one kind, so going back from a kind needs a rule for which text to
 * pick, and the tests pin that rule on chosen kinds and then over a whole range of numbers. The
 * own format and the ncnn format have separate tables with different spellings. Row counts at the
 * end catch edits that the samples miss.
 */
#include "krn/interpreter/layer_type_names.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace krni {
namespace {

TEST(LayerTypeNamesTest, OwnFormatTexts) {
    struct Case {
        const char* text;
        // Plain numbers and not enum names, so the texts are checked against fixed values and not
        // against whatever the enum holds.
        int type;
    };
    const Case cases[] = {
        {"Convolution", 1},          {"Convolution_nhwc", 1},
        {"QuantizedConvolution", 1}, {"QuantizedConvolution_nhwc", 1},
        {"Convolution3D", 201},      {"Convolution1D", 203},
        {"ReduceSum", 133},          {"Reduce_Sum", 133},
        {"Tile", 148},               {"Repeat", 148},
        {"Upsample", 149},           {"QuantizedUpsample", 149},
        {"Relu6", 125},              {"ReLU6", 125},
        {"Dropout", 11},             {"SliceCaffe", 102},
        {"LayerNorm", 326},          {"CbamFusedPooling", 801},
        {"BlobScale", 600},          {"Tanh", 39},
        // Listed twice (142, then 156): the first row holds.
        {"DequantizeNCHW4TONCHWByChannel", 142},
        // Whole, case-sensitive texts only.
        {"", 0},                     {"convolution", 0},
        {"Convolution ", 0},         {"TanH", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalConvertLayerType(c.text), c.type) << '"' << c.text << '"';
    }
}

// The spelling depends on the format: "TanH" is known here and "Tanh" is not, the reverse of the
// own format, and "ReLU6" is known only there.
TEST(LayerTypeNamesTest, NcnnNames) {
    EXPECT_EQ(ConvertNCNNLayerType("TanH"), LAYER_TANH);
    EXPECT_EQ(ConvertNCNNLayerType("AbsVal"), LAYER_ABS);
    EXPECT_EQ(ConvertNCNNLayerType("Interp"), LAYER_UPSAMPLE);
    EXPECT_EQ(ConvertNCNNLayerType("Crop"), LAYER_STRIDED_SLICE);
    EXPECT_EQ(ConvertNCNNLayerType("ConvolutionDepthWise"), LAYER_CONVOLUTION);
    EXPECT_EQ(ConvertNCNNLayerType("MemoryData"), LAYER_CONST);
    EXPECT_EQ(ConvertNCNNLayerType("ReLU6"), LAYER_NOT_SUPPORT);
    EXPECT_EQ(ConvertNCNNLayerType("Tanh"), LAYER_NOT_SUPPORT);
}

// The writers' text of a kind: the first listed text that reads back as it
// without the quantized mark, whatever other format the kind came from.
TEST(LayerTypeNamesTest, WritersTextOfAKind) {
    EXPECT_EQ(OwnFormatTypeText(LAYER_CONVOLUTION), "Convolution");
    EXPECT_EQ(OwnFormatTypeText(LAYER_BATCH_NORM), "BatchNormalization") << "\"BatchNorm\" reads as another kind";
    EXPECT_EQ(OwnFormatTypeText(LAYER_UPSAMPLE), "Upsample");
    EXPECT_EQ(OwnFormatTypeText(LAYER_PRELU), "PReLU");
    EXPECT_EQ(OwnFormatTypeText(LAYER_PAD), "Pad");
    EXPECT_EQ(OwnFormatTypeText(static_cast<LayerType>(142)), "DequantizeNCHW4TONCHWByChannel");
    EXPECT_EQ(OwnFormatTypeText(static_cast<LayerType>(156)), "") << "its only text reads as 142";
    EXPECT_EQ(OwnFormatTypeText(static_cast<LayerType>(124)), "") << "quantized texts only";
    EXPECT_EQ(OwnFormatTypeText(LAYER_NOT_SUPPORT), "");
    // Listed after "QuantizedBiasAdd" and "QuantizedSum".
    EXPECT_EQ(OwnFormatTypeText(LAYER_BIAS_ADD), "BiasAdd");
}

// The text of every kind reads back as the kind and is a plain one wherever
// the kind has one; a kind no text reads back as is named by its number.
TEST(LayerTypeNamesTest, EveryKindIsNamedByATextThatReadsBackAsIt) {
    // Groups the rows by number, which gives the expected answers independently of the lookup
    // functions.
    std::map<int, std::vector<std::string>> texts_of;
    for (const auto& row : GetLayerTypeNameTable()) {
        texts_of[row.second].push_back(row.first);
    }
    // The range takes in unused numbers as well, which must give "type N" and no own-format text.
    for (int type = 0; type <= 1000; ++type) {
        const std::string text = LayerTypeText(static_cast<LayerType>(type));
        auto texts = texts_of.find(type);
        if (texts == texts_of.end()) {
            EXPECT_EQ(text, "type " + std::to_string(type));
            EXPECT_EQ(OwnFormatTypeText(static_cast<LayerType>(type)), "") << type;
            continue;
        }
        EXPECT_EQ(GlobalConvertLayerType(text), type) << text;
        // rfind with position 0 can match only at the start, so this is a prefix test. A kind has
        // a plain text when at least one of its texts lacks the prefix.
        const bool has_plain = std::any_of(texts->second.begin(), texts->second.end(),
                                           [](const std::string& t) { return t.rfind("Quantized", 0) != 0; });
        EXPECT_EQ(text.rfind("Quantized", 0) != 0, has_plain) << type << " " << text;
        // The two functions differ only for kinds with quantized texts alone: 124 is
        // "QuantizedMul" in LayerTypeText and empty here.
        EXPECT_EQ(OwnFormatTypeText(static_cast<LayerType>(type)), has_plain ? text : "") << type;
    }
    EXPECT_EQ(LayerTypeText(LAYER_BIAS_ADD), "BiasAdd");
    EXPECT_EQ(LayerTypeText(static_cast<LayerType>(124)), "QuantizedMul") << "quantized texts only";
    EXPECT_EQ(LayerTypeText(static_cast<LayerType>(156)), "type 156") << "its only text reads as 142";
}

// Guards against a mistyped or dropped row.
TEST(LayerTypeNamesTest, TableSizes) {
    const auto& own = GetLayerTypeNameTable();
    std::set<int> own_types;
    for (const auto& row : own) {
        own_types.insert(row.second);
    }
    // 221 texts for 189 kinds, so 32 rows are further spellings. Adding a row changes the first
    // number, and the second only if its kind is new.
    EXPECT_EQ(own.size(), 221u);
    EXPECT_EQ(own_types.size(), 189u);
    // The text of 156 is already taken by 142, so no row may lead to it. 0 is the answer for an
    // unknown text and must not appear as a row's kind.
    EXPECT_EQ(own_types.count(156), 0u);
    EXPECT_EQ(own_types.count(0), 0u);

    EXPECT_EQ(GetNCNNLayerTypeNameTable().size(), 38u);
}

}  // namespace
}  // namespace krni
