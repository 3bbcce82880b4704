/*
 * Runs the ncnn reader over whole param texts and weight bytes, from the header counts through
 * Input lines, blobs and outputs to each layer's weights. Most tests build a Reading, which
 * interprets once in its constructor and keeps the status, so that refusals can be checked as well
 * as loads. A coder registered for the test under the type Probe takes part as a layer; its static
 * members carry the parsed parameters out to the test and the number of floats to read in, so that
 * number must be set before the Reading is built. The last test goes through the KRN facade and
 * then checks what a copied reader shares.
 */
#include "krn/interpreter/ncnn/ncnn_model_interpreter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/krn.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "ncnn_test_helper.h"

namespace krni {
namespace ncnn {
namespace {

using testing_ncnn::WeightBytes;

// Records the parameter map of the last "Probe" line and reads `floats`
// unflagged floats per layer.
class ProbeLayerInterpreter : public AbstractLayerInterpreter {
public:
    // Static because the tests have no hold on the registered coder object. A later Probe line
    // overwrites the map of an earlier one.
    static ParamDict last_params;
    // Tests that change this put it back to 0, since the others give Probe layers just four bytes
    // of weights.
    static int floats;

    // The param pointer is left unset. HeaderLines still finds a param carrying the layer's name,
    // so the reader supplies a plain one.
    Status InterpretProto(std::string, ParamDict param_dict, LayerType& type, LayerParam**) override {
        last_params = param_dict;
        type = LAYER_RELU;
        return Status();
    }
    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo>,
                             LayerResource** resource) override {
        // Success without a resource and without touching the stream, as for a layer that has no
        // weights.
        if (floats == 0) {
            return Status();
        }
        // Handed to the caller before the read, so that it has an owner even when ReadFloats
        // fails.
        auto* r = new InnerProductLayerResource();
        *resource = r;
        return deserializer.ReadFloats(r->weight_handle, floats);
    }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};
ParamDict ProbeLayerInterpreter::last_params;
int ProbeLayerInterpreter::floats = 0;
// The second argument is the type name that starts a param line; a line beginning with "Probe" is
// routed to this class.
REGISTER_NCNN_LAYER_INTERPRETER(ProbeLayerInterpreter, Probe);

struct Reading {
    // The default weights are four zero bytes and not an empty string, because empty weights are
    // refused even when no layer reads any.
    Reading(const std::string& param, const std::string& weights = std::string(4, '\0'))
        : reader(CreateModelInterpreter(MODEL_TYPE_NCNN)) {
        std::vector<std::string> params = {param, weights};
        status = reader->Interpret(params);
    }
    // The structure belongs to the reader, so the pointer is good only while this Reading lives.
    NetStructure* structure() { return reader->GetNetStructure(); }
    std::unique_ptr<AbstractModelInterpreter> reader;
    Status status;
};

TEST(NCNNModelInterpreterTest, HeaderLines) {
    // CRLF endings are accepted, but a last line without its newline does not count, which leaves
    // too few lines. Counts must be split by exactly one space. A layer line must hold as many
    // names as its two counts announce: "1 1 in" lacks one, and "-1 2 a b" is refused although its
    // counts add up to 1. Trailing pieces must have the key=value form, so "0" and "0:1" fail.
    const struct {
        const char* text;
        int code;
        const char* message;
    } cases[] = {
        {"7767517\r\n1 1\r\nProbe p 0 1 out\r\n", KRN_OK, "OK"},
        {"7767517\n1 1\nProbe p 0 1 out", KRNERR_INVALID_NETCFG, "content line <= 3"},
        {"7767517\n1 1\nProbe p 0 1 out\n", KRN_OK, "OK"},
        {"7767518\n1 1\nProbe p 0 1 out\n", KRNERR_INVALID_NETCFG, "invalid_magic_number"},
        {"7767517\n1  1\nProbe p 0 1 out\n", KRNERR_INVALID_NETCFG, "split layer cnt failed"},
        {"7767517\n1 1\nProbe p 1 1 in\n", KRNERR_INVALID_NETCFG, "split layer info error"},
        {"7767517\n1 1\nProbe p -1 2 a b\n", KRNERR_INVALID_NETCFG, "split layer info error"},
        {"7767517\n1 1\nInput data 0\n", KRNERR_INVALID_NETCFG, "split layer info error"},
        {"7767517\n1 1\nProbe p 0 1 out 0\n", KRNERR_INVALID_NETCFG, "split layer param failed"},
        {"7767517\n1 1\nInput data 0 1 data 0:1\n", KRNERR_INVALID_NETCFG, "split input layer failed"},
        // Without an output the fifth piece is a parameter, not a name.
        {"7767517\n1 1\nInput data 0 0 0=3\n", KRNERR_INVALID_NETCFG, "split input layer failed"},
        {"7767517\n1 1\nInput data 0 1 data 0=65536 1=65536 2=1\n", KRNERR_INVALID_NETCFG, "get input dims error"},
        {"7767517\n1 1\nInput data 0 1 data 0=46340 1=46340 2=1\n", KRN_OK, "OK"},
    };
    // The last two rows test the product of the dims: 65536 x 65536 is 4294967296 and does not fit
    // an int, while 46340 x 46340 is 2147395600, just under the limit of 2147483647.
    for (const auto& c : cases) {
        Reading reading(c.text);
        EXPECT_EQ(reading.status.code(), c.code) << c.text;
        // The message of an accepted row is not compared.
        if (c.code != KRN_OK) {
            EXPECT_EQ(reading.status.message(), c.message) << c.text;
        }
    }
    Reading ok(cases[0].text);
    EXPECT_EQ(ok.structure()->model_type, MODEL_TYPE_NCNN);
    ASSERT_EQ(ok.structure()->layers.size(), 1u);
    EXPECT_EQ(ok.structure()->layers[0]->param->name, "p");
}

TEST(NCNNModelInterpreterTest, InputsParametersAndOutputs) {
    // The header's 4 counts the Input lines too, and its 5 counts the blobs data, bare, a0, a1 and
    // b0.
    Reading reading(
        "7767517\n4 5\n"
        "Input data 0 1 data 0=224 1=160 2=3\n"
        "Input bare 0 1 bare\n"
        "Probe a 1 2 data a0 a1\n"
        "Probe b 1 1 a0 b0 -23309=3,1,2,3 1=x 5=" +
        std::string(3000, '7') + "\n");
    ASSERT_EQ(reading.status, KRN_OK) << reading.status.description();
    NetStructure* s = reading.structure();
    // Keys 0, 1 and 2 are width, height and channels; the shape turns them round and puts a batch
    // of 1 in front. An Input line without dims leaves the shape empty, to be given later.
    EXPECT_EQ(s->input_shapes["data"], DimsVector({1, 3, 160, 224}));
    EXPECT_TRUE(s->input_shapes["bare"].empty());
    EXPECT_TRUE(s->input_data_types.empty());
    // Input lines become input shapes, not layers, so two of the four lines remain.
    ASSERT_EQ(s->layers.size(), 2u);
    EXPECT_EQ(s->layers[0]->inputs, std::vector<std::string>({"data"}));
    EXPECT_EQ(s->layers[0]->outputs, std::vector<std::string>({"a0", "a1"}));
    // No layer reads or writes "bare", so it is not among the blobs.
    EXPECT_EQ(s->blobs, std::set<std::string>({"data", "a0", "a1", "b0"}));
    // Outputs are the blobs that no layer reads: a0 is taken by b, which leaves a1 and b0.
    EXPECT_EQ(s->outputs, std::set<std::string>({"a1", "b0"}));

    // A line longer than 2047 characters is read whole.
    ParamDict params = ProbeLayerInterpreter::last_params;
    // A key of -23300 or below marks an array, and 23309 - 23300 gives key 9. The text keeps its
    // leading count, which GetIntList then skips.
    EXPECT_EQ(params[9], "3,1,2,3");
    EXPECT_EQ(GetIntList(params, 9), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(params[5].size(), 3000u);
    // Keys 9, 1 and 5. The value "x" is no number, but it is kept as text and does not stop the
    // reading.
    EXPECT_EQ(params.size(), 3u);
}

TEST(NCNNModelInterpreterTest, UnknownLayersAndWeights) {
    ::testing::internal::CaptureStderr();
    Reading unknown("7767517\n1 1\nExp e 0 1 out\n");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unknown.status, KRNERR_INVALID_NETCFG);
    EXPECT_EQ(unknown.status.message(), "layer e (Exp): this ncnn layer type is not supported");
    // A find from position 0 backwards can match only at the start, so this checks that the log
    // begins with the tag.
    EXPECT_EQ(log.rfind("E/ncnn: ", 0), 0u) << log;
    EXPECT_NE(log.find("layer Exp not supported\n"), std::string::npos) << log;

    const std::string param = "7767517\n1 1\nProbe p 0 1 out\n";
    // The layer would read nothing here, so the refusal comes from the empty weights alone and
    // names no layer.
    ProbeLayerInterpreter::floats = 0;
    Reading no_weights(param, "");
    EXPECT_EQ(no_weights.status, KRNERR_INVALID_CONTENT);
    EXPECT_EQ(no_weights.status.message(), "model content is invalid");

    ProbeLayerInterpreter::floats = 2;
    Reading full(param, WeightBytes().Floats({1, 2}).str());
    EXPECT_EQ(full.status, KRN_OK);
    EXPECT_NE(full.reader->GetNetResource()->layer_resources["p"], nullptr);
    // Four bytes where eight are due. This failure arises inside a layer's read, so the message
    // carries the layer's name and type.
    Reading cut(param, WeightBytes().Floats({1}).str());
    EXPECT_EQ(cut.status, KRNERR_INVALID_CONTENT);
    EXPECT_EQ(cut.status.message(),
              "layer p (Probe): model content is invalid: its weights are cut short or of a size out of range");
    // The static outlives this test and would make later Probe layers read floats their weights do
    // not hold.
    ProbeLayerInterpreter::floats = 0;
}

// With the scalar flag a BinaryOp's scalar is its second operand: a second
// bottom the line lists is read by no layer, and is no network output either
// (it was the Power's exponent input, refused as fed with every forward). An
// op that takes no scalar is refused as with one bottom; without the flag
// both bottoms are operands.
TEST(NCNNModelInterpreterTest, ABinaryOpWithAScalarReadsItsFirstBottomAlone) {
    // A row with a refusal checks just the message; its type and inputs are not looked at.
    const struct {
        const char* op;
        LayerType type;
        std::vector<std::string> inputs;
        const char* refusal;
    } cases[] = {
        {"0=6 1=1 2=0.5", LAYER_POWER, {"a"}, nullptr},
        {"0=0", LAYER_ADD, {"a", "b"}, nullptr},
        {"0=0 1=1 2=2", LAYER_NOT_SUPPORT, {}, "ncnn BinaryOp 0 with a scalar operand (1=1) is not supported now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // The Probe layer produces both a and b, so each bottom has a source and b is left unread
        // only by the scalar row.
        Reading reading(
            "7767517\n3 4\nInput data 0 1 data 0=4 1=4 2=2\nProbe p 1 2 data a b\n"
            "BinaryOp op 2 1 a b out " +
            std::string(c.op) + "\n");
        if (c.refusal) {
            EXPECT_EQ(reading.status.message(), std::string("layer op (BinaryOp): ") + c.refusal);
            continue;
        }
        ASSERT_EQ(reading.status, KRN_OK) << reading.status.description();
        NetStructure* s = reading.structure();
        ASSERT_EQ(s->layers.size(), 2u);
        // Index 1, because the Probe layer is first and the Input line adds no layer.
        EXPECT_EQ(s->layers[1]->type, c.type);
        EXPECT_EQ(s->layers[1]->inputs, c.inputs);
        EXPECT_EQ(s->outputs, std::set<std::string>({"out"}));
    }
}

// Input, Pooling, InnerProduct with half weights and a bias, Normalize, read
// through the engine facade.
TEST(NCNNModelInterpreterTest, SmallModelThroughFacade) {
    // Global pooling reduces the 2 x 4 x 4 input to 2 values, so 3 outputs need 2 x 3 = 6 weights,
    // the count on the fc line.
    const std::string param =
        "7767517\n4 4\n"
        "Input data 0 1 data 0=4 1=4 2=2\n"
        "Pooling pool 1 1 data pooled 0=1 4=1\n"
        "InnerProduct fc 1 1 pooled fc 0=3 1=1 2=6\n"
        "Normalize norm 1 1 fc out 0=0 1=1 2=0.001\n";
    // Six halves (1.0 = 0x3C00), then three float biases.
    const std::string weights =
        WeightBytes().Int(0x01306B47).Int(0x3C003C00).Int(0x3C003C00).Int(0x3C003C00).Floats({0.5f, 1, 2}).str();
    ModelConfig config;
    config.model_type = MODEL_TYPE_NCNN;
    // The order is fixed: param text first, weight bytes second.
    config.params = {param, weights};
    KRN krn;
    Status status = krn.Init(config);
    ASSERT_EQ(status, KRN_OK) << status.description();
    NetStructure* s = krn.GetNetStructure();
    NetResource* resource = krn.GetNetResource();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(s->model_type, MODEL_TYPE_NCNN);
    EXPECT_EQ(s->input_shapes["data"], DimsVector({1, 2, 4, 4}));
    ASSERT_EQ(s->layers.size(), 3u);
    EXPECT_EQ(s->outputs, std::set<std::string>({"out"}));

    auto pool = std::dynamic_pointer_cast<PoolingLayerParam>(s->layers[0]->param);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(s->layers[0]->type, LAYER_POOLING);
    EXPECT_EQ(pool->pool_type, 1);
    EXPECT_EQ(pool->kernels, DimsVector({0, 0}));

    auto fc = std::dynamic_pointer_cast<InnerProductLayerParam>(s->layers[1]->param);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->num_output, 3);
    EXPECT_EQ(fc->weight_data_size, 6);
    // Resources are looked up by layer name; that the output blob is also called "fc" plays no
    // part.
    auto* weights_record = dynamic_cast<InnerProductLayerResource*>(resource->layer_resources["fc"].get());
    ASSERT_NE(weights_record, nullptr);
    EXPECT_EQ(weights_record->weight_handle.GetDataType(), DATA_TYPE_HALF);
    // Six halves fill 12 bytes, already a multiple of 4, so the bias follows without padding. Its
    // last value can be 2.0 only if the read began at the right byte.
    EXPECT_EQ(weights_record->weight_handle.GetBytesSize(), 12);
    ASSERT_EQ(weights_record->bias_handle.GetBytesSize(), 12);
    EXPECT_EQ(weights_record->bias_handle.data<float>()[2], 2.0f);

    auto norm = std::dynamic_pointer_cast<NormalizeLayerParam>(s->layers[2]->param);
    ASSERT_NE(norm, nullptr);
    EXPECT_EQ(norm->channel_shared, 1);
    EXPECT_FLOAT_EQ(norm->epsilon, 0.001f);
    // A layer without weights still gets an entry under its name; just the key is checked, not
    // what it holds.
    EXPECT_EQ(resource->layer_resources.count("norm"), 1u);

    // A copy owns its structure and records (instances rewrite theirs); the
    // weights stay shared.
    Reading reader(param, weights);
    std::shared_ptr<AbstractModelInterpreter> copy = reader.reader->Copy();
    ASSERT_NE(copy, nullptr);
    const NetStructure* copied = copy->GetNetStructure();
    ASSERT_EQ(copied->layers.size(), 3u);
    for (size_t i = 0; i < copied->layers.size(); ++i) {
        EXPECT_NE(copied->layers[i], reader.structure()->layers[i]) << i;
        EXPECT_NE(copied->layers[i]->param, reader.structure()->layers[i]->param) << i;
    }
    // The copied param must still be a PoolingLayerParam with its values, not a bare base object.
    auto copied_pool = std::dynamic_pointer_cast<PoolingLayerParam>(copied->layers[0]->param);
    ASSERT_NE(copied_pool, nullptr);
    EXPECT_EQ(copied_pool->pool_type, 1);
    // Equal pointers: both readers refer to one and the same resource.
    EXPECT_EQ(copy->GetNetResource()->layer_resources["fc"], reader.reader->GetNetResource()->layer_resources["fc"]);
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
