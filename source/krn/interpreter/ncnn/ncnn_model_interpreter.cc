/*
 * Builds the engine's network from an ncnn param text and its weight bytes. Each Input line
 * records a shape, and each other line becomes a layer through the coder registered for its ncnn
 * name, sometimes followed by an activation layer. The weights are then read from one stream in
 * layer order, the optimizer runs over structure and weights, and the network outputs are worked
 * out last. The steps share the net structure, the net resource and the set of listed bottoms that
 * layers do not read.
 */
#include "krn/interpreter/ncnn/ncnn_model_interpreter.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "krn/core/macro.h"
#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/krn/layer_interpreter/proto_tokens.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_fused_activation.h"
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/split_utils.h"

namespace krni {
namespace ncnn {

namespace {

constexpr int kMagicNumber = 7767517;
const char* const kLogTag = "ncnn";

// Pieces of a layer line before its parameters: type, name, two counts, the
// blob names. Counts come from the file, so they are checked against the
// pieces the line holds; -1 when they do not fit.
int64_t ParamStart(const std::vector<std::string>& pieces) {
    if (pieces.size() < 4) {
        return -1;
    }
    const int64_t input_count = ProtoTokenReader::ParseInt(pieces[2]);
    const int64_t output_count = ProtoTokenReader::ParseInt(pieces[3]);
    // Added in 64 bits, so two huge counts cannot wrap round and pass the check. For "ReLU relu1 1
    // 1 a b 0=0.1" the start is 4 + 1 + 1 = 6, the index of the first parameter; a start equal to
    // the piece count means there are none.
    const int64_t start = 4 + input_count + output_count;
    if (input_count < 0 || output_count < 0 || start > static_cast<int64_t>(pieces.size())) {
        return -1;
    }
    return start;
}

Status SplitLayerInfoError() {
    return Status(KRNERR_INVALID_NETCFG, "split layer info error");
}

// A layer's refusal with the layer named, so that the caller who only sees
// the status knows which line to mend.
Status LayerRefusal(const LayerInfo& layer, const Status& status) {
    // The code is kept, so callers can still tell the kinds of failure apart; only the message
    // gains the layer's label.
    return Status(status.code(), LayerLabel(layer) + ": " + status.message());
}

std::shared_ptr<AbstractLayerInterpreter> FindInterpreter(const std::string& type_name) {
    auto& interpreters = NCNNModelInterpreter::GetLayerInterpreterMap();
    auto found = interpreters.find(type_name);
    // A name stored with a null coder counts as missing, so callers have one null case to handle.
    if (found == interpreters.end() || !found->second) {
        LOGE_TAG(kLogTag, "layer %s not supported\n", type_name.c_str());
        return nullptr;
    }
    return found->second;
}

}  // namespace

LayerInterpreterMap& NCNNModelInterpreter::GetLayerInterpreterMap() {
    // Never destroyed: static initialisers of other files fill it and nothing
    // may see it gone at exit.
    static auto* interpreters = new LayerInterpreterMap();
    return *interpreters;
}

Status NCNNModelInterpreter::RegisterLayerInterpreter(const std::string& ncnn_name,
                                                      AbstractLayerInterpreter* interpreter) {
    if (!interpreter) {
        return Status(KRNERR_NULL_PARAM, "layer interpreter is nil");
    }
    // Replacing an entry drops only the map's own reference: a coder that FindInterpreter has
    // already handed out lives until its user lets go.
    GetLayerInterpreterMap()[ncnn_name] = std::shared_ptr<AbstractLayerInterpreter>(interpreter);
    return Status();
}

std::shared_ptr<AbstractModelInterpreter> NCNNModelInterpreter::Copy() {
    return std::make_shared<NCNNModelInterpreter>(*this);
}

Status NCNNModelInterpreter::Interpret(std::vector<std::string>& params) {
    const std::string empty;
    // The order matters: the weights can only be read once the layers are known, and the outputs
    // are sought after the optimizer because it may change the layers. A missing text or weight
    // entry is passed on as an empty string, which the step concerned refuses.
    RETURN_ON_NEQ(InterpretProto(params.size() > 0 ? params[0] : empty), KRN_OK);
    RETURN_ON_NEQ(InterpretModel(params.size() > 1 ? params[1] : empty), KRN_OK);
    RETURN_ON_NEQ(NCNNOptimizerManager::Optimize(net_structure_, net_resource_), KRN_OK);
    return FindOutputs();
}

Status NCNNModelInterpreter::InterpretProto(const std::string& content) {
    net_structure_->model_type = MODEL_TYPE_NCNN;
    std::vector<std::string> lines;
    Status status = SplitUtils::SplitStr(content.c_str(), lines, "\n", true, false, false, false, false);
    if (status != KRN_OK) {
        return Status(KRNERR_INVALID_NETCFG, "split proto error");
    }
    // Takes at least four lines: the magic number, the counts and two more.
    if (lines.size() <= 3) {
        return Status(KRNERR_INVALID_NETCFG, "content line <= 3");
    }
    if (ProtoTokenReader::ParseInt(lines[0]) != kMagicNumber) {
        return Status(KRNERR_INVALID_NETCFG, "invalid_magic_number");
    }
    std::vector<std::string> counts;
    SplitUtils::SplitStr(lines[1].c_str(), counts, " ", true, false, false, false, false);
    // Only the presence of two counts is checked. Their values are not used, as layers and blobs
    // are gathered from the lines themselves.
    if (counts.size() != 2) {
        return Status(KRNERR_INVALID_NETCFG, "split layer cnt failed");
    }
    GetLayerInterpreterMap();

    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        std::vector<std::string> pieces;
        status = SplitUtils::SplitStr(lines[i].c_str(), pieces, " ", true, true, false, false, false);
        if (status != KRN_OK || pieces.empty()) {
            return SplitLayerInfoError();
        }
        // An Input line makes no layer; it only adds an entry to the input shapes.
        status = pieces[0] == "Input" ? InterpretInput(pieces) : AppendCommonLayer(pieces);
        RETURN_ON_NEQ(status, KRN_OK);
    }
    return Status();
}

Status NCNNModelInterpreter::InterpretInput(const std::vector<std::string>& pieces) {
    const int64_t start = ParamStart(pieces);
    if (pieces.size() < 5 || start < 0) {
        return SplitLayerInfoError();
    }
    // The input's name is its first output: without one the fifth piece would
    // be a parameter or an input name.
    const int64_t input_count = ProtoTokenReader::ParseInt(pieces[2]);
    if (ProtoTokenReader::ParseInt(pieces[3]) < 1) {
        LOGE("Input line announces no output\n");
        return Status(KRNERR_INVALID_NETCFG, "split input layer failed");
    }
    // The index is in range: ParamStart has checked that all the names are present, and there is
    // at least one output. With no inputs, the name is the fifth piece.
    const std::string& name = pieces[static_cast<size_t>(4 + input_count)];
    ParamDict param;
    Status status =
        SplitUtils::SplitParamList(std::vector<std::string>(pieces.begin() + start, pieces.end()), param, "=");
    if (status != KRN_OK) {
        LOGE("%s\n", status.description().c_str());
        return Status(KRNERR_INVALID_NETCFG, "split input layer failed");
    }
    DimsVector dims;
    if (!param.empty()) {
        // The ids hold width, height and channels, and are turned round behind a batch of 1: 0=224
        // 1=160 2=3 gives {1, 3, 160, 224}. An id left out gives 0, and a line without parameters
        // leaves the dims empty.
        dims = {1, GetInt(param, 2, 0), GetInt(param, 1, 0), GetInt(param, 0, 0)};
    }
    if (!DimsVectorUtils::MagnitudeCountFitsInt(dims)) {
        LOGE("Input %s dims hold more than %d elements\n", name.c_str(), INT_MAX);
        return Status(KRNERR_INVALID_NETCFG, "get input dims error");
    }
    net_structure_->input_shapes[name] = dims;
    return Status();
}

Status NCNNModelInterpreter::AppendCommonLayer(const std::vector<std::string>& pieces) {
    const int64_t start = ParamStart(pieces);
    if (start < 0) {
        return SplitLayerInfoError();
    }
    auto layer = std::make_shared<LayerInfo>();
    // Stays at this value until the coder sets a real type; AppendLayer tests for it afterwards.
    layer->type = LAYER_NOT_SUPPORT;
    layer->type_str = pieces[0];
    layer->name = pieces[1];
    const int input_count = ProtoTokenReader::ParseInt(pieces[2]);
    // The outputs are blobs now; the inputs once the layer says which of
    // them it reads (AppendLayer).
    for (int64_t i = 4; i < start; ++i) {
        const std::string& blob = pieces[static_cast<size_t>(i)];
        // Input names come first: with 2 inputs and 1 output, pieces 4 and 5 are inputs and piece
        // 6 is the output.
        if (i < 4 + input_count) {
            layer->inputs.push_back(blob);
        } else {
            layer->outputs.push_back(blob);
            net_structure_->blobs.insert(blob);
        }
    }

    ParamDict param_dict;
    Status status =
        SplitUtils::SplitParamList(std::vector<std::string>(pieces.begin() + start, pieces.end()), param_dict, "=");
    if (status != KRN_OK) {
        LOGE("%s\n", status.description().c_str());
        return Status(KRNERR_INVALID_NETCFG, "split layer param failed");
    }
    return AppendLayer(layer, param_dict);
}

Status NCNNModelInterpreter::AppendLayer(const std::shared_ptr<LayerInfo>& layer, const ParamDict& param_dict) {
    auto interpreter = FindInterpreter(layer->type_str);
    if (!interpreter) {
        return LayerRefusal(*layer, Status(KRNERR_INVALID_NETCFG, "this ncnn layer type is not supported"));
    }
    LayerParam* raw_param = nullptr;
    Status status = interpreter->InterpretProto(layer->type_str, param_dict, layer->type, &raw_param);
    // Takes ownership before the status is looked at, because a coder may refuse after it has
    // allocated the parameters.
    std::shared_ptr<LayerParam> param(raw_param);
    if (status != KRN_OK) {
        return LayerRefusal(*layer, status);
    }
    // A coder can succeed and still leave the type unsupported, so its status alone is not enough.
    if (layer->type == LAYER_NOT_SUPPORT) {
        LOGE_TAG(kLogTag, "layer %s interprete failed\n", layer->type_str.c_str());
        return LayerRefusal(
            *layer, Status(KRNERR_INVALID_NETCFG, "interpreter failed: the engine has no layer for its parameters"));
    }
    // The file lists the bottoms after those the layer reads, but computes
    // without them: they are no network outputs either (FindOutputs).
    // Nor do they make a blob of their own: a network input listed there
    // alone is read by no layer, as one no line lists.
    const size_t operands = interpreter->OperandBottoms(param_dict, layer->inputs.size());
    if (operands < layer->inputs.size()) {
        // The names must be saved before the resize discards them. With three bottoms and one
        // operand, the last two move to the set and the layer keeps the first.
        no_operand_bottoms_.insert(layer->inputs.begin() + static_cast<std::ptrdiff_t>(operands), layer->inputs.end());
        layer->inputs.resize(operands);
    }
    net_structure_->blobs.insert(layer->inputs.begin(), layer->inputs.end());
    // A coder may leave the parameters null; a plain object then carries the type and name set
    // below.
    if (!param) {
        param = std::make_shared<LayerParam>();
    }
    param->type = layer->type_str;
    param->name = layer->name;
    layer->param = param;
    // Layers must stay in line order, since InterpretModel reads their weights one after another
    // without seeking.
    net_structure_->layers.push_back(layer);

    FusedActivation activation;
    status = TranslateFusedActivation(layer->type_str, param_dict, &activation);
    if (status != KRN_OK) {
        return LayerRefusal(*layer, status);
    }
    if (activation.layer_type.empty() || layer->outputs.empty()) {
        return Status();
    }
    // The activation takes over the layer's output name, so that the lines
    // that read it see the activated values.
    auto follower = std::make_shared<LayerInfo>();
    follower->type = LAYER_NOT_SUPPORT;
    follower->type_str = activation.layer_type;
    follower->name = layer->name + "_activation";
    // Has to copy the output name before the next line changes it. For a layer fc with output out,
    // fc now writes out_before_activation, and fc_activation reads that and writes out.
    follower->outputs = {layer->outputs[0]};
    layer->outputs[0] += "_before_activation";
    follower->inputs = {layer->outputs[0]};
    net_structure_->blobs.insert(layer->outputs[0]);
    // Goes one level deep at most: the follower is a ReLU, Clip, Sigmoid or HardSwish, and
    // TranslateFusedActivation gives none for those names.
    return AppendLayer(follower, activation.layer_params);
}

Status NCNNModelInterpreter::InterpretModel(const std::string& model) {
    if (model.empty()) {
        return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
    }
    std::istringstream stream(model);
    // One deserializer serves all the layers, so each coder must consume exactly its own weights
    // for the next one to start at the right place.
    Deserializer deserializer(stream);
    for (const auto& layer : net_structure_->layers) {
        auto interpreter = FindInterpreter(layer->type_str);
        if (!interpreter) {
            return LayerRefusal(*layer, Status(KRNERR_INVALID_NETCFG, "this ncnn layer type is not supported"));
        }
        LayerResource* raw_resource = nullptr;
        Status status = interpreter->InterpretResource(deserializer, layer, &raw_resource);
        // Owned from here on, so a resource that was only partly read is freed when the layer is
        // refused.
        std::shared_ptr<LayerResource> resource(raw_resource);
        // A coder that read past the end (or was handed a damaged count)
        // leaves the stream failed; later layers would read garbage.
        if (status == KRNERR_INVALID_CONTENT || !stream) {
            LOGE("weights of layer %s are cut short\n", layer->name.c_str());
            return LayerRefusal(*layer, Status(KRNERR_INVALID_CONTENT,
                                               "model content is invalid: its weights are cut short or of a "
                                               "size out of range"));
        }
        if (status != KRN_OK) {
            return LayerRefusal(*layer, status);
        }
        // Keyed by layer name. The entry is null for a coder that makes no resource, such as
        // Interp, so users of the map must allow for that.
        net_resource_->layer_resources[layer->name] = resource;
    }
    return Status();
}

Status NCNNModelInterpreter::FindOutputs() {
    std::set<std::string> outputs;
    for (const auto& layer : net_structure_->layers) {
        // Keeps a running set: each layer adds its outputs and removes the names it reads. If the
        // first layer writes a and the second reads a and writes b, only b is left. This relies on
        // producers standing before their consumers.
        outputs.insert(layer->outputs.begin(), layer->outputs.end());
        for (const auto& input : layer->inputs) {
            outputs.erase(input);
        }
    }
    // Done after the walk, so a listed name is removed wherever its producer stands.
    for (const auto& listed : no_operand_bottoms_) {
        outputs.erase(listed);
    }
    net_structure_->outputs = outputs;
    return Status();
}

TypeModelInterpreterRegister<NCNNModelInterpreter> g_ncnn_model_interpreter_register(MODEL_TYPE_NCNN);

}  // namespace ncnn
}  // namespace krni
