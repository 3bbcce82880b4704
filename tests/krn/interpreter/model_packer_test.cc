/*
 * Packs models to files and reads them back, in the own format (version -1 here) and in versions 0
 * to 3 of a second one. Tests start from a SmallModel, change it, let MakePacker choose the writer
 * and call Pack on two paths in the fixture's directory. What was written is loaded through KRN
 * and compared with the model in memory, part by part. Where a format cannot hold something, the
 * writer has to refuse with an exact message and leave the directory as it was, which the tests
 * check through Files and Read.
 */
#include "krn/interpreter/krn/model_packer/model_packer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/corvnetv3/encryption/encryption.h"
#include "krn/interpreter/corvnetv3/model_packer.h"
#include "krn/interpreter/corvnetv3/serializer.h"
#include "krn/interpreter/krn/layer_header.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/mat_converter_utils.h"
#include "layer_coder_test_helper.h"
#include "support/ncnn_net.h"
#include "support/packed_net.h"

namespace krni {
namespace {

using testing_coders::Buffer;
using testing_coders::SavedLine;

// A small model with what the writers must get right: a float convolution
// with bias and dims, a quantized convolution whose scales came without zero
// points, a second quantized layer on the same blob-scaled input, instance
// norm without bias, an inner product and one constant.
struct SmallModel {
    NetStructure structure;
    NetResource resource;

    // The five layers form a chain, data -> c1 -> c2 -> n -> out, with conv3 branching off c1 to
    // the second output, c3. Sizes given to Buffer are in bytes and have to agree with the dims.
    SmallModel() {
        structure.input_shapes["data"] = {1, 3, 224, 224};
        structure.input_data_types["data"] = DATA_TYPE_FLOAT;
        structure.outputs = {"out", "c3"};

        auto conv1 = Conv(3, 4, 3, 1);
        auto conv1_weights = std::make_shared<ConvLayerResource>();
        // 4 output channels * 3 input channels * 3 * 3 kernel values * 4 bytes, that is 432 bytes.
        conv1_weights->filter_handle = Buffer(DATA_TYPE_FLOAT, 4 * 3 * 3 * 3 * 4, {4, 3, 3, 3});
        conv1_weights->bias_handle = Buffer(DATA_TYPE_FLOAT, 16, {4});
        Add(LAYER_CONVOLUTION, "Convolution", "conv1", {"data"}, {"c1"}, conv1, conv1_weights);

        auto conv2_weights = std::make_shared<ConvLayerResource>();
        conv2_weights->filter_handle = Buffer(DATA_TYPE_INT8, 8, {2, 4, 1, 1});
        // Two floats, one scale for each output channel. No zero points are set, and
        // ExpectSameWeights expects the readers to fill in two int8 zeros.
        conv2_weights->scale_handle = Buffer(DATA_TYPE_FLOAT, 8, {2});
        Add(LAYER_CONVOLUTION, "QuantizedConvolution", "conv2", {"c1"}, {"c2"}, Conv(4, 2, 1, 0), conv2_weights);

        auto conv3_weights = std::make_shared<ConvLayerResource>();
        conv3_weights->filter_handle = Buffer(DATA_TYPE_INT8, 8, {2, 4, 1, 1});
        // The bias of this quantized convolution is int32, so a reader that assumes float biases
        // would fail the type check.
        conv3_weights->bias_handle = Buffer(DATA_TYPE_INT32, 8, {2});
        conv3_weights->zero_point_handle = Buffer(DATA_TYPE_INT8, 2, {2});
        conv3_weights->scale_handle = Buffer(DATA_TYPE_FLOAT, 8, {2});
        Add(LAYER_CONVOLUTION, "QuantizedConvolution", "conv3", {"c1"}, {"c3"}, Conv(4, 2, 1, 1), conv3_weights);

        auto norm = std::make_shared<InstanceNormLayerParam>();
        // Two channels: from them follows the size of the bias a reader has to supply, two floats
        // of zero.
        norm->channels = 2;
        auto norm_weights = std::make_shared<InstanceNormLayerResource>();
        norm_weights->scale_handle = Buffer(DATA_TYPE_FLOAT, 8, {2});
        Add(LAYER_INST_BATCH_NORM, "InstBatchNormCxx", "norm", {"c2"}, {"n"}, norm, norm_weights);

        auto ip = std::make_shared<InnerProductLayerParam>();
        ip->num_output = 3;
        ip->has_bias = 1;
        ip->axis = 1;
        auto ip_weights = std::make_shared<InnerProductLayerResource>();
        ip_weights->weight_handle = Buffer(DATA_TYPE_FLOAT, 24, {3, 2});
        ip_weights->bias_handle = Buffer(DATA_TYPE_FLOAT, 12, {3});
        Add(LAYER_INNER_PRODUCT, "InnerProduct", "ip", {"n"}, {"out"}, ip, ip_weights);

        auto scale = std::make_shared<IntScaleResource>();
        scale->scale_handle = Buffer(DATA_TYPE_FLOAT, 4, {1});
        scale->zero_point_handle = Buffer(DATA_TYPE_INT8, 1, {1});
        scale->bias_handle = Buffer(DATA_TYPE_INT32, 4, {1});
        // Filed under the blob's name with "_scale_data_" behind it, not under a layer's name. The
        // packer finds it through the quantized layers that read c1.
        resource.layer_resources["c1_scale_data_"] = scale;

        // No layer of the plain model reads "k", so every format may write it even where its dims
        // are lost. A later test adds a layer that does read it.
        resource.constants["k"] = std::make_shared<RawBuffer>(Buffer(DATA_TYPE_FLOAT, 8, {2}));
    }

    static std::shared_ptr<ConvLayerParam> Conv(int in, int out, int kernel, int has_bias) {
        auto conv = std::make_shared<ConvLayerParam>();
        conv->input_channel = in;
        conv->output_channel = out;
        conv->kernels = {kernel, kernel};
        conv->strides = {1, 1};
        // Half the kernel on each side: 1 for a kernel of 3, 0 for a kernel of 1. With stride 1
        // the output keeps the input's height and width.
        conv->pads = {kernel / 2, kernel / 2, kernel / 2, kernel / 2};
        conv->dilations = {1, 1};
        conv->has_bias = has_bias;
        return conv;
    }

    // Appends a layer and keeps the model consistent with it: type and name are repeated in the
    // parameter record, both blob lists go into the blob set, and weights are filed under the
    // layer's name.
    void Add(LayerType type, const std::string& type_str, const std::string& name, std::vector<std::string> inputs,
             std::vector<std::string> outputs, std::shared_ptr<LayerParam> param,
             std::shared_ptr<LayerResource> weights) {
        auto layer = std::make_shared<LayerInfo>();
        layer->type = type;
        layer->type_str = type_str;
        layer->name = name;
        layer->inputs = inputs;
        layer->outputs = outputs;
        param->type = type_str;
        param->name = name;
        // "Quantized" has nine letters. A shorter or empty type text simply compares unequal, so
        // it counts as not quantized.
        param->quantized = type_str.compare(0, 9, "Quantized") == 0;
        layer->param = param;
        structure.layers.push_back(layer);
        structure.blobs.insert(inputs.begin(), inputs.end());
        structure.blobs.insert(outputs.begin(), outputs.end());
        // Layers without weights, such as the ReLU further down, pass null and get no record at
        // all, rather than a null one.
        if (weights) {
            resource.layer_resources[name] = weights;
        }
    }
};

// A fresh directory per test, removed afterwards.
class ModelPackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TempDir ends with a path separator, so the pattern can be appended directly. mkdtemp
        // writes the final name into the string's own characters.
        std::string pattern = ::testing::TempDir() + "nimbo_packer_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The overloads with an error code do not throw, so a failure while removing the directory
        // cannot end the test run.
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        // A file that does not exist reads as the empty string, so a comparison with expected
        // content fails without a separate check for existence.
        content << in.rdbuf();
        return content.str();
    }

    // Reads a pair a writer of `version` (-1: the own format) packed.
    static Status ReadBack(KRN& krn, int version, const std::string& proto, const std::string& model) {
        ModelConfig config;
        // Versions 0 to 3 share one model type: the reader finds the version in the files
        // themselves.
        config.model_type = version < 0 ? MODEL_TYPE_KRN : MODEL_TYPE_CORVNETV3;
        config.params = {proto, model};
        return krn.Init(config);
    }

