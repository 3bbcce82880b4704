/*
 * Turns a model's text and binary documents into the net structure and its weight resources.
 * Interpret drives a load: it deciphers the documents in place, reads the text, then the weights,
 * then stores digests and applies per-layer options. The text and weight stages share one map from
 * layer type to coder, filled by registration; a coder handles the tokens after the blob names and
 * the body of a weight record. The text header's version number decides how the input line is
 * read. A failing parse step ends the load and leaves what was already stored.
 */
#include "krn/interpreter/krn/model_interpreter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_header.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/krn/layer_interpreter/proto_tokens.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/file_utils.h"
#include "krn/utils/md5.h"
#include "krn/utils/split_utils.h"
#include "krn/utils/tea_cipher.h"

// The built-in model key comes from the build setting NIMBO_MODEL_KEY.
#ifndef NIMBO_MODEL_KEY
#error "NIMBO_MODEL_KEY must be defined by the build"
#endif

namespace krni {

namespace {

constexpr char kExtraConfigPrefix[] = "ExtraConfig:";
// sizeof counts the closing zero byte, so 1 is taken off: 13 - 1 = 12 characters to compare and
// skip.
constexpr size_t kExtraConfigPrefixLength = sizeof(kExtraConfigPrefix) - 1;
// Position of the key override among the model params.
constexpr size_t kKeyParamIndex = 4;
// Exclusive limit: InterpretModel refuses 10000 itself, so 9999 weight records are the most it
// reads.
constexpr int kMaxLayerCount = 10000;
// Inclusive limit: InterpretInput accepts 0 to 6.
constexpr int kMaxInputDataType = 6;
constexpr int kKeyBytes = 16;

// Trimmed pieces; `drop_empty` drops empty ones.
std::vector<std::string> SplitTrimmed(const std::string& text, const char* separators, bool drop_empty) {
    std::vector<std::string> pieces;
    SplitUtils::SplitStr(text.c_str(), pieces, separators, true, drop_empty, false, true, false);
    return pieces;
}

bool IsExtraConfig(const std::string& entry) {
    // The strict comparison means the bare prefix with nothing after it does not count as an
    // options entry.
    return entry.size() > kExtraConfigPrefixLength &&
           entry.compare(0, kExtraConfigPrefixLength, kExtraConfigPrefix) == 0;
}

// "conv1:a,b;pool1:c" -> {conv1: "a,b", pool1: "c"}; items without ':' are
// skipped and the first item of a name wins.
std::map<std::string, std::string> ParseExtraConfig(const std::string& entry) {
    std::map<std::string, std::string> options;
    std::vector<std::string> items;
    SplitUtils::SplitStr(entry.c_str() + kExtraConfigPrefixLength, items, ";", false, false, false, false, false);
    for (const auto& item : items) {
        // Splits at the first colon, so later colons stay in the value: "a:b:c" gives a -> "b:c".
        const size_t colon = item.find(':');
        if (colon != std::string::npos) {
            options.emplace(item.substr(0, colon), item.substr(colon + 1));
        }
    }
    return options;
}

Status InvalidModelContent() {
    return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
}

// "layer <name> (<kind>)" of a weight record's header: the kind's text as the
// file gives it, else the engine's text of its type.
std::string RecordLabel(const layer_header& header) {
    const std::string kind = header.type_str.empty() ? LayerTypeText(header.type) : header.type_str;
    return "layer " + header.name + " (" + kind + ")";
}

// The whole file at `path`; false for anything but a readable regular file
// below 2 GiB (the cipher's lengths are ints).
bool ReadFile(const std::string& path, std::string* content) {
    switch (ReadRegularFile(path, INT_MAX - 1, content)) {
        case FileReadResult::kOk:
            return true;
        case FileReadResult::kReadFailed:
            LOGE("Error : read file error!\n");
            return false;
        case FileReadResult::kCloseFailed:
            LOGE("Error : close file failed!\n");
            return false;
        // Returns without a log. DecodeFileToData first tries the path as given and falls back to
        // another name when this fails.
        default:
            return false;
    }
}

// The plain text of `length` enciphered bytes under `key` (when its first byte
// is not zero) or the built-in model key; "" when deciphering fails or yields
// nothing.
std::string DecryptModelContent(const char* data, size_t length, const std::string* key) {
    // The cipher takes its length as an int, so a longer input is turned away before the cast
    // below could change it.
    if (!data || length == 0 || length > INT_MAX) {
        return std::string();
    }
    unsigned char key_bytes[kKeyBytes] = {0};
    if (key && !key->empty() && (*key)[0] != '\0') {
        // Takes at most 16 bytes of the key. A shorter key leaves the remaining bytes at the zeros
        // set above.
        std::memcpy(key_bytes, key->data(), std::min(key->size(), sizeof(key_bytes)));
    } else {
        // Formatted afresh on every call and never kept or logged.
        char built_in[20] = {0};
        std::snprintf(built_in, sizeof(built_in), "%.18s", NIMBO_MODEL_KEY);
        std::memcpy(key_bytes, built_in, sizeof(key_bytes));
    }
    std::string plain;
    try {
        // The output buffer starts as large as the input. Running out of memory counts as failed
        // deciphering and does not throw to the caller.
        plain.resize(length);
    } catch (const std::bad_alloc&) {
        return std::string();
    }
    const int n = TeaDecrypt(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length), key_bytes,
                             reinterpret_cast<unsigned char*>(&plain[0]), static_cast<int>(length));
    if (n <= 0) {
        return std::string();
    }
    // Cuts the buffer down to the length the cipher reported; without this the text would end in
    // unused zero bytes.
    plain.resize(static_cast<size_t>(n));
    return plain;
}

bool EndsWith(const std::string& text, const char* suffix) {
    // The size test must come first, since text.size() - n would wrap round for a text shorter
    // than the suffix.
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Deciphers `document` in place as `marker` says.
void DecodeDocument(std::string& document, const std::string& marker, const char* enabled, const char* unknown,
                    const std::string& key) {
    const bool must = marker == enabled;
    const bool may_be = marker == unknown;
    if (!must && !may_be) {
        return;
    }
    // With the "enabled" marker the result replaces the document even when it is empty, so failed
    // deciphering empties it. With the "unknown" marker an empty result leaves the document as it
    // came, which lets plain documents through. Any other marker has returned above.
    std::string plain = DecryptModelContent(document.data(), document.size(), &key);
    if (!plain.empty() || must) {
        document.swap(plain);
    }
}

}  // namespace

// Loads the file at `path`, or at `path` + ".kzt" when the first cannot be read, and deciphers it
// with the built-in key if needed. Content counts as enciphered when `force` is set, when the path
// ends in ".kzt" or when the fallback name was used. An empty string can mean an empty path, an
// unreadable or empty file, or failed deciphering; the caller cannot tell these apart.
std::string DecodeFileToData(const std::string& path, bool force, bool keep_plain) {
    if (path.empty()) {
        return std::string();
    }
    std::string content;
    bool enciphered = force || EndsWith(path, ".kzt");
    if (!ReadFile(path, &content)) {
        if (!ReadFile(path + ".kzt", &content)) {
            return std::string();
        }
        enciphered = true;
    }
    if (!enciphered || content.empty()) {
        return content;
    }
    std::string plain = DecryptModelContent(content.data(), content.size(), nullptr);
    // With keep_plain the raw bytes are returned when deciphering yields nothing, so a forced read
    // still works on a plain file.
    if (plain.empty() && keep_plain) {
        return content;
    }
    return plain;
}

// Deciphers both documents in place with the same key, each as its own marker says. The status
// depends on the text alone: an empty model is just logged here and is refused later by
// InterpretModel.
Status DecodeEncryptionContent(std::string& proto, std::string& model, std::string& proto_marker,
                               std::string& model_marker, std::string& key) {
    DecodeDocument(proto, proto_marker, "proto_encryption_enabled", "proto_encryption_unknown", key);
    DecodeDocument(model, model_marker, "model_encryption_enabled", "model_encryption_unknown", key);
    if (model.empty()) {
        LOGE("Model data is empty! Will use RANDOM model data!\n");
    }
    return Status(proto.empty() ? KRNERR_ILLEGAL_MODEL : KRN_OK, "");
}

// The map is created on first use, so coders can register from static objects whichever file is
// initialised first.
std::map<LayerType, std::shared_ptr<AbstractLayerInterpreter>>& ModelInterpreter::GetLayerInterpreterMap() {
    // Never destroyed, like the other registries: static initialisers of other
    // files fill it and nothing may see it gone at exit.
    static auto* interpreters = new std::map<LayerType, std::shared_ptr<AbstractLayerInterpreter>>();
    return *interpreters;
}

Status ModelInterpreter::RegisterLayerInterpreter(LayerType type, AbstractLayerInterpreter* interpreter) {
    if (!interpreter) {
        return Status(KRNERR_NULL_PARAM, "layer interpreter is nil");
    }
    // Takes ownership of the pointer. A second registration for a type replaces the first.
    GetLayerInterpreterMap()[type] = std::shared_ptr<AbstractLayerInterpreter>(interpreter);
    return Status();
}

std::shared_ptr<AbstractModelInterpreter> ModelInterpreter::Copy() {
    return std::make_shared<ModelInterpreter>(*this);
}

// Runs a whole load from the params: 0 is the text, 1 the model, 2 and 3 their markers, 4 the key
// override. An options entry may sit anywhere from 2 on. The first two are deciphered inside
// `params`, so the digests taken later are those of the plain documents.
Status ModelInterpreter::Interpret(std::vector<std::string>& params) {
    size_t extra_index = std::string::npos;
    // Starts at 2 so that a document beginning with the prefix is not taken for options; the first
    // match wins.
    for (size_t i = 2; i < params.size(); ++i) {
        if (IsExtraConfig(params[i])) {
            extra_index = i;
            break;
        }
    }

    // Missing entries count as empty; the options entry is no marker or key
    // even where it takes one of their places.
    auto entry = [&](size_t i) { return i < params.size() && i != extra_index ? params[i] : std::string(); };
    std::string missing_proto, missing_model;
    std::string& proto = params.size() > 0 ? params[0] : missing_proto;
    std::string& model = params.size() > 1 ? params[1] : missing_model;
    // These use the positions from before the erase below, so they must be read first.
    std::string proto_marker = entry(2), model_marker = entry(3), key = entry(kKeyParamIndex);
    DecodeEncryptionContent(proto, model, proto_marker, model_marker, key);  // an empty proto fails below

    std::map<std::string, std::string> options;
    size_t key_index = kKeyParamIndex;
    // Erasing the options entry moves later entries down by one, and the key's digest slot must
    // follow. With options at 2 and the key at 4, the key ends up at 3. With options at 4 there
    // was no key, so no entry is blanked. Options beyond 4 leave the key where it is.
    if (extra_index != std::string::npos) {
        options = ParseExtraConfig(params[extra_index]);
        params.erase(params.begin() + static_cast<std::ptrdiff_t>(extra_index));
        if (extra_index == kKeyParamIndex) {
            key_index = std::string::npos;
        } else if (extra_index < kKeyParamIndex) {
            key_index = kKeyParamIndex - 1;
        }
    }

    // Entries 0 and 1 stay where they were: the erased entry came later.
    RETURN_ON_NEQ(InterpretProto(proto), KRN_OK);
    // Both documents must parse before digests are stored, so a failed load adds none.
    RETURN_ON_NEQ(InterpretModel(model), KRN_OK);

    // The digests name cache files and are exported: the key override's own
    // digest would reveal a caller's secret, so its place holds the digest of
    // the empty string.
    for (size_t i = 0; i < params.size(); ++i) {
        params_md5_.push_back(MD5(i == key_index ? std::string() : params[i]).hexdigest());
    }

    if (!options.empty()) {
        return InterpretConfig(options);
    }
    return Status();
}

// Attaches options to the layers they name. The layers must already exist, hence the call at the
// end of Interpret. Names in the config that match no layer are ignored without an error.
Status ModelInterpreter::InterpretConfig(std::map<std::string, std::string>& config) {
    for (const auto& layer : net_structure_->layers) {
        if (!layer || !layer->param) {
            continue;
        }
        auto found = config.find(layer->name);
        if (found == config.end()) {
            continue;
        }
        std::vector<std::string> pieces;
        // The value "a,b" adds the two entries "a" and "b" to the layer's param.
        SplitUtils::SplitStr(found->second.c_str(), pieces, ",", false, false, false, false, false);
        layer->param->extra_config.insert(pieces.begin(), pieces.end());
    }
    return Status();
}

Status ModelInterpreter::InterpretProto(std::string& proto) {
    net_structure_->model_type = MODEL_TYPE_KRN;

    std::string text;
    text.reserve(proto.size());
    for (char c : proto) {
        if (c != '\n' && c != '"') {
            text.push_back(c);
        }
    }
    if (text.empty()) {
        return Status(KRNERR_INVALID_NETCFG, "proto content is empty");
    }

    const std::vector<std::string> lines = SplitTrimmed(text, ",", false);
    if (lines.size() <= 5) {
        return Status(KRNERR_INVALID_NETCFG, "content line <= 5");
    }

    // The fourth piece selects the input format, so it must be stored before InterpretInput runs.
    // A shorter header leaves the number unchanged.
    const std::vector<std::string> header = SplitTrimmed(lines[0], " ", false);
    if (header.size() > 3) {
        // The low 32 bits of a 64-bit decimal.
        version_magic_number_ = static_cast<uint32_t>(std::strtoll(header[3].c_str(), nullptr, 10));
    }

    RETURN_ON_NEQ(InterpretInput(lines[1]), KRN_OK);
    RETURN_ON_NEQ(InterpretOutput(lines[3]), KRN_OK);
    for (size_t i = 5; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            RETURN_ON_NEQ(InterpretLayer(lines[i]), KRN_OK);
        }
    }
    return Status();
}

