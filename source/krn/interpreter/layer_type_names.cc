/*
 * Translates between layer types and the texts that name them, with one table for the own format
 * and a separate one for ncnn. Each table is built from a literal list of rows on its first use
 * and is only read after that. Lookups by text go through Find, which answers LAYER_NOT_SUPPORT
 * for an unknown text. The reverse direction, from type to text, exists for the own format alone
 * and uses a second map that BuildTables derives from the same rows. Row order therefore matters:
 * it decides which of several texts stands for a type.
 */
#include "krn/interpreter/layer_type_names.h"

#include <map>
#include <string>
#include <utility>

namespace krni {

namespace {

// Keys compare byte by byte, so "ReLU" and "Relu" are different entries and each spelling that
// should be read needs its own row.
typedef std::map<std::string, LayerType> LayerTypeTable;

// Both directions come from one row list and so cannot drift apart. Many texts may lead to one
// type in the first map, while the second keeps a single chosen text per type.
struct LayerTypeTables {
    LayerTypeTable types;
    // The text each type is written and named under: the first listed text
    // that reads back as the type, a plain one ("BiasAdd") before any
    // "Quantized" one listed earlier ("QuantizedBiasAdd"). Types whose texts
    // all read as another type (156) have none.
    std::map<LayerType, std::string> texts;
};

// Tests the prefix only. A text shorter than nine characters compares unequal instead of failing,
// and "QuantizeV2" does not count as quantized because its ninth character is "V", not "d".
bool IsQuantizedText(const std::string& text) { return text.compare(0, 9, "Quantized") == 0; }

// Built on first use so that no lookup, not even one made while other files
// are being initialised, can see an empty table. On a repeated text the first
// row wins (map::insert keeps the existing entry).
LayerTypeTables BuildTables(std::initializer_list<std::pair<const char*, int>> rows) {
    LayerTypeTables tables;
    for (const auto& row : rows) {
        // Rows carry plain ints so that bare numbers such as 11 and the LAYER_ constants fit in
        // the same list; the cast turns both into the map's value type.
        tables.types.insert({row.first, static_cast<LayerType>(row.second)});
    }
    for (const auto& row : rows) {
        const LayerType type = static_cast<LayerType>(row.second);
        // Skips a row whose text belongs to an earlier row of another type, so that a chosen text
        // always reads back as its own type. The lookup cannot throw, because the first pass
        // inserted the text of every row. "DequantizeNCHW4TONCHWByChannel" reads as 142, so its
        // row for 156 is passed over here.
        if (tables.types.at(row.first) != type) {
            continue;
        }
        auto found = tables.texts.find(type);
        if (found == tables.texts.end()) {
            tables.texts.emplace(type, row.first);
        } else if (IsQuantizedText(found->second) && !IsQuantizedText(row.first)) {
            // Runs at most once per type, because the kept text is plain afterwards. For
            // LAYER_BIAS_ADD, "QuantizedBiasAdd" is stored first, "QuantizedSum" changes nothing,
            // and "BiasAdd" then replaces the stored text.
            found->second = row.first;
        }
    }
    return tables;
}

// For a format that is only looked up by text: the type-to-text half is built along the way and
// dropped.
LayerTypeTable BuildTable(std::initializer_list<std::pair<const char*, int>> rows) {
    return BuildTables(rows).types;
}

// The function-local static is initialised once, even when several threads make the first call
// together, and callers get a reference to that one object instead of a copy of the maps.
const LayerTypeTables& OwnFormatTables() {
    // The order of rows is part of the behaviour. Among the plain texts of one type the first is
    // the one that messages and writers use, so a new alias belongs below the preferred text.
    // Moving "Relu" above "ReLU", for example, would change the text written for LAYER_RELU,
    // although both would still be read.
    static const LayerTypeTables tables = BuildTables({
        {"Convolution", LAYER_CONVOLUTION},
        {"Convolution_nhwc", LAYER_CONVOLUTION},
        {"QuantizedConvolution_nhwc", LAYER_CONVOLUTION},
        {"QuantizedConvolution", LAYER_CONVOLUTION},
        {"BatchNormalization", LAYER_BATCH_NORM},
        {"BatchNormCxx", LAYER_BATCH_NORM},
        {"BatchNormCxx_nhwc", LAYER_BATCH_NORM},
        {"Pooling", LAYER_POOLING},
        {"Pooling_split_CC", LAYER_POOLING},
        {"Pooling_nhwc", LAYER_POOLING},
        {"QuantizedPooling", LAYER_POOLING},
        {"ReLU", LAYER_RELU},
        {"Relu", LAYER_RELU},
        {"QuantizedReLU", LAYER_RELU},
        {"Split", LAYER_SPLITING},
        {"Concat", LAYER_CONCAT},
        {"Concat_nhwc", LAYER_CONCAT},
        {"QuantizedConcat", LAYER_CONCAT},
        {"Reshape", LAYER_RESHAPE},
        {"QuantizedReshapeTensorflow", LAYER_RESHAPE},
        {"QuantizedReshape", LAYER_RESHAPE},
        {"Flatten", LAYER_FLATTEN},
        {"Flatten_nhwc", LAYER_FLATTEN},
        {"Dropout", 11},
        {"LRN", LAYER_LRN},
        {"Proposal", 13},
        {"ROIPooling", LAYER_ROIPOOLING},
        {"Eltwise", 15},
        {"Scale", LAYER_SCALE},
        {"ArbitraryDimensionSpp", 17},
        {"BatchNorm", LAYER_BATCH_NORM_EX},
        {"InnerProduct", LAYER_INNER_PRODUCT},
        {"InnerProduct_nhwc", LAYER_INNER_PRODUCT},
        {"QuantizedInnerProduct", LAYER_INNER_PRODUCT},
        {"ReshapeC", 20},
        {"Softmax", LAYER_SOFTMAX},
        {"SoftmaxCaffe", LAYER_SOFTMAX},
        {"Softmax_nhwc", LAYER_SOFTMAX},
        {"Deconvolution", LAYER_DECONVOLUTION},
        {"Sigmoid", LAYER_SIGMOID},
        {"QuantizedSigmoid", LAYER_SIGMOID},
        {"Permute", LAYER_PERMUTE},
        {"QuantizedPermute", LAYER_PERMUTE},
        {"PriorBox", LAYER_PRIOR_BOX},
        {"DetectionOutput", LAYER_DETECTION_OUTPUT},
        {"PReLU", LAYER_PRELU},
        {"PReLU_nhwc", LAYER_PRELU},
        {"Add", LAYER_ADD},
        {"QuantizedAdd", LAYER_ADD},
        {"Tanh", LAYER_TANH},
        {"LeakyRelu", 40},
        {"Abs", LAYER_ABS},
        {"Mul", LAYER_MUL},
        {"InstBatchNormCxx", LAYER_INST_BATCH_NORM},
        {"Pad", LAYER_PAD},
        {"Normalize", LAYER_NORMALIZE},
        {"QuantizeV2", 46},
        {"Lstm", 47},
        {"Dequantize", 50},
        {"ConvolutionDepthwise", 52},
        {"QuantizedBiasAdd", LAYER_BIAS_ADD},
        {"QuantizedSum", LAYER_BIAS_ADD},
        {"BiasAdd", LAYER_BIAS_ADD},
        {"ContinuationIndicator", 55},
        {"StridedSlice", LAYER_STRIDED_SLICE},
        {"StridedSlice_nhwc", LAYER_STRIDED_SLICE},
        {"ReshapeTensorflow", 58},
        {"lstm_ctc", 61},
        {"LabelsequenceAccuracy", 62},
        {"ShuffleChannel", LAYER_SHUFFLE_CHANNEL},
        {"Im2colTranspose", 64},
        {"Im2col", 65},
        {"Transpose", 66},
        {"FileInput", 67},
        {"Reverse", 68},
        {"Power", LAYER_POWER},
        {"Neg", LAYER_NEG},
        {"Tensordot", 71},
        {"Shape", LAYER_SHAPE},
        {"Prod", 73},
        {"Const", LAYER_CONST},
        {"Identity", 101},
        {"Slice", 102},
        {"SliceCaffe", 102},
        {"Cast", LAYER_CAST},
        {"Gather", LAYER_GATHER},
        {"MatMul", LAYER_MATMUL},
        {"Pack", 106},
        {"Placeholder", 107},
        {"Sub", LAYER_SUB},
        {"Add_tf", 109},
        {"Mul_tf", 110},
        {"Slice_tf", 111},
        {"Split_tf", 113},
        {"NegReLUMul", 114},
        {"NCHW2NHWC", 115},
        {"NHWC2NCHW", 116},
        {"Squeeze", LAYER_SQUEEZE},
        {"PReLU_X", 121},
        {"Requantize", 122},
        {"QuantizedBNGlobal", 123},
        {"QuantizedMul", 124},
        {"QuantizedBatchNormCxx", 124},
        {"ReLU6", LAYER_RELU6},
        {"Relu6", LAYER_RELU6},
        {"QuantizeNCHWTONCHW4", 127},
        {"DequantizeNCHW4TONCHW", 128},
        {"Square", 129},
        {"Sqrt", LAYER_SQRT},
        {"Reorg", LAYER_REORG},
        {"Elu", LAYER_ELU},
        {"Reduce_Sum", LAYER_REDUCE_SUM},
        {"ReduceSum", LAYER_REDUCE_SUM},
        {"RealDiv", 134},
        {"BN", 135},
        {"Interp", 136},
        {"Maximum", LAYER_MAXIMUM},
        {"Rsqrt", LAYER_RSQRT},
        {"DetectionOutputREF", 139},
        {"Minimum", LAYER_MINIMUM},
        {"Exp", LAYER_EXP},
        {"DequantizeNCHW4TONCHWByChannel", 142},
        {"DequantizeNCHW4TONCHWByChannel", 156},  // repeated: the row above wins
        {"QuantizedBatchNormCxxSignedInput", 143},
        {"QuantizedAddSignedInput", 144},
        {"QuantizedConvolutionSignedInput", 145},
        {"QuantizedReluSignedInput", 146},
        {"LogSigmoid", LAYER_LOGSIGMOID},
        {"Repeat", LAYER_REPEAT},
        {"Tile", LAYER_REPEAT},
        {"Upsample", LAYER_UPSAMPLE},
        {"QuantizedUpsample", LAYER_UPSAMPLE},
        {"Pooling_nchwc4", 150},
        {"QConv2DDequantizeMulAddQuantizeQRelu", 151},
        {"DequantizeBnAddBnQuantize", 152},
        {"SplitV", LAYER_SPLITV},
        {"BatchNormQuantizeV2", 154},
        {"QuantizeV2ByChannel", 155},
        {"QuantizedConvolutionByChannel", 157},
        {"QFusedCBRByChannel", 158},
        {"Unpack", 159},
        {"Fill", 160},
        {"ResizeBicubic", 161},
        {"FusedBatchNorm", 162},
        {"Unsqueeze", LAYER_UNSQUEEZE},
        {"Gru", 165},
        {"HardTanH", 166},
        {"AdaptiveAvgPool2d", 167},
        {"AdaptiveMaxPool2d", 168},
        {"ReduceMean", LAYER_REDUCE_MEAN},
        {"Reformat", LAYER_REFORMAT},
        {"Clip", LAYER_CLIP},
        {"HardSigmoid", LAYER_HARDSIGMOID},
        {"HardSwish", LAYER_HARDSWISH},
        {"Softplus", LAYER_SOFTPLUS},
        {"Div", LAYER_DIV},
        {"Sign", LAYER_SIGN},
        {"ReduceMax", LAYER_REDUCE_MAX},
        {"Cos", LAYER_COS},
        {"Acos", LAYER_ACOS},
        {"Sin", LAYER_SIN},
        {"Asin", LAYER_ASIN},
        {"Tan", LAYER_TAN},
        {"Atan", LAYER_ATAN},
        {"Log", LAYER_LOG},
        {"Reciprocal", LAYER_RECIPROCAL},
        {"Floor", LAYER_FLOOR},
        {"Selu", LAYER_SELU},
        {"ReduceL1", LAYER_REDUCE_L1},
        {"ReduceL2", LAYER_REDUCE_L2},
        {"ReduceLogSum", LAYER_REDUCE_LOG_SUM},
        {"ReduceLogSumExp", LAYER_REDUCE_LOG_SUM_EXP},
        {"ReduceMin", LAYER_REDUCE_MIN},
        {"ReduceProd", LAYER_REDUCE_PROD},
        {"ReduceSumSquare", LAYER_REDUCE_SUM_SQUARE},
        {"Ceil", LAYER_CEIL},
        {"SignedMul", LAYER_SIGNED_MUL},
        {"DetectionPostProcess", LAYER_DETECTION_POST_PROCESS},
        {"SquaredDifference", LAYER_SQUARED_DIFFERENCE},
        {"ArgMaxOrMin", LAYER_ARG_MAX_OR_MIN},
        {"Convolution3D", LAYER_CONVOLUTION_3D},
        {"Pooling3D", LAYER_POOLING_3D},
        {"Convolution1D", LAYER_CONVOLUTION_1D},
        {"Pooling1D", LAYER_POOLING_1D},
        {"HDRGuide", LAYER_HDRGUIDE},
        {"PixelShuffle", LAYER_PIXEL_SHUFFLE},
        {"Expand", LAYER_EXPAND},
        {"ScatterND", LAYER_SCATTER_ND},
        {"StridedSliceV2", LAYER_STRIDED_SLICE_V2},
        {"Erf", LAYER_ERF},
        {"ConstantOfShape", LAYER_CONSTANT_OF_SHAPE},
        {"NonZero", LAYER_NONZERO},
        {"LSTMONNX", LAYER_LSTMONNX},
        {"Range", LAYER_RANGE},
        {"Size", LAYER_SIZE},
        {"BitShift", LAYER_BITSHIFT},
        {"Histogram", LAYER_HISTOGRAM},
        {"GatherND", LAYER_GATHERND},
        {"PadV2", LAYER_PADV2},
        {"RoiAlign", LAYER_ROIALIGN},
        {"GroupNorm", LAYER_GROUP_NORM},
        {"OneHot", LAYER_ONEHOT},
        {"Softsign", LAYER_SOFTSIGN},
        {"Einsum", LAYER_EINSUM},
        {"Inverse", LAYER_INVERSE},
        {"GridSample", LAYER_GRIDSAMPLE},
        {"Equal", LAYER_EQUAL},
        {"Where", LAYER_WHERE},
        {"LayerNorm", LAYER_LAYER_NORM},
        {"GELU", LAYER_GELU},
        {"TopK", LAYER_TOPK},
        {"Not", LAYER_NOT},
        {"LogSoftmax", LAYER_LOGSOFTMAX},
        {"ScatterElements", LAYER_SCATTER_ELEMENTS},
        {"And", LAYER_AND},
        {"Greater", LAYER_GREATER},
        {"Less", LAYER_LESS},
        {"NonMaxSuppression", LAYER_NON_MAX_SUPPRESSION},
        {"Scatter", LAYER_SCATTER},
        {"BlobScale", LAYER_BLOB_SCALE},
        {"CbamFusedReduce", LAYER_CBAM_FUSED_REDUCE},
        {"CbamFusedPooling", LAYER_CBAM_FUSED_POOLING},
    });
    return tables;
}

// Kept apart from the own-format table because the same text can mean different types in the two
// formats: "BatchNorm" is LAYER_BATCH_NORM here but LAYER_BATCH_NORM_EX there, and "Interp" is
// LAYER_UPSAMPLE here but 136 there.
const LayerTypeTable& NcnnTable() {
    // Some names share a type: "Convolution" and "ConvolutionDepthWise" both read as
    // LAYER_CONVOLUTION, so the type alone no longer tells which of the two a layer was called.
    // Order has no effect on this table, since no name appears twice and its type-to-text half is
    // not kept.
    static const LayerTypeTable table = BuildTable({
        {"Convolution", LAYER_CONVOLUTION},
        {"ConvolutionDepthWise", LAYER_CONVOLUTION},
        {"Deconvolution", LAYER_DECONVOLUTION},
        {"DeconvolutionDepthWise", LAYER_DECONVOLUTION},
        {"BatchNorm", LAYER_BATCH_NORM},
        {"InnerProduct", LAYER_INNER_PRODUCT},
        {"Pooling", LAYER_POOLING},
        {"Softmax", LAYER_SOFTMAX},
        {"ReLU", LAYER_RELU},
        {"Sigmoid", LAYER_SIGMOID},
        {"TanH", LAYER_TANH},
        {"HardSwish", LAYER_HARDSWISH},
        {"HardSigmoid", LAYER_HARDSIGMOID},
        {"LRN", LAYER_LRN},
        {"AbsVal", LAYER_ABS},
        {"Split", LAYER_SPLITING},
        {"Concat", LAYER_CONCAT},
        {"Reshape", LAYER_RESHAPE},
        {"Slice", 102},
        {"Flatten", LAYER_FLATTEN},
        {"Dropout", 11},
        {"ShuffleChannel", LAYER_SHUFFLE_CHANNEL},
        {"Crop", LAYER_STRIDED_SLICE},
        {"Permute", LAYER_PERMUTE},
        {"Interp", LAYER_UPSAMPLE},
        {"MemoryData", LAYER_CONST},
        {"ELU", LAYER_ELU},
        {"PReLU", LAYER_PRELU},
        {"Clip", LAYER_CLIP},
        {"Padding", LAYER_PAD},
        {"SELU", LAYER_SELU},
        {"DetectionOutput", LAYER_DETECTION_OUTPUT},
        {"InstanceNorm", LAYER_INST_BATCH_NORM},
        {"PriorBox", LAYER_PRIOR_BOX},
        {"Reorg", LAYER_REORG},
        {"Normalize", LAYER_NORMALIZE},
        {"RoiPooling", LAYER_ROIPOOLING},
        {"Scale", LAYER_SCALE},
    });
    return table;
}

// Searches with find because the table is const and shared; a miss must not add an entry, as
// operator[] would on a mutable map.
LayerType Find(const LayerTypeTable& table, const std::string& text) {
    auto found = table.find(text);
    return found == table.end() ? LAYER_NOT_SUPPORT : found->second;
}

}  // namespace

// The conversion loses detail: "ReLU", "Relu" and "QuantizedReLU" all give LAYER_RELU. A caller
// that needs to know whether the layer was marked as quantized has to look at the text itself.
LayerType GlobalConvertLayerType(std::string type_text) { return Find(OwnFormatTables().types, type_text); }

// Refers to the shared table, aliases and "Quantized" texts included, so its size counts texts and
// not layer types.
const std::map<std::string, LayerType>& GetLayerTypeNameTable() { return OwnFormatTables().types; }

// Gives a printable text for whatever value it receives, which suits messages but not writers: 156
// becomes "type 156", which no row would read back. It may also return a "Quantized" text when a
// type has no plain one.
std::string LayerTypeText(LayerType type) {
    const std::map<LayerType, std::string>& texts = OwnFormatTables().texts;
    auto found = texts.find(type);
    return found == texts.end() ? "type " + std::to_string(static_cast<int>(type)) : found->second;
}

// BuildTables replaces a "Quantized" text as soon as it meets a plain one, so finding a
// "Quantized" text here means that the type has no plain text at all. Callers must check for the
// empty result before writing a layer.
std::string OwnFormatTypeText(LayerType type) {
    const std::map<LayerType, std::string>& texts = OwnFormatTables().texts;
    auto found = texts.find(type);
    // The end() test has to come first, since found may not be dereferenced when the type is
    // missing. LAYER_BIAS_ADD passes both tests and gives "BiasAdd", while 124, listed with
    // "QuantizedMul" and "QuantizedBatchNormCxx", gives the empty string.
    return found == texts.end() || IsQuantizedText(found->second) ? std::string() : found->second;
}

// Iterating over the result goes in byte order of the names, not in the order of the rows, so
// "ELU" comes before "Eltwise"-style spellings with a lower-case second letter.
const std::map<std::string, LayerType>& GetNCNNLayerTypeNameTable() { return NcnnTable(); }

// Only ncnn spellings are known here: "TanH" gives LAYER_TANH, but the own format's "Tanh" gives
// LAYER_NOT_SUPPORT, as there is no fallback to the other table.
LayerType ConvertNCNNLayerType(std::string ncnn_name) { return Find(NcnnTable(), ncnn_name); }

}  // namespace krni