    static void Write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order; the sorting lets tests compare with a literal
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

// Packer of the own format (version -1) or of a second-format version.
std::unique_ptr<ModelPacker> MakePacker(int version, SmallModel& model) {
    // The second format's packer derives from this one, so tests call both through one pointer
    // type. The packer gets addresses inside `model`, which therefore has to outlive it.
    if (version < 0) {
        return std::make_unique<ModelPacker>(&model.structure, &model.resource);
    }
    auto packer = std::make_unique<corvnetv3::ModelPacker>(&model.structure, &model.resource);
    // The version is not checked here. Numbers outside 0 to 3 are refused when packing, as
    // MissingDirectoryAndUnknownVersions shows.
    packer->SetVersion(version);
    return packer;
}

void ExpectSameBuffer(const RawBuffer& expected, const RawBuffer& actual, bool dims_kept, const std::string& what) {
    // ASSERT leaves this helper on a difference in size, which keeps the memcmp below within both
    // buffers. The calling test goes on.
    ASSERT_EQ(actual.GetBytesSize(), expected.GetBytesSize()) << what;
    // For an empty buffer the size is all that is compared: its type and dims may differ after
    // reading.
    if (expected.GetBytesSize() == 0) {
        return;
    }
    EXPECT_EQ(actual.GetDataType(), expected.GetDataType()) << what;
    // A format that drops dims must give none at all; the check does not accept some other shape.
    EXPECT_EQ(actual.GetBufferDims(), dims_kept ? expected.GetBufferDims() : DimsVector()) << what;
    EXPECT_EQ(0, std::memcmp(actual.data<char>(), expected.data<char>(), expected.GetBytesSize())) << what;
}

// Sets size and type and no content, so the comparison relies on a new RawBuffer being filled with
// zeros.
RawBuffer Zeros(DataType type, int bytes) {
    RawBuffer zeros(bytes);
    zeros.SetDataType(type);
    return zeros;
}

// What the readers make of the small model's weights: the scales without zero
// points get int8 zeros, the missing instance-norm bias float zeros.
void ExpectSameWeights(NetResource& packed, NetResource& read, bool dims_kept, const std::string& variant) {
    // Equal counts rule out additional records, which the lookups by name below would not notice.
    ASSERT_EQ(read.layer_resources.size(), packed.layer_resources.size()) << variant;
    for (const char* name : {"conv1", "conv2", "conv3"}) {
        auto* expected = dynamic_cast<ConvLayerResource*>(packed.layer_resources[name].get());
        auto* actual = dynamic_cast<ConvLayerResource*>(read.layer_resources[name].get());
        ASSERT_NE(actual, nullptr) << variant << " " << name;
        const std::string what = variant + " " + name;
        ExpectSameBuffer(expected->filter_handle, actual->filter_handle, dims_kept, what + " filter");
        ExpectSameBuffer(expected->bias_handle, actual->bias_handle, dims_kept, what + " bias");
        ExpectSameBuffer(expected->scale_handle, actual->scale_handle, dims_kept, what + " scale");
        if (std::string(name) == "conv2") {
            // The zero points were made by the reader and not read from the file, so they carry no
            // dims even in a format that keeps them.
            ExpectSameBuffer(Zeros(DATA_TYPE_INT8, 2), actual->zero_point_handle, false, what + " zero points");
        } else {
            ExpectSameBuffer(expected->zero_point_handle, actual->zero_point_handle, dims_kept, what + " zero points");
        }
    }
    auto* norm_in = dynamic_cast<InstanceNormLayerResource*>(packed.layer_resources["norm"].get());
    auto* norm_out = dynamic_cast<InstanceNormLayerResource*>(read.layer_resources["norm"].get());
    ASSERT_NE(norm_out, nullptr) << variant;
    ExpectSameBuffer(norm_in->scale_handle, norm_out->scale_handle, dims_kept, variant + " norm scale");
    // Two channels of four bytes each. As with the zero points above, the supplied bias has no
    // dims in any format.
    ExpectSameBuffer(Zeros(DATA_TYPE_FLOAT, 8), norm_out->bias_handle, false, variant + " norm bias");

    auto* ip_in = dynamic_cast<InnerProductLayerResource*>(packed.layer_resources["ip"].get());
    auto* ip_out = dynamic_cast<InnerProductLayerResource*>(read.layer_resources["ip"].get());
    ASSERT_NE(ip_out, nullptr) << variant;
    ExpectSameBuffer(ip_in->weight_handle, ip_out->weight_handle, dims_kept, variant + " ip weight");
    ExpectSameBuffer(ip_in->bias_handle, ip_out->bias_handle, dims_kept, variant + " ip bias");

    auto* scale_in = dynamic_cast<IntScaleResource*>(packed.layer_resources["c1_scale_data_"].get());
    auto* scale_out = dynamic_cast<IntScaleResource*>(read.layer_resources["c1_scale_data_"].get());
    ASSERT_NE(scale_out, nullptr) << variant;
    ExpectSameBuffer(scale_in->scale_handle, scale_out->scale_handle, dims_kept, variant + " blob scale");
    ExpectSameBuffer(scale_in->zero_point_handle, scale_out->zero_point_handle, dims_kept, variant + " blob zeros");
    ExpectSameBuffer(scale_in->bias_handle, scale_out->bias_handle, dims_kept, variant + " blob bias");

    // Checked with count first, because operator[] would add a null constant and the next line
    // would dereference it.
    ASSERT_EQ(read.constants.count("k"), 1u) << variant;
    ExpectSameBuffer(*packed.constants["k"], *read.constants["k"], dims_kept, variant + " constant");
}

void ExpectSameStructure(NetStructure& packed, NetStructure& read, const std::string& variant) {
    EXPECT_EQ(read.input_shapes, packed.input_shapes) << variant;
    EXPECT_EQ(read.outputs, packed.outputs) << variant;
    EXPECT_EQ(read.blobs, packed.blobs) << variant;
    ASSERT_EQ(read.layers.size(), packed.layers.size()) << variant;
    for (size_t i = 0; i < packed.layers.size(); ++i) {
        const LayerInfo& expected = *packed.layers[i];
        const LayerInfo& actual = *read.layers[i];
        EXPECT_EQ(actual.type, expected.type) << variant << " " << expected.name;
        EXPECT_EQ(actual.type_str, expected.type_str) << variant;
        EXPECT_EQ(actual.name, expected.name) << variant;
        EXPECT_EQ(actual.inputs, expected.inputs) << variant;
        EXPECT_EQ(actual.outputs, expected.outputs) << variant;
        EXPECT_EQ(actual.param->quantized, expected.param->quantized) << variant;
        // Both parameter records are turned into text by the coder of their type, so the
        // parameters which that coder writes are compared without listing fields here.
        EXPECT_EQ(SavedLine(actual.type, actual.param.get()), SavedLine(expected.type, expected.param.get()))
            << variant << " " << expected.name;
    }
}

// The second format's files are read under two model types, since both have to accept the same
// bytes. For each variant the texts are checked first, then the model that comes out of KRN.
TEST_F(ModelPackerTest, EveryVariantReadsBackThroughTheFacade) {
    struct Variant {
        const char* name;
        int version;  // -1: own format
        std::vector<ModelType> model_types;
        bool dims_kept;
        const char* inputs_line;
    };
    // The own format and version 3 write the dim count, the dims and the data type: 4, then 1 3
    // 224 224, then 0 for float. Versions 0 to 2 write bare dims, which is also why their buffers
    // come back without dims or types being declared for inputs.
    const Variant variants[] = {
        {"own", -1, {MODEL_TYPE_KRN}, true, "\"data 4 1 3 224 224 0 ,\""},
        {"v0", 0, {MODEL_TYPE_CORVNETV3, MODEL_TYPE_HYPER}, false, "\"data 1 3 224 224 ,\""},
        {"v1", 1, {MODEL_TYPE_CORVNETV3, MODEL_TYPE_HYPER}, false, "\"data 1 3 224 224 ,\""},
        {"v2", 2, {MODEL_TYPE_CORVNETV3, MODEL_TYPE_HYPER}, false, "\"data 1 3 224 224 ,\""},
        {"v3", 3, {MODEL_TYPE_CORVNETV3, MODEL_TYPE_HYPER}, true, "\"data 4 1 3 224 224 0 ,\""},
    };
    for (const Variant& variant : variants) {
        SmallModel model;
        const RawBuffer& filter =
            std::static_pointer_cast<ConvLayerResource>(model.resource.layer_resources["conv1"])->filter_handle;
        // A copy of the filter's bytes from before packing. Version 2 scrambles weights, and the
        // check below makes sure that it did not do so in the model itself.
        const std::string filter_before(filter.data<char>(), filter.GetBytesSize());
        auto packer = MakePacker(variant.version, model);
        const std::string proto_path = Path(std::string(variant.name) + ".proto");
        const std::string model_path = Path(std::string(variant.name) + ".model");
        ASSERT_EQ(packer->Pack(proto_path, model_path), KRN_OK) << variant.name;

        const std::string proto = Read(proto_path);
        const std::string binary = Read(model_path);
        std::istringstream lines(proto);
        std::string header, inputs;
        std::getline(lines, header);
        std::getline(lines, inputs);
        EXPECT_EQ(inputs, variant.inputs_line) << variant.name;
        if (variant.version == 0) {
            // Six blobs: data, c1, c2, c3, n and out.
            EXPECT_EQ(header, "\"1 6 1 ,\"") << "blob count, no version word";
            // Also six, but counting weight records: five layers and the blob scale of c1. No
            // magic word comes before it in version 0.
            EXPECT_EQ(binary.substr(0, 4), std::string("\x06\0\0\0", 4)) << "the record count comes first";
        }
        if (variant.version == 2) {
            EXPECT_EQ(proto.find("conv1"), std::string::npos) << "layer lines carry scrambled names";
            // The name is scrambled by itself, so its scrambled form can be searched for as one
            // piece of text.
            EXPECT_NE(proto.find(corvnetv3::BlurMix("conv1", 5, true)), std::string::npos);
            EXPECT_EQ(std::string(filter.data<char>(), filter.GetBytesSize()), filter_before)
                << "the model's weights are scrambled from a copy";
        }
        if (variant.version == -1) {
            // Written once, in front of the first quantized layer reading c1.
            const size_t scale = binary.find("c1_scale_data_");
            // The scale has to come before conv2, the first quantized layer on c1. conv3 reads c1
            // as well, and the next check makes sure that it does not cause a second record.
            EXPECT_LT(scale, binary.find("conv2"));
            EXPECT_EQ(binary.find("c1_scale_data_", scale + 1), std::string::npos);
        }

        for (ModelType type : variant.model_types) {
            KRN krn;
            ModelConfig config;
            config.model_type = type;
            config.params = {proto, binary};
            ASSERT_EQ(krn.Init(config), KRN_OK) << variant.name << " as model type " << type;
            const std::string label = std::string(variant.name) + "/" + std::to_string(type);
            ExpectSameStructure(model.structure, *krn.GetNetStructure(), label);
            ExpectSameWeights(model.resource, *krn.GetNetResource(), variant.dims_kept, label);
        }
        // The pointer difference is the index of the variant, so after the first there are two
        // files and after the fifth ten.
        EXPECT_EQ(Files().size(), 2u * (&variant - variants + 1)) << "no temporary file stays behind";
    }
}

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        // Values above 127 do not fit a signed char, and the cast keeps their bit pattern, so 0xFA
        // can be written as such.
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Gives the bytes of a single raw buffer without files or a model around it, so layouts can be
// compared exactly.
std::string PutRaw(int version, const RawBuffer& buffer) {
    std::ostringstream out;
    if (version < 0) {
        Serializer(out).PutRaw(buffer);
    } else {
        corvnetv3::Serializer(out, version).PutRaw(buffer);
    }
    return out.str();
}

TEST(ModelPackerRecordsTest, GoldenBytes) {
    const RawBuffer empty;
    const std::string zeros8(8, '\0');
    // An empty buffer is a magic word, a type of 0 and a length of 0, with no dim count after it.
    // The second format's word differs by version: it ends in 2 for version 1, in 3 for version 2
    // and in 4 for version 3. Version 0 writes just a length.
    EXPECT_EQ(PutRaw(-1, empty), Bytes({0x04, 0x00, 0xBC, 0xFA}) + zeros8);
    EXPECT_EQ(PutRaw(3, empty), Bytes({0x04, 0x00, 0xBC, 0xFA}) + zeros8);
    EXPECT_EQ(PutRaw(1, empty), Bytes({0x02, 0x00, 0xBC, 0xFA}) + zeros8);
    EXPECT_EQ(PutRaw(2, empty), Bytes({0x03, 0x00, 0xBC, 0xFA}) + zeros8);
    EXPECT_EQ(PutRaw(0, empty), std::string(4, '\0'));

    const RawBuffer half = Buffer(DATA_TYPE_HALF, 4, {1, 2});
    const std::string data(half.data<char>(), 4);
    // After the magic word come type 1 (half), 4 bytes of data, 2 dims, and the dims 1 and 2.
    // Version 1 below is the same without the dim count and the dims.
    EXPECT_EQ(PutRaw(3, half),
              Bytes({0x04, 0x00, 0xBC, 0xFA, 1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}) + data);
    EXPECT_EQ(PutRaw(1, half), Bytes({0x02, 0x00, 0xBC, 0xFA, 1, 0, 0, 0, 4, 0, 0, 0}) + data);
    // Version 0 has a single word for length and type: the length is in the low bytes, the type is
    // a flag in the top one. Half is 0x80, int8 0x40, int32 0x20 and int64 0x10; a float buffer
    // sets none.
    EXPECT_EQ(PutRaw(0, half), Bytes({4, 0, 0, 0x80}) + data);
    EXPECT_EQ(PutRaw(0, Buffer(DATA_TYPE_INT8, 3)).substr(0, 4), Bytes({3, 0, 0, 0x40}));
    EXPECT_EQ(PutRaw(0, Buffer(DATA_TYPE_INT32, 4)).substr(0, 4), Bytes({4, 0, 0, 0x20}));
    EXPECT_EQ(PutRaw(0, Buffer(DATA_TYPE_INT64, 8)).substr(0, 4), Bytes({8, 0, 0, 0x10}));

    // Version 2 scrambles a copy of the bytes.
    const std::string scrambled = PutRaw(2, half);
    // Twelve bytes of magic word, type and length, then four of data. Scrambling changes the data
    // and not their length.
    ASSERT_EQ(scrambled.size(), 16u);
    EXPECT_EQ(scrambled.substr(0, 12), Bytes({0x03, 0x00, 0xBC, 0xFA, 1, 0, 0, 0, 4, 0, 0, 0}));
    std::string plain = scrambled.substr(12);
    EXPECT_NE(plain, data);
    // Applying BlurMix a second time gives back the original bytes, and source and destination may
    // be the same memory.
    corvnetv3::BlurMix(&plain[0], &plain[0], 4);
    EXPECT_EQ(plain, data);
    EXPECT_EQ(std::string(half.data<char>(), 4), data);

    std::ostringstream out;
    Serializer serializer(out);
    layer_header header;
    // A record header is the type as an int, then type text and name, each with its length in
    // front. "Convolution" has 11 letters and "c" has one, and 1 is the number of
    // LAYER_CONVOLUTION.
    header.type = LAYER_CONVOLUTION;
    header.type_str = "Convolution";
    header.name = "c";
    header.serialize(serializer);
    EXPECT_EQ(out.str(), Bytes({1, 0, 0, 0, 11, 0, 0, 0}) + "Convolution" + Bytes({1, 0, 0, 0}) + "c");
}

TEST(ModelPackerRecordsTest, LegacyBfloat16IsWrittenAsExactFloats) {
    RawBuffer bf16(4);
    bf16.SetDataType(DATA_TYPE_BFP16);
    // A bfloat16 is the upper half of a float: 0x3FC0 stands for 0x3FC00000, which is 1.5, and
    // 0xC010 for 0xC0100000, which is -2.25. Widening it is therefore exact.
    const uint16_t bits[2] = {0x3FC0, 0xC010};  // 1.5, -2.25
    std::memcpy(bf16.data<char>(), bits, 4);
    const float floats[2] = {1.5f, -2.25f};
    // The flag byte of version 0 is 0, as for floats, and the length doubles from 4 to 8 because
    // each value takes four bytes now.
    EXPECT_EQ(PutRaw(0, bf16), Bytes({8, 0, 0, 0}) + std::string(reinterpret_cast<const char*>(floats), 8));

    // The reader cannot tell that the values were bfloat16 before, so the type changes on the way
    // while the values do not.
    std::istringstream in(PutRaw(0, bf16));
    corvnetv3::Deserializer deserializer(in);
    RawBuffer read;
    deserializer.GetRaw(read);
    EXPECT_EQ(read.GetDataType(), DATA_TYPE_FLOAT);
    ASSERT_EQ(read.GetDataCount(), 2);
    EXPECT_EQ(read.data<float>()[1], -2.25f);
}

TEST_F(ModelPackerTest, RefusesWhatTheReaderCouldNotReadBack) {
    struct Case {
        const char* what;
        int version;
        std::function<void(SmallModel&)> change;
        // The whole message; "" when the model is written.
        const char* message;
    };
    auto three_dims = [](SmallModel& m) { m.structure.input_shapes["data"] = {1, 3, 224}; };
    auto no_dims = [](SmallModel& m) { m.structure.input_shapes["data"] = {}; };
    // Sets the flag and leaves the type text alone, so the writer has to look for a quantized text
    // of the kind and finds none.
    auto quantized_norm = [](SmallModel& m) { m.structure.layers[3]->param->quantized = true; };
    // A kind no text of the format names (a type text of another format is
    // no reason to refuse: the format's own text of the kind is written).
    auto no_text = [](SmallModel& m) { m.structure.layers[4]->type = static_cast<LayerType>(9999); };
    // A kind without coder reads back with a bare record.
    auto coderless_kind = [](SmallModel& m) { m.structure.layers[4]->type = LAYER_SPLITING; };
    auto no_output = [](SmallModel& m) { m.structure.outputs.clear(); };
    // Kept in named strings because the cases below store pointers from c_str(), which must stay
    // valid until the loop is done.
    const std::string few_dims = "proto file cannot be written: input data has 3 dims, this format needs at least 4";
    const std::string no_dims_refused =
        "proto file cannot be written: input data has 0 dims, this format needs at least 1";
    // The same three dims are refused by versions 0 and 2, which need at least four, and written
    // by version 1, version 3 and the own format. An input without dims is refused in the versions
    // tried here.
    const Case cases[] = {
        {"3 dims, legacy", 0, three_dims, few_dims.c_str()},
        {"3 dims, v1", 1, three_dims, ""},
        {"3 dims, v2", 2, three_dims, few_dims.c_str()},
        {"3 dims, v3", 3, three_dims, ""},
        {"3 dims, own", -1, three_dims, ""},
        {"no dims, v1", 1, no_dims, no_dims_refused.c_str()},
        // Read back as no input at all.
        {"no dims, v3", 3, no_dims, no_dims_refused.c_str()},
        {"no dims, own", -1, no_dims, no_dims_refused.c_str()},
        {"QuantizedInstBatchNormCxx", 3, quantized_norm,
         "proto file cannot be written: layer norm (InstBatchNormCxx) is quantized, and this format has no "
         "quantized text of its kind"},
        {"kind without text", -1, no_text,
         "proto file cannot be written: layer ip (InnerProduct) is of a kind this format has no type text for"},
        {"parameters without coder", -1, coderless_kind,
         "proto file cannot be written: layer ip (InnerProduct) has parameters no coder of this format writes"},
        {"no output", 3, no_output, "proto file cannot be written: the model has no output"},
    };
    for (const Case& c : cases) {
        SmallModel model;
        c.change(model);
        const Status status = MakePacker(c.version, model)->Pack(Path("m.proto"), Path("m.model"));
        if (!*c.message) {
            EXPECT_EQ(status, KRN_OK) << c.what;
            // The files are removed before the next case, because a refusal is expected to leave
            // an empty directory.
            std::filesystem::remove(Path("m.proto"));
            std::filesystem::remove(Path("m.model"));
            continue;
        }
        EXPECT_EQ(status, 0x6006) << c.what;
        EXPECT_EQ(status.message(), c.message) << c.what;
        // Checks both files at once: a model refused because of its description must not leave a
        // weight file behind.
        EXPECT_TRUE(Files().empty()) << c.what;
    }
}

// An input reads back of the data type an instance gives it: the declared
// one, else the weights' (half for a model of half filters). The own format
// and version 3 declare every type an input line may hold (0 to 6) and write
// the weights' type of an undeclared input; the input lines of versions 0 to
// 2 declare none, so they refuse (naming the input) any other type than the
// weights' and write nothing.
TEST_F(ModelPackerTest, InputDataTypesReadBackOrAreRefused) {
    struct Case {
        std::string what;
        // DATA_TYPE_AUTO: undeclared.
        DataType declared;
        DataType filter;
    };
    std::vector<Case> cases;
    // Each declared type is tried beside float weights, so in versions 0 to 2 declared float is
    // the one of these that can be written.
    for (int type = 0; type <= 6; ++type) {
        cases.push_back({"declared " + std::to_string(type), static_cast<DataType>(type), DATA_TYPE_FLOAT});
    }
    cases.push_back({"undeclared beside half filters", DATA_TYPE_AUTO, DATA_TYPE_HALF});
    cases.push_back({"declared float beside half filters", DATA_TYPE_FLOAT, DATA_TYPE_HALF});
    cases.push_back({"declared half beside half filters", DATA_TYPE_HALF, DATA_TYPE_HALF});
    // Works out the type by the rule an instance follows: the declared type, else that of the
    // weights. Using it on both sides lets an undeclared input come back as a declared one without
    // failing the test.
    auto given = [](NetStructure& structure, NetResource& resource) {
        return InputDataType(structure, "data", GetNetResourceDataType(&resource));
    };
    for (const Case& c : cases) {
        for (int version : {-1, 0, 1, 2, 3}) {
            SCOPED_TRACE(c.what + ", version " + std::to_string(version));
            SmallModel model;
            // SmallModel declares float for "data", so the entry has to go before an undeclared
            // input can be tried.
            model.structure.input_data_types.erase("data");
            if (c.declared != DATA_TYPE_AUTO) {
                model.structure.input_data_types["data"] = c.declared;
            }
            auto& filter = std::static_pointer_cast<ConvLayerResource>(model.resource.layer_resources["conv1"])
                               ->filter_handle;
            // Keeps the number of values and changes their width: 108 values take 432 bytes as
            // floats and 216 as halves.
            filter = Buffer(c.filter, filter.GetDataCount() * DataTypeUtils::GetBytesSize(c.filter),
                            filter.GetBufferDims());
            // Taken before packing, since it decides below whether the writer has to refuse. Half
            // filters beside an undeclared input give half and are written; beside a declared
            // float they are refused by versions 0 to 2.
            const DataType type = given(model.structure, model.resource);
            const Status status = MakePacker(version, model)->Pack(Path("m.proto"), Path("m.model"));
            if (version >= 0 && version <= 2 && type != c.filter) {
                EXPECT_EQ(status, 0x6006);
                // A type without a name gives an empty string here, and the message then shows its
                // number instead.
                const std::string named = DataTypeUtils::GetDataTypeString(type);
                EXPECT_EQ(status.message(), "proto file cannot be written: input data is of data type " +
                                                (named.empty() ? std::to_string(type) : named) +
                                                ", which this format cannot declare (it reads back as " +
                                                DataTypeUtils::GetDataTypeString(c.filter) + ")");
                EXPECT_TRUE(Files().empty());
                continue;
            }
            ASSERT_EQ(status, KRN_OK) << status.description();
            KRN read;
            ASSERT_EQ(ReadBack(read, version, Read(Path("m.proto")), Read(Path("m.model"))), KRN_OK);
            EXPECT_EQ(given(*read.GetNetStructure(), *read.GetNetResource()), type);
            std::filesystem::remove(Path("m.proto"));
            std::filesystem::remove(Path("m.model"));
        }
    }
}

// Buffers whose stored dims a layer reads: a binary layer's constant (its
// broadcast), a gather's stored data and indices, a scatter's stored indices,
// a matrix product's weight in a position, a constant of the resource that a
// layer reads as a blob. The second format's versions 0 to 2 drop dims, so
// they refuse such a buffer with dims, naming the layer, and write nothing;
// version 3 and the own format keep them. No writer keeps the dims of a
// buffer of no bytes. Buffers without dims, or whose dims nothing reads, are
// written by every writer. Every writer keeps a buffer's data type (int32
// indices and constants among them).
TEST_F(ModelPackerTest, DimsALayerReadsAreKeptOrRefused) {
    struct Case {
        const char* what;
        std::function<void(SmallModel&)> add;
        // After "model file cannot be written: "; "" when every writer packs.
        std::string refusal;
        // The buffer as read back.
        std::function<const RawBuffer&(NetResource&)> buffer;
        // The own format and version 3 refuse too (a buffer of no bytes).
        bool refused_everywhere = false;
    };
    // Returns a function that adds a binary layer with a stored constant. The captures are copies,
    // because the returned function is called long after these parameters are gone.
    auto binary = [](LayerType type, const char* text, RawBuffer constant) {
        return [=](SmallModel& m) {
            auto operand = std::make_shared<EltwiseLayerResource>();
            operand->constant = constant;
            m.Add(type, text, "add", {"out"}, {"sum"}, std::make_shared<MultidirBroadcastLayerParam>(), operand);
        };
    };
    // The return type has to be spelled out. Otherwise the lambda would return a copy, and the
    // reference given out by the std::function would point to a temporary. The referenced buffer
    // belongs to the record in the resource and lives as long as that.
    auto constant_of = [](NetResource& r) -> const RawBuffer& {
        return std::static_pointer_cast<EltwiseLayerResource>(r.layer_resources["add"])->constant;
    };
    // Both buffers are filled in every case, and the two flags tell which one the layer reads from
    // the resource. The writer must look at the flags: with just `data` set, the refusal names the
    // data and says nothing of the indices, which have dims too.
    auto gather = [](bool data, bool indices, DimsVector indices_dims = {2}) {
        return [=](SmallModel& m) {
            auto param = std::make_shared<GatherLayerParam>();
            param->data_in_resource = data;
            param->indices_in_resource = indices;
            auto operands = std::make_shared<GatherLayerResource>();
            operands->data = Buffer(DATA_TYPE_FLOAT, 32, {4, 2});
            operands->indices = Buffer(DATA_TYPE_INT32, 8, indices_dims);
            m.Add(LAYER_GATHER, "Gather", "gather",
                  data ? std::vector<std::string>{"out"} : std::vector<std::string>{"out", "out"}, {"g"}, param,
                  operands);
        };
    };
    auto gathered = [](NetResource& r) { return static_cast<GatherLayerResource*>(r.layer_resources["gather"].get()); };
    auto data_of = [=](NetResource& r) -> const RawBuffer& { return gathered(r)->data; };
    auto indices_of = [=](NetResource& r) -> const RawBuffer& { return gathered(r)->indices; };
    // Takes the dims as a parameter, since the same eight bytes of indices are refused with dims
    // and written without.
    auto scatter = [](DimsVector indices_dims) {
        return [=](SmallModel& m) {
            auto operands = std::make_shared<ScatterLayerResource>();
            operands->indices = Buffer(DATA_TYPE_INT32, 8, indices_dims);
            m.Add(LAYER_SCATTER, "Scatter", "scatter", {"out", "out"}, {"s"}, std::make_shared<ScatterLayerParam>(),
                  operands);
        };
    };
    auto scattered = [](NetResource& r) -> const RawBuffer& {
        return std::static_pointer_cast<ScatterLayerResource>(r.layer_resources["scatter"])->indices;
    };
    // The weight has dims in both uses; the position decides whether the layer reads them. With -1
    // the weight is not used, so losing its dims changes nothing and every version packs it.
    auto matmul = [](int position) {
        return [=](SmallModel& m) {
            auto param = std::make_shared<MatMulLayerParam>();
            param->weight_position = position;
            auto weight = std::make_shared<MatMulLayerResource>();
            weight->weight = Buffer(DATA_TYPE_FLOAT, 24, {3, 2});
            m.Add(LAYER_MATMUL, "MatMul", "matmul", {"out"}, {"product"}, param, weight);
        };
    };
    auto weight_of = [](NetResource& r) -> const RawBuffer& {
        return std::static_pointer_cast<MatMulLayerResource>(r.layer_resources["matmul"])->weight;
    };
    auto read_constant = [](RawBuffer constant) {
        return [=](SmallModel& m) {
            *m.resource.constants["k"] = constant;
            // Listing "k" among the inputs is what makes its dims matter. In the plain SmallModel
            // the same constant has dims {2} as well and is written by every version.
            m.Add(LAYER_ADD, "Add", "add", {"out", "k"}, {"sum"}, std::make_shared<MultidirBroadcastLayerParam>(),
                  nullptr);
        };
    };
    auto constant_k = [](NetResource& r) -> const RawBuffer& { return *r.constants["k"]; };
    const std::string cannot_hold = ", which this format cannot hold";
    // The cases come in pairs, with and without dims, to show that the dims and not the buffer are
    // the reason to refuse. The constant of no bytes is the exception: its dims [0] cannot be kept
    // by any writer, so it is refused in all five versions.
    const Case cases[] = {
        {"constant of its own batch", binary(LAYER_ADD, "Add", Buffer(DATA_TYPE_FLOAT, 96, {2, 3, 2, 2})),
         "layer add (Add) has a constant of dims [2, 3, 2, 2]" + cannot_hold, constant_of},
        {"constant along the width", binary(LAYER_MUL, "Mul", Buffer(DATA_TYPE_FLOAT, 12, {3})),
         "layer add (Mul) has a constant of dims [3]" + cannot_hold, constant_of},
        // Against a scalar input, [1] makes an output of one dim.
        {"single value of one dim", binary(LAYER_SUB, "Sub", Buffer(DATA_TYPE_FLOAT, 4, {1})),
         "layer add (Sub) has a constant of dims [1]" + cannot_hold, constant_of},
        {"constant without dims", binary(LAYER_ADD, "Add", Buffer(DATA_TYPE_FLOAT, 12)), "", constant_of},
        {"int32 constant without dims", binary(LAYER_ADD, "Add", Buffer(DATA_TYPE_INT32, 12)), "", constant_of},
        {"constant of no bytes", binary(LAYER_ADD, "Add", Buffer(DATA_TYPE_FLOAT, 0, {0})),
         "layer add (Add) has a constant of dims [0]" + cannot_hold, constant_of, true},
        {"gather's stored data", gather(true, false),
         "layer gather (Gather) has stored data of dims [4, 2]" + cannot_hold, data_of},
        {"gather's stored indices", gather(false, true),
         "layer gather (Gather) has stored indices of dims [2]" + cannot_hold, indices_of},
        {"gather's stored indices without dims", gather(false, true, {}), "", indices_of},
        {"scatter's stored indices", scatter({1, 2}),
         "layer scatter (Scatter) has stored indices of dims [1, 2]" + cannot_hold, scattered},
        {"scatter's stored indices without dims", scatter({}), "", scattered},
        {"weight of a matrix product", matmul(1), "layer matmul (MatMul) has a weight of dims [3, 2]" + cannot_hold,
         weight_of},
        // Without a position the product reads two inputs, not the weight.
        {"weight of no position", matmul(-1), "", weight_of},
        {"constant read by a layer", read_constant(Buffer(DATA_TYPE_FLOAT, 8, {2})),
         "layer add (Add) reads the constant \"k\" of dims [2]" + cannot_hold, constant_k},
        {"int32 constant read by a layer", read_constant(Buffer(DATA_TYPE_INT32, 8, {2})),
         "layer add (Add) reads the constant \"k\" of dims [2]" + cannot_hold, constant_k},
        {"int32 constant without dims read by a layer", read_constant(Buffer(DATA_TYPE_INT32, 8)), "", constant_k},
    };
    for (const Case& c : cases) {
        for (int version : {-1, 0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            SmallModel model;
            c.add(model);
            const Status status = MakePacker(version, model)->Pack(Path("m.proto"), Path("m.model"));
            const bool keeps = version < 0 || version == 3;
            // Versions 0 to 2 have to refuse where a refusal is given; the others just for the
            // case marked as refused everywhere.
            if (!c.refusal.empty() && (!keeps || c.refused_everywhere)) {
                EXPECT_EQ(status, 0x6006);
                EXPECT_EQ(status.message(), "model file cannot be written: " + c.refusal);
                EXPECT_TRUE(Files().empty());
                continue;
            }
            ASSERT_EQ(status, KRN_OK) << status.description();
            KRN read;
            ASSERT_EQ(ReadBack(read, version, Read(Path("m.proto")), Read(Path("m.model"))), KRN_OK);
            const RawBuffer& back = c.buffer(*read.GetNetResource());
            const RawBuffer& packed = c.buffer(model.resource);
            // Where the writer accepted a buffer although it drops dims, it must come back with
            // none. For the unused matrix weight this means {3, 2} in version 3 and nothing in
            // version 1.
            EXPECT_EQ(back.GetBufferDims(), keeps ? packed.GetBufferDims() : DimsVector());
            EXPECT_EQ(back.GetDataType(), packed.GetDataType());
            std::filesystem::remove(Path("m.proto"));
            std::filesystem::remove(Path("m.model"));
        }
    }
}

// A layer built in code carries no type text: it goes under the format's
// plain text of its kind, "BiasAdd" (listed after two quantized texts of the
// kind, which would mark it quantized when read).
TEST_F(ModelPackerTest, KindWithoutItsOwnTextGoesUnderThePlainText) {
    for (int version : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(version);
        SmallModel model;
        auto bias = std::make_shared<BiasAddLayerResource>();
        bias->bias_handle = Buffer(DATA_TYPE_FLOAT, 12, {3});
        // The empty type text is the point of this test. Add derives the quantized flag from it,
        // so the layer counts as not quantized, and its type alone is left to choose the text.
        model.Add(LAYER_BIAS_ADD, "", "bias", {"out"}, {"biased"}, std::make_shared<LayerParam>(), bias);
        model.structure.outputs.insert("biased");
        nimbo_test::PackedNet packed;
        ASSERT_EQ(nimbo_test::PackNet(model.structure, model.resource, version, &packed), KRN_OK);
        KRN krn;
        ASSERT_EQ(ReadBack(krn, version, packed.proto, packed.model), KRN_OK);
        const LayerInfo& back = *krn.GetNetStructure()->layers.back();
        EXPECT_EQ(back.type, LAYER_BIAS_ADD);
        EXPECT_EQ(back.type_str, "BiasAdd");
        // Would be true if the writer took the first text listed for the kind, because readers
        // derive the flag from the "Quantized" prefix.
        EXPECT_FALSE(back.param->quantized);
        auto* read = dynamic_cast<BiasAddLayerResource*>(krn.GetNetResource()->layer_resources["bias"].get());
        ASSERT_NE(read, nullptr);
        ExpectSameBuffer(bias->bias_handle, read->bias_handle, version == -1 || version == 3, "bias");
    }
}

// Which name of a two-layer model a case gives: input in -> Convolution L1
// -> mid -> ReLU L2 -> output out.
enum class NameRole { kLayer, kBlob, kInput, kOutput };

// Gives the tested name to one place and fixed names to the rest, so a refusal can have just one
// cause.
SmallModel TwoLayers(NameRole role, const std::string& name) {
    const std::string layer = role == NameRole::kLayer ? name : "L1";
    const std::string in = role == NameRole::kInput ? name : "in";
    const std::string mid = role == NameRole::kBlob ? name : "mid";
    const std::string out = role == NameRole::kOutput ? name : "out";
    SmallModel model;
    // Throws away the five layers that the constructor made. SmallModel is used here for its Add
    // and Conv helpers.
    model.structure = NetStructure();
    model.resource = NetResource();
    model.structure.input_shapes[in] = {1, 2, 4, 4};
    model.structure.outputs = {out};
    auto weights = std::make_shared<ConvLayerResource>();
    // 2 * 2 * 1 * 1 values of four bytes, 16 in all.
    weights->filter_handle = Buffer(DATA_TYPE_FLOAT, 16, {2, 2, 1, 1});
    model.Add(LAYER_CONVOLUTION, "Convolution", layer, {in}, {mid}, SmallModel::Conv(2, 2, 1, 0), weights);
    model.Add(LAYER_RELU, "ReLU", "L2", {mid}, {out}, std::make_shared<LayerParam>(), nullptr);
    return model;
}

// Every writer writes a name so that it reads back as the same name, or
// refuses the model (0x6006, naming the layer and the name; an input by
// itself) before it writes anything. The plain formats hold a name that is not
// empty, holds no comma, double quote, blank, line feed or zero byte, and
// neither begins nor ends with a control character; an input's holds no ':'.
// Version 2 scrambles the names of layer lines into text that holds any name
// but the empty one, while its input and output lines are plain and its blob
// list (not read) must still not be split at a comma.
TEST_F(ModelPackerTest, NamesReadBackAsTheSameOrAreRefused) {
    struct Case {
        NameRole role;
        std::string name;
        bool plain_refused;
        bool v2_refused;
        // The name as the message shows it.
        std::string shown;
    };
    // `shown` is the name as it appears in messages: control characters and zero bytes become \x
    // and two hex digits, so a tab is \x09. It is left empty where nothing is refused. A tab
    // inside a name is accepted, at its start it is not. The bytes above 0x7F in the UTF-8 name
    // are no control characters and pass as they are.
    const Case cases[] = {
        {NameRole::kLayer, "c,v", true, false, "c,v"},
        {NameRole::kLayer, "c\"v", true, false, "c\"v"},
        {NameRole::kLayer, "c v", true, false, "c v"},
        {NameRole::kLayer, "\tcv", true, false, "\\x09cv"},
        {NameRole::kLayer, "cv\r", true, false, "cv\\x0D"},
        {NameRole::kLayer, "c\nv", true, false, "c\\x0Av"},
        {NameRole::kLayer, std::string("c\0v", 3), true, false, "c\\x00v"},
        {NameRole::kLayer, "", true, true, ""},
        {NameRole::kLayer, "c\tv", false, false, ""},
        {NameRole::kLayer, "c:v", false, false, ""},
        {NameRole::kLayer, "conv1.weight/2_a-b", false, false, ""},
        {NameRole::kLayer, std::string("\xE5\xB1\x82") + "1", false, false, ""},
        {NameRole::kBlob, "o,1", true, true, "o,1"},
        {NameRole::kBlob, std::string{'o', '\0', '1'}, true, true, "o\\x001"},
        {NameRole::kBlob, "o\"1", true, false, "o\"1"},
        {NameRole::kBlob, "o 1", true, false, "o 1"},
        {NameRole::kBlob, "o:1", false, false, ""},
        {NameRole::kBlob, "blk_3/out.0-x", false, false, ""},
        {NameRole::kOutput, "o,1", true, true, "o,1"},
        {NameRole::kOutput, "o\"1", true, true, "o\"1"},
        {NameRole::kOutput, "o 1", true, true, "o 1"},
        {NameRole::kOutput, "o\n", true, true, "o\\x0A"},
        {NameRole::kOutput, "o:1", false, false, ""},
        {NameRole::kOutput, "prob/1.2_-", false, false, ""},
        {NameRole::kInput, "d:1", true, true, "d:1"},
        {NameRole::kInput, "d 1", true, true, "d 1"},
        {NameRole::kInput, "d,1", true, true, "d,1"},
        {NameRole::kInput, "d\t1", false, false, ""},
        {NameRole::kInput, "input.1/x_2-y", false, false, ""},
    };
    for (const Case& c : cases) {
        for (int version : {-1, 0, 1, 2, 3}) {
            SCOPED_TRACE("name \"" + c.name + "\", role " + std::to_string(static_cast<int>(c.role)) + ", version " +
                         std::to_string(version));
            SmallModel model = TwoLayers(c.role, c.name);
            // Old files are put in place first, so that a writer which truncates or replaces a
            // file before it has checked all names is caught.
            Write(Path("m.proto"), "old proto");
            Write(Path("m.model"), "old model");
            const Status status = MakePacker(version, model)->Pack(Path("m.proto"), Path("m.model"));
            // Version 2 has its own column, since scrambled layer lines can hold a quote or a
            // blank that the plain formats cannot.
            if (version == 2 ? c.v2_refused : c.plain_refused) {
                EXPECT_EQ(status, 0x6006);
                const std::string& message = status.message();
                // rfind with position 0 matches at the very start or not at all, so this checks
                // the beginning of the message.
                EXPECT_EQ(message.rfind("proto file cannot be written: ", 0), 0u) << message;
                EXPECT_NE(message.find("\"" + c.shown + "\""), std::string::npos) << message;
                // A blob is reported through the layer that produces it: L1 for the blob in the
                // middle, L2 for the output. For a bad layer name the kind is all that is looked
                // for here, as the name itself was checked above.
                const char* named = c.role == NameRole::kInput    ? "input \""
                                    : c.role == NameRole::kOutput ? "layer L2 (ReLU)"
                                    : c.role == NameRole::kBlob   ? "layer L1 (Convolution)"
                                                                  : "(Convolution)";
                EXPECT_NE(message.find(named), std::string::npos) << message;
                EXPECT_EQ(Read(Path("m.proto")), "old proto");
                EXPECT_EQ(Read(Path("m.model")), "old model");
                // The listing also rules out temporary files left over from the attempt.
                EXPECT_EQ(Files(), (std::vector<std::string>{"m.model", "m.proto"}));
                continue;
            }
            ASSERT_EQ(status, KRN_OK) << status.description();
            KRN krn;
            ASSERT_EQ(ReadBack(krn, version, Read(Path("m.proto")), Read(Path("m.model"))), KRN_OK);
            const NetStructure& back = *krn.GetNetStructure();
            EXPECT_EQ(back.outputs, model.structure.outputs);
            ASSERT_EQ(back.input_shapes.size(), 1u);
            EXPECT_EQ(back.input_shapes.begin()->first, model.structure.input_shapes.begin()->first);
            ASSERT_EQ(back.layers.size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(back.layers[i]->name, model.structure.layers[i]->name);
                EXPECT_EQ(back.layers[i]->inputs, model.structure.layers[i]->inputs);
                EXPECT_EQ(back.layers[i]->outputs, model.structure.layers[i]->outputs);
            }
            // The weight record carries the layer's name in the model file, separately from the
            // description. Both have to come back as the same name, or the layer would not find
            // its weights.
            EXPECT_EQ(krn.GetNetResource()->layer_resources.count(model.structure.layers[0]->name), 1u);
        }
    }
}

// Puts a comma after each value, so {1, 2} becomes "1,2," and an empty list stays empty.
template <typename T>
std::string Joined(const std::vector<T>& values) {
    std::ostringstream out;
    for (const T& value : values) {
        out << value << ',';
    }
    return out.str();
}

// The fields of the parameter records of an ncnn model, read directly (no
// coder involved): what a record read back must hold again.
std::string Fields(const LayerParam* param) {
    // Tries the known record classes one after another and prints the fields of the first that
    // fits. Other records give one fixed text, so two of them compare equal whatever they hold,
    // and a missing record gives an empty string.
    std::ostringstream out;
    if (auto* conv = dynamic_cast<const ConvLayerParam*>(param)) {
        out << "conv pad type " << conv->pad_type << " channels " << conv->input_channel << ' ' << conv->output_channel
            << " pads " << Joined(conv->pads) << " kernels " << Joined(conv->kernels) << " strides "
            << Joined(conv->strides) << " dilations " << Joined(conv->dilations) << " group " << conv->group << " bias "
            << conv->has_bias << " activation " << conv->activation_type;
    } else if (auto* pool = dynamic_cast<const PoolingLayerParam*>(param)) {
        out << "pool " << pool->pool_type << " pad type " << pool->pad_type << " ceil " << pool->ceil_mode << " pads "
            << Joined(pool->pads) << " kernels " << Joined(pool->kernels_declared) << " strides "
            << Joined(pool->strides) << " global " << pool->is_global << " adaptive " << pool->is_adaptive;
    } else if (auto* pad = dynamic_cast<const PadLayerParam*>(param)) {
        out << "pad " << Joined(pad->pads) << " type " << pad->pad_type << " value " << pad->value;
    } else if (auto* resize = dynamic_cast<const UpsampleLayerParam*>(param)) {
        out << "upsample " << resize->mode << " align " << resize->align_corners << " scales " << Joined(resize->scales)
            << " sizes " << Joined(resize->sizes);
    } else if (auto* norm = dynamic_cast<const InstanceNormLayerParam*>(param)) {
        out << "instance norm " << norm->channels << " eps " << norm->eps;
    } else if (auto* elu = dynamic_cast<const EluLayerParam*>(param)) {
        out << "elu " << elu->alpha;
    } else if (auto* pow = dynamic_cast<const PowLayerParam*>(param)) {
        out << "pow " << pow->exponent << ' ' << pow->scale << ' ' << pow->shift;
    } else if (auto* prelu = dynamic_cast<const PReluLayerParam*>(param)) {
        out << "prelu shared " << prelu->channel_shared;
    } else if (param) {
        out << "record without fields of note";
    }
    return out.str();
}

// What the coder of the record's layer (a blob scale's, for a record under
// no layer's name) writes of it in the records of the variant: every kind of
// weight record, byte for byte, with what the variant keeps of its dims.
std::string Weights(int version, NetStructure& structure, const std::string& name, LayerResource* resource) {
    // Null for a blob scale, whose record name belongs to no layer. A layer that is found takes
    // precedence, which matters for a layer whose own name contains "_scale_data_".
    const std::shared_ptr<LayerInfo> layer = GetLayerInfoFromName(&structure, name);
    std::ostringstream out;
    std::unique_ptr<Serializer> serializer = version < 0 ? std::make_unique<Serializer>(out)
                                                         : std::make_unique<corvnetv3::Serializer>(out, version);
    const Status status = testing_coders::Coder(layer ? layer->type : LAYER_BLOB_SCALE)
                              ->SaveResource(*serializer, layer ? layer->param.get() : nullptr, resource);
    // A refusal is returned as text, so comparing two results shows the message instead of two
    // equal, incomplete outputs.
    return status == KRN_OK ? out.str() : "<refused> " + status.message();
}

// A model read from ncnn carries ncnn type texts, some unknown to these
// formats (ConvolutionDepthWise, Padding, ELU, InstanceNorm, UnaryOp,
// BinaryOp), some naming other kinds there (Interp, BatchNorm, a ReLU with a
// slope that is a PReLU), and pads uneven at the two ends of an axis (a
// pooling's, a deconvolution's output pad). Every writer gives each layer the
// format's text of its kind and its coder's tokens: it reads back as the same
// layers with the same parameters and weights (a BinaryOp's constant among
// them), a layer whose name holds the text blob-scale records are filed under
// ("_scale_data_") included.
TEST_F(ModelPackerTest, NcnnModelReadsBackAsTheSameLayers) {
    // ncnn's text format: a magic number, the counts, then one line for each layer with type,
    // name, blob counts, blobs and key=value parameters. The order of the lines matters, since the
    // weights below are read in the same order.
    const std::string param =
        "7767517\n14 15\n"
        "Input data 0 1 data 0=6 1=6 2=2\n"
        "ConvolutionDepthWise dw_scale_data_ 1 1 data a 0=2 1=3 4=1 5=0 6=18 7=2\n"
        "BatchNorm bn 1 1 a b 0=2\n"
        "ReLU leaky 1 1 b c 0=0.125\n"
        "Padding pad 1 1 c d 0=1 1=0 2=2 3=1 4=0 5=0.5\n"
        "ELU elu 1 1 d e 0=0.5\n"
        "MemoryData k 0 1 k 0=1\n"
        "BinaryOp mul 2 1 e k e2 0=2\n"
        "InstanceNorm in 1 1 e2 f 0=2 1=0.001 2=0\n"
        "UnaryOp exp 1 1 f g 0=7\n"
        "BinaryOp pow 1 1 g h 0=6 1=1 2=2\n"
        "Interp resize 1 1 h h2 0=2 1=2.0 2=2.0\n"
        "Pooling pool 1 1 h2 i 0=0 1=3 2=2 3=0 13=1 14=1 15=0 5=0\n"
        "Deconvolution up 1 1 i out 0=2 1=3 3=2 5=0 6=36 18=1 19=1\n";
    // Values follow in layer order, without names: the depthwise filter, the batch norm, the
    // constant, the deconvolution. A wrong count in one of them would shift all that come after
    // it.
    std::vector<float> weights = {0.0f};  // the depthwise filter's flag word
    // Key 6 of the depthwise layer declares 18 values: two channels of a 3 x 3 kernel, running
    // from -0.9 to 0.8.
    for (int i = 0; i < 18; ++i) {
        weights.push_back(0.1f * static_cast<float>(i - 9));
    }
    // Four pairs for the two channels of the batch norm, in ncnn's order: slope, mean, variance,
    // bias.
    for (float value : {1.0f, 2.0f, 0.5f, -0.5f, 1.0f, 4.0f, 0.0f, 0.25f}) {
        weights.push_back(value);
    }
    weights.push_back(0.75f);  // the MemoryData constant the BinaryOp multiplies by
    // The flag word of the deconvolution's filter, again 0 for plain floats. The 36 values after
    // it are 2 input channels * 2 output channels * 3 * 3.
    weights.push_back(0.0f);
    for (int i = 0; i < 36; ++i) {
        weights.push_back(0.05f * static_cast<float>(i % 7));
    }
    const std::string weight_bytes(reinterpret_cast<const char*>(weights.data()), weights.size() * sizeof(float));

    for (int version : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(version);
        // The model is read anew for each version, so one writer cannot influence what the next
        // one gets.
        KRN ncnn;
        ModelConfig config;
        config.model_type = MODEL_TYPE_NCNN;
        config.params = {param, weight_bytes};
        ASSERT_EQ(ncnn.Init(config), KRN_OK);
        NetStructure& structure = *ncnn.GetNetStructure();
        nimbo_test::PackedNet packed;
        ASSERT_EQ(nimbo_test::PackNet(structure, *ncnn.GetNetResource(), version, &packed), KRN_OK);

        KRN read;
        ASSERT_EQ(ReadBack(read, version, packed.proto, packed.model), KRN_OK);
        const NetStructure& back = *read.GetNetStructure();
        ASSERT_EQ(back.layers.size(), structure.layers.size());
        for (size_t i = 0; i < structure.layers.size(); ++i) {
            const LayerInfo& expected = *structure.layers[i];
            const LayerInfo& actual = *back.layers[i];
            SCOPED_TRACE(expected.name);
            // The type is compared and the type text is not, because the writer replaces ncnn's
            // text by its own format's.
            EXPECT_EQ(actual.type, expected.type) << actual.type_str;
            EXPECT_EQ(actual.inputs, expected.inputs);
            EXPECT_EQ(actual.outputs, expected.outputs);
            EXPECT_EQ(Fields(actual.param.get()), Fields(expected.param.get()));
        }
        auto& read_weights = read.GetNetResource()->layer_resources;
        size_t records = 0;
        for (const auto& record : ncnn.GetNetResource()->layer_resources) {
            // Entries without a record have nothing to write and are not expected back. Those that
            // remain are counted, and the total is compared after the loop to rule out additional
            // ones.
            if (!record.second) {
                continue;
            }
            SCOPED_TRACE(record.first);
            ++records;
            ASSERT_EQ(read_weights.count(record.first), 1u);
            // Both sides are written in the variant under test, so dims that the variant drops are
            // missing from both and the remaining bytes have to be equal.
            EXPECT_EQ(Weights(version, *read.GetNetStructure(), record.first, read_weights[record.first].get()),
                      Weights(version, structure, record.first, record.second.get()));
        }
        EXPECT_EQ(read_weights.size(), records);
    }
}

// A network input that a BinaryOp with the scalar flag lists as its second
// bottom is read by no layer, as one no line lists: the instance refuses a
// Reshape of it, naming it, and so does every packed copy, which reads back
// and packs again byte for byte (the first pack listed it among the blobs,
// the second did not, and the instance took its new dims).
TEST_F(ModelPackerTest, AnInputOnlyAScalarBinaryOpListsIsReadByNoLayer) {
    const std::string param =
        "7767517\n3 3\n"
        "Input data 0 1 data 0=4 1=3 2=2\n"
        "Input y 0 1 y 0=4 1=3 2=2\n"
        "BinaryOp pow 2 1 data y out 0=6 1=1 2=0.5\n";
    // None of the three layers has weights, so the model file is no more than a zero word.
    const std::string weights = nimbo_test::WeightBytes().Int(0).str();
    // "0=4 1=3 2=2" is width, height and channels, that is {1, 2, 3, 4}. The new shapes leave
    // `data` as it is and change just the last dim of `y`, so the refusal can concern no other
    // input.
    const InputShapesMap new_y = {{"data", {1, 2, 3, 4}}, {"y", {1, 2, 3, 5}}};
    const auto reshape_refused = [&](ModelType type, const std::string& proto, const std::string& model) {
        // The instance is created from texts and not from a loaded KRN, so the original and each
        // packed copy go the same way. The ASSERT below leaves this lambda, not the whole test.
        nimbo_test::NcnnInstance made = nimbo_test::CreateModelInstance(type, proto, model, DEVICE_NAIVE);
        ASSERT_TRUE(made.instance) << made.status.description();
        const Status status = made.instance->Reshape(new_y);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "network input y is read by no layer");
    };
    reshape_refused(MODEL_TYPE_NCNN, param, weights);

    KRN ncnn;
    ModelConfig config;
    config.model_type = MODEL_TYPE_NCNN;
    config.params = {param, weights};
    ASSERT_EQ(ncnn.Init(config), KRN_OK);
    for (int version : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(version);
        nimbo_test::PackedNet packed;
        ASSERT_EQ(nimbo_test::PackDescription(*ncnn.GetNetStructure(), *ncnn.GetNetResource(), version, &packed),
                  KRN_OK);
        KRN read;
        ASSERT_EQ(ReadBack(read, version, packed.proto, packed.model), KRN_OK);
        nimbo_test::PackedNet repacked;
        ASSERT_EQ(nimbo_test::PackDescription(*read.GetNetStructure(), *read.GetNetResource(), version, &repacked),
                  KRN_OK);
        // Compares the first packing with a packing of what was read back. A blob that is lost or
        // gained in reading would change the description.
        EXPECT_EQ(repacked.proto, packed.proto);
        EXPECT_EQ(repacked.model, packed.model);
        reshape_refused(version < 0 ? MODEL_TYPE_KRN : MODEL_TYPE_CORVNETV3, packed.proto, packed.model);
    }
}

TEST_F(ModelPackerTest, FailuresLeaveTheOldFiles) {
    Write(Path("m.proto"), "old proto");
    Write(Path("m.model"), "old model");

    // A weight record without coder: refused after its header.
    SmallModel model;
    // Type 11 stands for a kind without coder. The layer gets a weight record all the same, which
    // is what the writer fails on, after it has already written the header.
    model.Add(static_cast<LayerType>(11), "Dropout", "drop", {"out"}, {"dropped"}, std::make_shared<LayerParam>(),
              std::make_shared<LayerResource>());
    Status status = ModelPacker(&model.structure, &model.resource).Pack(Path("m.proto"), Path("m.model"));
    EXPECT_EQ(status, 0x6006);
    EXPECT_EQ(status.message(), "unsupport layer resource type: layer drop (Dropout) has weights no coder of this "
                                "format writes");

    // Nothing to write.
    SmallModel empty;
    // Clears the weight records and leaves the five layers in the structure, so the count in the
    // message below is that of the weight records.
    empty.resource.layer_resources.clear();
    status = ModelPacker(&empty.structure, &empty.resource).Pack(Path("m.proto"), Path("m.model"));
    EXPECT_EQ(status, 0x4001);
    EXPECT_EQ(status.message(), "invalid model: layer count is less than 1");

    // A target that cannot be replaced.
    std::filesystem::create_directory(Path("taken"));
    SmallModel good;
    status = ModelPacker(&good.structure, &good.resource).Pack(Path("m.proto"), Path("taken"));
    EXPECT_EQ(status, 0x6006);
    EXPECT_EQ(status.message(), "model file cannot be written");

    EXPECT_EQ(Read(Path("m.proto")), "old proto");
    EXPECT_EQ(Read(Path("m.model")), "old model");
    // All three failures have happened by now, so this also shows that none of them left a
    // temporary file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"m.model", "m.proto", "taken"}));
    EXPECT_TRUE(std::filesystem::is_empty(Path("taken")));
}

TEST_F(ModelPackerTest, MissingDirectoryAndUnknownVersions) {
    SmallModel model;
    // The directory "none" does not exist and is not created by the packer. The model's path would
    // be fine, but no model file may appear without its description.
    Status status = ModelPacker(&model.structure, &model.resource).Pack(Path("none/m.proto"), Path("m.model"));
    EXPECT_EQ(status, 0x6006);
    EXPECT_EQ(status.message(), "proto file cannot be written");

    // For this packer -1 is simply out of range; the meaning "own format" exists in MakePacker
    // alone. PackModel is called directly as well, to show that it checks the version itself and
    // does not depend on Pack.
    for (int version : {-1, 4}) {
        corvnetv3::ModelPacker packer(&model.structure, &model.resource);
        packer.SetVersion(version);
        EXPECT_EQ(packer.Pack(Path("m.proto"), Path("m.model")), 0x1000) << version;
        EXPECT_EQ(packer.PackModel(Path("m.model")), 0x1000) << version;
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(ModelPackerTest, UnwritableDirectory) {
    // The superuser may write in spite of the permissions, so the failure this test waits for
    // would not happen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    std::filesystem::create_directory(Path("locked"));
    // Without the write permission no file can be created in the directory, though it can still be
    // listed and entered.
    std::filesystem::permissions(Path("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SmallModel model;
    const Status status = ModelPacker(&model.structure, &model.resource).Pack(Path("m.proto"), Path("locked/m.model"));
    EXPECT_EQ(status, 0x6006);
    EXPECT_EQ(status.message(), "model file cannot be written");
    // The description's own directory is writable, yet no m.proto may be left once the model file
    // has failed.
    EXPECT_EQ(Files(), std::vector<std::string>{"locked"});
}

TEST_F(ModelPackerTest, RecordWithoutCoderFailsAfterItsHeader) {
    SmallModel model;
    model.Add(static_cast<LayerType>(11), "Dropout", "drop", {"out"}, {"dropped"}, std::make_shared<LayerParam>(),
              std::make_shared<LayerResource>());
    ModelPacker packer(&model.structure, &model.resource);
    std::ostringstream out;
    std::shared_ptr<Serializer> serializer = std::make_shared<Serializer>(out);
    // Calls the step behind Pack directly, on a stream in memory, to see what it has written by
    // the time it fails.
    EXPECT_EQ(packer.PackResource(model.resource.layer_resources, "drop", serializer), 0x6006);

    std::ostringstream header_bytes;
    Serializer header_serializer(header_bytes);
    layer_header header;
    header.type = static_cast<LayerType>(11);
    header.type_str = "Dropout";
    header.name = "drop";
    header.serialize(header_serializer);
    // Exactly the header and nothing after it. Such output is incomplete, which is why Pack must
    // not let it replace an existing file.
    EXPECT_EQ(out.str(), header_bytes.str());

    int count = 0;
    // With false as second argument the call succeeds although the model still holds the record
    // that PackResource has just refused. What counts here is the number it puts into `count`: 5 +
    // 1 + 1.
    EXPECT_EQ(packer.PackLayers(serializer, false, count), KRN_OK);
    EXPECT_EQ(count, 7) << "five layers, one blob scale, the record without coder";
    // The blob scale has no layer in the structure, so a matching description is made up for it.
    // For a real layer, the last check expects the very pointer that the structure holds.
    EXPECT_EQ(packer.FindLayerInfo("c1_scale_data_")->type, LAYER_BLOB_SCALE);
    EXPECT_EQ(packer.FindLayerInfo("c1_scale_data_")->type_str, "BlobScale");
    EXPECT_EQ(packer.FindLayerInfo("ip"), model.structure.layers[4]);
}

}  // namespace
}  // namespace krni