// Reads the inputs, separated by colons, in one of two forms. For 0 or the v2 number, an input is
// a name and its dims. For the other known number it also carries a dim count and a data type: "in
// 4 1 3 8 8 0" gives dims {1, 3, 8, 8} and type 0. Any other number is refused.
Status ModelInterpreter::InterpretInput(const std::string& line) {
    bool counted_dims = false;
    if (version_magic_number_ == g_version_magic_number) {
        counted_dims = true;
    } else if (version_magic_number_ != 0 && version_magic_number_ != g_version_magic_number_v2) {
        LOGE("Do not support krn proto type\n");
        return Status(KRNERR_ILLEGAL_MODEL, "Do not support krn proto type");
    }

    if (!counted_dims) {
        return InterpretNamedDims(line, 2);
    }

    const Status dims_error(KRNERR_INVALID_NETCFG, "get input dims error");
    for (const auto& piece : SplitTrimmed(line, ":", false)) {
        const std::vector<std::string> tokens = SplitTrimmed(piece, " ", false);
        if (tokens.size() < 2) {
            return Status(KRNERR_INVALID_NETCFG, "split input line error");
        }
        const std::string& name = tokens[0];
        // name, dim count n, n dims, data type
        const int count = ProtoTokenReader::ParseInt(tokens[1]);
        // With a count of 0 or less no shape entry is created for the name; just its data type is
        // stored.
        if (count > 0) {
            if (tokens.size() < 3 || static_cast<int64_t>(tokens.size()) < static_cast<int64_t>(count) + 2) {
                return dims_error;
            }
            DimsVector& dims = net_structure_->input_shapes[name];
            for (int i = 0; i < count; ++i) {
                dims.push_back(ProtoTokenReader::ParseInt(tokens[static_cast<size_t>(i) + 2]));
            }
            if (!DimsVectorUtils::MagnitudeCountFitsInt(dims)) {
                return dims_error;
            }
        }
        const int data_type = ProtoTokenReader::ParseInt(tokens.back());
        // Checked before the cast, so no number outside the accepted range becomes a DataType.
        if (data_type < 0 || data_type > kMaxInputDataType) {
            return dims_error;
        }
        net_structure_->input_data_types[name] = static_cast<DataType>(data_type);
    }
    return Status();
}

// Reads inputs given as a name followed directly by dims: "in 1 3 8 8" gives {1, 3, 8, 8}. The
// number of dims is whatever the piece holds, and `min_tokens` counts the name too, so 2 asks for
// at least one dim.
Status ModelInterpreter::InterpretNamedDims(const std::string& line, size_t min_tokens) {
    for (const auto& piece : SplitTrimmed(line, ":", false)) {
        const std::vector<std::string> tokens = SplitTrimmed(piece, " ", false);
        if (tokens.size() < min_tokens) {
            return Status(KRNERR_INVALID_NETCFG, "split input line error");
        }
        DimsVector& dims = net_structure_->input_shapes[tokens[0]];
        for (size_t i = 1; i < tokens.size(); ++i) {
            dims.push_back(ProtoTokenReader::ParseInt(tokens[i]));
        }
        if (!DimsVectorUtils::MagnitudeCountFitsInt(dims)) {
            return Status(KRNERR_INVALID_NETCFG, "get input dims error");
        }
    }
    return Status();
}

Status ModelInterpreter::InterpretOutput(const std::string& line) {
    const std::vector<std::string> names = SplitTrimmed(line, " ", false);
    if (names.empty()) {
        return Status(KRNERR_INVALID_NETCFG, "split output line error");
    }
    net_structure_->outputs.insert(names.begin(), names.end());
    return Status();
}

// Reads one layer: type, name, input count, output count, the blob names, then tokens for the
// type's coder. For "T n 2 1 a b c 5" the blobs take tokens 4 to 6 and the coder starts at 7. The
// layer joins the net at the very end, so a refused line adds none, though its blob names may
// already be in the blob set.
Status ModelInterpreter::InterpretLayer(const std::string& line) {
    const Status layer_error(KRNERR_INVALID_NETCFG, "split layer info error");
    const std::vector<std::string> tokens = SplitTrimmed(line, " ", true);
    if (tokens.size() < 4) {
        return layer_error;
    }

    // Transfer gives "" for a name it cannot read (a non-empty token never
    // legitimately becomes empty).
    const std::string type_str = Transfer(tokens[0]);
    if (type_str.empty()) {
        return layer_error;
    }
    const LayerType type = GlobalConvertLayerType(type_str);
    if (type == LAYER_NOT_SUPPORT) {
        LOGE("Error: layer type %s is not supported.\n", tokens[0].c_str());
        return Status(KRNERR_PARAM_ERR, "layer type is not supported");
    }

    const int input_count = ProtoTokenReader::ParseInt(tokens[2]);
    const int output_count = ProtoTokenReader::ParseInt(tokens[3]);
    // Added up as 64-bit values because two large counts could overflow an int. Once this passes,
    // the sum is bounded by the token count and the int loop below can use it.
    if (input_count < 0 || output_count < 0 ||
        static_cast<int64_t>(tokens.size()) < 4 + static_cast<int64_t>(input_count) + output_count) {
        return layer_error;
    }

    auto layer = std::make_shared<LayerInfo>();
    layer->type = type;
    layer->type_str = type_str;
    layer->name = Transfer(tokens[1]);
    if (layer->name.empty()) {
        return layer_error;
    }
    size_t index = 4;
    // Inputs come first, then outputs. `index` ends on the first token after the blobs, which
    // becomes the coder's start index.
    for (int i = 0; i < input_count + output_count; ++i, ++index) {
        std::string blob = Transfer(tokens[index]);
        if (blob.empty()) {
            return layer_error;
        }
        (i < input_count ? layer->inputs : layer->outputs).push_back(blob);
        net_structure_->blobs.insert(blob);
    }

    std::shared_ptr<LayerParam> param;
    auto& coders = GetLayerInterpreterMap();
    auto coder = coders.find(type);
    // A type without a coder is accepted here and gets a plain param. InterpretModel is stricter
    // and refuses a weight record for such a type.
    if (coder != coders.end() && coder->second) {
        LayerParam* read = nullptr;
        const Status status = coder->second->InterpretProto(tokens, static_cast<int>(index), &read);
        // Takes ownership before the status is looked at, so a param made by a coder that then
        // refuses the line is still freed.
        param.reset(read);
        if (status != KRN_OK) {
            return status;
        }
    }
    // Also reached for coders that leave the pointer null, such as those of layers without
    // parameters.
    if (!param) {
        param = std::make_shared<LayerParam>();
    }
    if (type_str.compare(0, 9, "Quantized") == 0) {
        param->quantized = true;
    }
    // Set after the coder has run, since the param may have come from the coder or from the line
    // above. Coders rely on the name when saving: the scale coder writes it into its weight
    // record.
    param->type = type_str;
    param->name = layer->name;
    layer->param = param;
    net_structure_->layers.push_back(layer);
    return Status();
}

// Reads the binary document: an optional 4-byte version number, a count word, that many weight
// records, then optional constants. A record is a header followed by a body read by the coder of
// the header's type. Failed reads show up in the state of `stream`, which is why it is tested
// after each group of reads. Records read before a failure stay in the net resource.
Status ModelInterpreter::InterpretModel(std::string& model) {
    if (model.empty()) {
        return InvalidModelContent();
    }
    std::istringstream stream(model);
    if (model.size() >= 4) {
        // Puts the bytes together lowest first, whatever the host's byte order: 01 02 03 04 gives
        // 0x04030201. The unsigned char cast keeps a byte such as 0x80 from being sign-extended
        // over the higher bytes.
        const uint32_t magic = static_cast<uint32_t>(static_cast<unsigned char>(model[0])) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(model[1])) << 8) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(model[2])) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(model[3])) << 24);
        // Without a known number the stream stays at 0 and the same four bytes are read as the
        // count word.
        if (IsValidVersionNumber(magic)) {
            stream.seekg(4);
        }
    }
    std::shared_ptr<Deserializer> deserializer = GetDeserializer(stream);

    // The upper three bits of the count word are flags of the writer.
    const int count = deserializer->GetInt() & 0x1FFFFFFF;
    if (!stream) {
        return InvalidModelContent();
    }
    if (count >= kMaxLayerCount) {
        LOGE("krnmodel is invalid, maybe you should upgrade KRN\n");
        return Status(KRNERR_ILLEGAL_MODEL, "Error: model is illegal");
    }

    auto& coders = GetLayerInterpreterMap();
    auto& resources = net_resource_->layer_resources;
    for (int i = 0; i < count; ++i) {
        layer_header header;
        header.deserialize(*deserializer);
        if (!stream) {
            return InvalidModelContent();
        }
        auto coder = coders.find(header.type);
        // A body has no length that could be used here to skip it, so a record without a coder
        // ends the load.
        if (coder == coders.end() || !coder->second) {
            LOGE("Error: layer_interpreter nil name:%s type_from_str:%s type:%d\n", header.name.c_str(),
                 header.type_str.c_str(), static_cast<int>(header.type));
            // Named: a kind without a coder (Equal) has no weight record this
            // format holds, and a file may give one all the same.
            const std::string what = header.name.empty()
                                         ? "weight record " + std::to_string(i + 1) + " has no layer header"
                                         : RecordLabel(header) +
                                               " has a weight record, which this format does not hold for its kind";
            return Status(KRNERR_INVALID_CONTENT, "Error: layer_interpreter is nil: " + what);
        }
        LayerResource* read = nullptr;
        Status status = coder->second->InterpretResource(*deserializer, &read);
        // Owns the resource from here on, so the error returns below free it.
        std::shared_ptr<LayerResource> resource(read);
        // A record its coder cannot read, whatever the coder found wrong
        // with it, is refused naming the layer and its kind.
        if (status == KRN_OK && !stream) {
            status = InvalidModelContent();
        }
        if (status != KRN_OK) {
            LOGE("Error: weight record of layer %s cannot be read\n", header.name.c_str());
            return Status(status.code(), RecordLabel(header) + ": " + status.message());
        }
        // Coders without weights leave the pointer null, so an entry can exist and hold no
        // resource. A repeated name replaces the earlier entry.
        resources[header.name] = resource;
    }

    // Constants follow when more than three bytes remain.
    const std::streamoff position = stream.tellg();
    // The position counts from the start of the document, including a skipped version number, so
    // it can be taken from the full size. A failed position counts as nothing left.
    const int64_t remaining = position < 0 ? 0 : static_cast<int64_t>(model.size()) - position;
    if (remaining > 3) {
        deserializer->GetInt();  // the writer's magic word
        const int constant_count = deserializer->GetInt();
        ConstantResource constants;
        // The stream is tested on each pass, so a damaged, huge count stops at the first failed
        // read. A negative count reads nothing.
        for (int i = 0; stream && i < constant_count; ++i) {
            std::string name = deserializer->GetString();
            auto buffer = std::make_shared<RawBuffer>();
            deserializer->GetRaw(*buffer);
            constants[name] = buffer;
        }
        if (!stream) {
            return InvalidModelContent();
        }
        // Swapped in once all have been read, so a truncated list leaves the earlier constants in
        // place.
        net_resource_->constants.swap(constants);
    }
    return Status();
}

// Returns its argument unchanged. InterpretLayer sends the type, the layer name and the blob names
// through it and refuses the line on an empty result; the coder's tokens do not pass through it.
std::string ModelInterpreter::Transfer(std::string name) {
    return name;
}

bool ModelInterpreter::IsValidVersionNumber(uint32_t magic) {
    return magic == g_version_magic_number || magic == g_version_magic_number_v2;
}

// The deserializer must read from this very stream, because InterpretModel checks the stream
// itself for failed reads and for its position.
std::shared_ptr<Deserializer> ModelInterpreter::GetDeserializer(std::istream& stream) {
    return std::make_shared<Deserializer>(stream);
}

// Registers this reader for MODEL_TYPE_KRN through a static object, before main runs or when the
// library is loaded.
TypeModelInterpreterRegister<ModelInterpreter> g_krn_model_interpreter_register(MODEL_TYPE_KRN);

}  // namespace krni
