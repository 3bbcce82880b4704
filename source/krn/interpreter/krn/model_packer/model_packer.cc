#include "krn/interpreter/krn/model_packer/model_packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <locale>
#include <set>
#include <typeinfo>
#include <utility>

#include "krn/core/macro.h"
#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/krn/layer_header.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/krn/model_interpreter.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/mat_converter_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

namespace {

constexpr char kScaleSuffix[] = "_scale_data_";
constexpr char kQuantizedPrefix[] = "Quantized";
constexpr size_t kQuantizedPrefixLength = sizeof(kQuantizedPrefix) - 1;
constexpr int kTempNameAttempts = 16;
constexpr char kProtoRefused[] = "proto file cannot be written";
constexpr char kModelRefused[] = "model file cannot be written";

Status NotWritten(const char* kind) {
    return Status(KRNERR_WRITE_FAILED, std::string(kind) + " file cannot be written");
}

// The type text a reader maps back to the layer's type: the layer's own text
// when it does (a model read from these formats keeps its texts), else the
// formats' text of the type (a model read from ncnn carries ncnn names, some
// of which these formats know as other kinds). Quantized layers carry the
// prefix that marks them as such when read. "" when no text reads back as the
// layer's type.
std::string WrittenTypeText(const LayerInfo& layer) {
    std::string text = GlobalConvertLayerType(layer.type_str) == layer.type ? layer.type_str
                                                                           : OwnFormatTypeText(layer.type);
    if (text.empty()) {
        return text;
    }
    if (layer.param && layer.param->quantized && text.compare(0, kQuantizedPrefixLength, kQuantizedPrefix)) {
        text = kQuantizedPrefix + text;
    }
    return GlobalConvertLayerType(text) == layer.type ? text : std::string();
}

// A name as messages show it: control bytes as \xNN, so that no name breaks
// a log line.
std::string Shown(const std::string& name) {
    std::string shown;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string Quoted(const std::string& name) {
    return "\"" + Shown(name) + "\"";
}

// 0x6006 with `message`, then the layer and its type and `what` is wrong.
Status LayerRefused(const std::string& message, const LayerInfo& layer, const std::string& what) {
    const std::string name = Shown(layer.name);
    const std::string type = layer.type_str.empty() ? LayerTypeText(layer.type) : layer.type_str;
    LOGE("Error: layer %s (%s, type %d) %s\n", name.c_str(), type.c_str(), static_cast<int>(layer.type), what.c_str());
    return Status(KRNERR_WRITE_FAILED, message + ": layer " + name + " (" + type + ") " + what);
}

// 0x6006 "proto file cannot be written" with what is wrong.
Status ProtoRefused(const std::string& what) {
    LOGE("Error: %s\n", what.c_str());
    return Status(KRNERR_WRITE_FAILED, std::string(kProtoRefused) + ": " + what);
}

// Whether the reader takes `token`, written at `place`, back as the same
// bytes. It ends the description at a zero byte, deletes every double quote
// and line feed, splits the rest into lines at ',' and a line into tokens at
// blanks (the input line into pieces at ':' first), and trims each line and
// token of blanks and control characters (1-31) at both ends; empty tokens of
// a layer line are dropped. The blob list is not read: there a name must only
// neither end the text nor split the line.
bool ReadsBackWhole(const std::string& token, ModelPacker::NamePlace place) {
    static const std::string kLineBreakers("\0,", 2);
    static const std::string kTokenBreakers("\0,\"\n ", 5);
    if (place == ModelPacker::NamePlace::kBlobList) {
        return token.find_first_of(kLineBreakers) == std::string::npos;
    }
    auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    return !token.empty() && !trimmed(token.front()) && !trimmed(token.back()) &&
           token.find_first_of(kTokenBreakers) == std::string::npos &&
           (place != ModelPacker::NamePlace::kInputLine || token.find(':') == std::string::npos);
}

// A constant a layer reads is a blob of the constant's stored dims: refused,
// naming the constant and the first layer that reads it, when its record
// would read back without them. One no layer reads is written as it is.
Status CheckConstantDims(const NetStructure& structure, const ConstantResource& constants,
                         const Serializer& serializer) {
    for (const auto& constant : constants) {
        if (!constant.second || serializer.KeepsDims(*constant.second)) {
            continue;
        }
        for (const auto& layer : structure.layers) {
            if (layer && std::find(layer->inputs.begin(), layer->inputs.end(), constant.first) != layer->inputs.end()) {
                return LayerRefused(kModelRefused, *layer,
                                    "reads the constant " + Quoted(constant.first) + " of dims " +
                                        DimsToString(constant.second->GetBufferDims()) +
                                        ", which this format cannot hold");
            }
        }
    }
    return Status();
}

std::string DataTypeText(DataType type) {
    const std::string text = DataTypeUtils::GetDataTypeString(type);
    return text.empty() ? std::to_string(static_cast<int>(type)) : text;
}

AbstractLayerInterpreter* FindCoder(LayerType type) {
    auto& coders = ModelInterpreter::GetLayerInterpreterMap();
    auto found = coders.find(type);
    return found == coders.end() ? nullptr : found->second.get();
}

// A file written beside its target and renamed over it by Commit, so that a
// failed write never leaves a partly written target; the temporary file is
// removed unless committed.
class ReplacingFile {
public:
    ReplacingFile(std::string path, std::ios::openmode mode) : path_(std::move(path)) {
        // A directory cannot be renamed over: refused now, while no file of a
        // pair has been replaced yet.
        struct stat info;
        if (path_.empty() || (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
            return;
        }
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < kTempNameAttempts && temp_.empty(); ++attempt) {
            std::string name = path_ + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
            // Created exclusively, with the permissions a plain new file gets.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                temp_ = name;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!temp_.empty()) {
            stream_.open(temp_, mode | std::ios::out | std::ios::trunc);
            stream_.imbue(std::locale::classic());
        }
    }

    ~ReplacingFile() {
        if (!temp_.empty()) {
            stream_.close();
            std::remove(temp_.c_str());
        }
    }

    bool is_open() const { return stream_.is_open(); }
    std::ofstream& stream() { return stream_; }

    // Flushes and closes; renames over the target only when every write and
    // the close succeeded.
    bool Commit() {
        stream_.flush();
        bool ok = stream_.good();
        stream_.close();
        ok = ok && !stream_.fail();
        if (!ok || std::rename(temp_.c_str(), path_.c_str()) != 0) {
            return false;
        }
        temp_.clear();
        return true;
    }

private:
    std::string path_;
    std::string temp_;
    std::ofstream stream_;
};

// Opens `file` and fills it with `write`; `kind` names it in the log and the
// status.
template <typename Write>
Status FillFile(ReplacingFile& file, const std::string& path, const char* kind, Write write) {
    if (!file.is_open()) {
        LOGE("invalid %s file name! (%s)\n", kind, path.c_str());
        return NotWritten(kind);
    }
    return write(file.stream());
}

Status CommitFile(ReplacingFile& file, const std::string& path, const char* kind) {
    if (!file.Commit()) {
        LOGE("Error: %s file could not be written completely (%s)\n", kind, path.c_str());
        return NotWritten(kind);
    }
    return Status();
}

}  // namespace

Status ModelPacker::Pack(std::string proto_path, std::string model_path) {
    RETURN_ON_NEQ(CheckVersion(), KRN_OK);
    // Both files are written before either replaces its target, so a failure
    // leaves the old pair as it was.
    ReplacingFile proto(proto_path, std::ios::out);
    Status status = FillFile(proto, proto_path, "proto", [this](std::ostream& s) { return WriteProto(s); });
    if (status != KRN_OK) {
        LOGE("Pack KRN Prototxt failed!\n");
        return status;
    }
    ReplacingFile model(model_path, std::ios::out | std::ios::binary);
    status = FillFile(model, model_path, "model", [this](std::ostream& s) { return WriteModel(s); });
    if (status != KRN_OK) {
        LOGE("Pack KRN Model failed!\n");
        return status;
    }
    status = CommitFile(proto, proto_path, "proto");
    if (status != KRN_OK) {
        LOGE("Pack KRN Prototxt failed!\n");
        return status;
    }
    status = CommitFile(model, model_path, "model");
    if (status != KRN_OK) {
        LOGE("Pack KRN Model failed!\n");
    }
    return status;
}

Status ModelPacker::PackProto(std::string proto_path) {
    RETURN_ON_NEQ(CheckVersion(), KRN_OK);
    ReplacingFile proto(proto_path, std::ios::out);
    RETURN_ON_NEQ(FillFile(proto, proto_path, "proto", [this](std::ostream& s) { return WriteProto(s); }), KRN_OK);
    return CommitFile(proto, proto_path, "proto");
}

Status ModelPacker::PackModel(std::string model_path) {
    RETURN_ON_NEQ(CheckVersion(), KRN_OK);
    ReplacingFile model(model_path, std::ios::out | std::ios::binary);
    RETURN_ON_NEQ(FillFile(model, model_path, "model", [this](std::ostream& s) { return WriteModel(s); }), KRN_OK);
    return CommitFile(model, model_path, "model");
}

std::string ModelPacker::Transfer(std::string text) {
    return text;
}

bool ModelPacker::HoldsName(const std::string& name, NamePlace place) {
    // Layer lines hold what Transfer makes of a name, which the reader's own
    // Transfer undoes.
    return ReadsBackWhole(place == NamePlace::kLayerLine ? Transfer(name) : name, place);
}

bool ModelPacker::InputLineDeclaresDataTypes() {
    return GetMagicNumber() == g_version_magic_number;
}

uint32_t ModelPacker::GetMagicNumber() {
    return g_version_magic_number;
}

std::shared_ptr<Serializer> ModelPacker::GetSerializer(std::ostream& stream) {
    return std::make_shared<Serializer>(stream);
}

Status ModelPacker::WriteProto(std::ostream& out) {
    if (!net_structure_) {
        LOGE("Error: no net structure to pack\n");
        return NotWritten("proto");
    }
    const NetStructure& structure = *net_structure_;

    // Refused before anything is written: what the reader could not read back.
    RETURN_ON_NEQ(CheckReadsBack(structure), KRN_OK);

    const uint32_t magic = GetMagicNumber();
    const bool counted_dims = InputLineDeclaresDataTypes();

    out << "\"1 " << structure.blobs.size() << " 1 ";
    if (magic != 0) {
        out << magic << " ";
    }
    out << ",\"\n";

    out << "\"";
    size_t written = 0;
    for (const auto& input : structure.input_shapes) {
        out << input.first << " ";
        if (counted_dims) {
            out << input.second.size() << " ";
        }
        for (int dim : input.second) {
            out << dim << " ";
        }
        if (counted_dims) {
            out << static_cast<int>(InputDataType(structure, input.first, GetNetResourceDataType(net_resource_)))
                << " ";
        }
        if (++written < structure.input_shapes.size()) {
            out << ": ";
        }
    }
    out << ",\"\n";

    out << "\" ";
    for (const auto& blob : structure.blobs) {
        out << blob << " ";
    }
    out << ",\"\n";

    out << "\"";
    for (const auto& output : structure.outputs) {
        out << output << " ";
    }
    out << ",\"\n";

    out << "\" " << structure.layers.size() << " ,\"\n";

    for (const auto& layer : structure.layers) {
        out << "\"" << Transfer(WrittenTypeText(*layer)) << " " << Transfer(layer->name) << " " << layer->inputs.size()
            << " " << layer->outputs.size() << " ";
        for (const auto& input : layer->inputs) {
            out << Transfer(input) << " ";
        }
        for (const auto& output : layer->outputs) {
            out << Transfer(output) << " ";
        }
        // A refused parameter record would read back as another model.
        AbstractLayerInterpreter* coder = FindCoder(layer->type);
        if (coder && coder->SaveProto(out, layer->param.get()) != KRN_OK) {
            return LayerRefused(kProtoRefused, *layer, "has parameters its coder cannot write");
        }
        out << ",\"\n";
    }
    return Status();
}

Status ModelPacker::CheckReadsBack(const NetStructure& structure) {
    if (structure.outputs.empty()) {
        return ProtoRefused("the model has no output");
    }
    const size_t min_dims = MinInputDims();
    for (const auto& input : structure.input_shapes) {
        if (!HoldsName(input.first, NamePlace::kInputLine)) {
            return ProtoRefused("input " + Quoted(input.first) + " has a name this format cannot hold");
        }
        if (input.second.size() < min_dims) {
            return ProtoRefused("input " + Shown(input.first) + " has " + std::to_string(input.second.size()) +
                                " dims, this format needs at least " + std::to_string(min_dims));
        }
        // An input line without a data type reads back as the weights'.
        const DataType undeclared = GetNetResourceDataType(net_resource_);
        const DataType type = InputDataType(structure, input.first, undeclared);
        if (!InputLineDeclaresDataTypes() && type != undeclared) {
            return ProtoRefused("input " + Shown(input.first) + " is of data type " + DataTypeText(type) +
                                ", which this format cannot declare (it reads back as " + DataTypeText(undeclared) +
                                ")");
        }
    }

    // A blob's name is refused naming the first layer that reads or writes it.
    auto user_of = [&structure](const std::string& blob) -> const LayerInfo* {
        for (const auto& layer : structure.layers) {
            if (std::find(layer->outputs.begin(), layer->outputs.end(), blob) != layer->outputs.end() ||
                std::find(layer->inputs.begin(), layer->inputs.end(), blob) != layer->inputs.end()) {
                return layer.get();
            }
        }
        return nullptr;
    };
    auto blob_refused = [&](const std::string& blob, const std::string& kind, const std::string& where) {
        const std::string named = kind + " " + Quoted(blob);
        const LayerInfo* user = user_of(blob);
        return user ? LayerRefused(kProtoRefused, *user,
                                   "uses the " + named + ", a name this format cannot hold" + where)
                    : ProtoRefused(named + " has a name this format cannot hold" + where);
    };

    for (const auto& layer : structure.layers) {
        if (!layer) {
            LOGE("Error: empty layer record\n");
            return NotWritten("proto");
        }
        if (WrittenTypeText(*layer).empty()) {
            const bool quantized = layer->param && layer->param->quantized;
            return LayerRefused(kProtoRefused, *layer,
                                quantized ? "is quantized, and this format has no quantized text of its kind"
                                          : "is of a kind this format has no type text for");
        }
        // Without a coder the reader gives the layer a bare parameter record.
        const LayerParam* param = layer->param.get();
        if (!FindCoder(layer->type) && param && typeid(*param) != typeid(LayerParam)) {
            return LayerRefused(kProtoRefused, *layer, "has parameters no coder of this format writes");
        }
        if (!HoldsName(layer->name, NamePlace::kLayerLine)) {
            return LayerRefused(kProtoRefused, *layer,
                                "is named " + Quoted(layer->name) + ", a name this format cannot hold");
        }
        for (const auto* blobs : {&layer->inputs, &layer->outputs}) {
            for (const auto& blob : *blobs) {
                if (!HoldsName(blob, NamePlace::kLayerLine)) {
                    return LayerRefused(kProtoRefused, *layer,
                                        "uses the blob " + Quoted(blob) + ", a name this format cannot hold");
                }
            }
        }
    }
    for (const auto& output : structure.outputs) {
        if (!HoldsName(output, NamePlace::kOutputLine)) {
            return blob_refused(output, "output", " in its output line");
        }
    }
    for (const auto& blob : structure.blobs) {
        if (!HoldsName(blob, NamePlace::kBlobList)) {
            return blob_refused(blob, "blob", " in its blob list");
        }
    }
    return Status();
}

Status ModelPacker::WriteModel(std::ostream& out) {
    if (!net_structure_ || !net_resource_) {
        LOGE("Error: no model to pack\n");
        return NotWritten("model");
    }
    std::shared_ptr<Serializer> serializer = GetSerializer(out);
    RETURN_ON_NEQ(CheckConstantDims(*net_structure_, net_resource_->constants, *serializer), KRN_OK);
    const uint32_t magic = GetMagicNumber();
    if (magic != 0) {
        serializer->PutInt(static_cast<int>(magic));
    }

    int count = 0;
    RETURN_ON_NEQ(PackLayers(serializer, false, count), KRN_OK);
    if (count < 1) {
        return Status(KRNERR_ILLEGAL_MODEL, "invalid model: layer count is less than 1");
    }
    serializer->PutInt(count);
    RETURN_ON_NEQ(PackLayers(serializer, true, count), KRN_OK);

    const ConstantResource& constants = net_resource_->constants;
    if (!constants.empty()) {
        serializer->PutInt(static_cast<int>(magic));
        serializer->PutInt(static_cast<int>(constants.size()));
        for (const auto& constant : constants) {
            serializer->PutString(constant.first);
            serializer->PutRaw(constant.second ? *constant.second : RawBuffer());
        }
    }
    return Status();
}

Status ModelPacker::PackLayers(std::shared_ptr<Serializer>& serializer, bool save, int& count) {
    count = 0;
    auto& resources = net_resource_->layer_resources;
    std::set<std::string> scales_written;
    auto pack = [&](const std::string& name, bool blob_scale) -> Status {
        auto found = resources.find(name);
        if (found == resources.end() || !found->second) {
            return Status();
        }
        // A record under a layer's name is that layer's, written with it,
        // whatever the name holds: the header's type text tells the readers.
        if (blob_scale && (GetLayerInfoFromName(net_structure_, name) || !scales_written.insert(name).second)) {
            return Status();
        }
        ++count;
        return save ? PackResource(resources, name, serializer) : Status();
    };

    for (const auto& layer : net_structure_->layers) {
        if (!layer) {
            continue;
        }
        const bool quantized = layer->param && layer->param->quantized;
        if (quantized) {
            for (const auto& input : layer->inputs) {
                RETURN_ON_NEQ(pack(input + kScaleSuffix, true), KRN_OK);
            }
        }
        RETURN_ON_NEQ(pack(layer->name, false), KRN_OK);
        if (quantized) {
            for (const auto& output : layer->outputs) {
                RETURN_ON_NEQ(pack(output + kScaleSuffix, true), KRN_OK);
            }
        }
    }
    return Status();
}

Status ModelPacker::PackResource(std::map<std::string, std::shared_ptr<LayerResource>>& resources, std::string name,
                                 std::shared_ptr<Serializer>& serializer) {
    std::shared_ptr<LayerInfo> layer = FindLayerInfo(name);
    auto found = resources.find(name);
    if (!layer || found == resources.end() || !found->second) {
        LOGE("Error: no layer or resource for record %s\n", name.c_str());
        return Status(KRNERR_WRITE_FAILED, "unsupport layer resource type");
    }
    // The reader takes the record's kind from the header's text; one it does
    // not know is read as the older name-only layout, and every later byte
    // would be misread.
    const std::string type_text = WrittenTypeText(*layer);
    if (type_text.empty()) {
        return LayerRefused(kModelRefused, *layer, "is of a kind this format has no type text for");
    }

    layer_header header;
    header.type = layer->type;
    header.type_str = type_text;
    header.name = name;
    header.serialize(*serializer);

    AbstractLayerInterpreter* coder = FindCoder(layer->type);
    if (!coder) {
        return LayerRefused("unsupport layer resource type", *layer, "has weights no coder of this format writes");
    }
    const Status saved = coder->SaveResource(*serializer, layer->param.get(), found->second.get());
    // 0x6006 is a coder's word on what this format cannot hold, said after
    // the layer.
    if (saved == KRNERR_WRITE_FAILED) {
        return LayerRefused(kModelRefused, *layer, saved.message());
    }
    if (saved != KRN_OK) {
        return LayerRefused("model content is invalid", *layer, "has weights its coder cannot write");
    }
    return Status();
}

std::shared_ptr<LayerInfo> ModelPacker::FindLayerInfo(std::string name) {
    std::shared_ptr<LayerInfo> own = GetLayerInfoFromName(net_structure_, name);
    if (!own && name.rfind(kScaleSuffix) != std::string::npos) {
        auto layer = std::make_shared<LayerInfo>();
        layer->type = LAYER_BLOB_SCALE;
        layer->type_str = "BlobScale";
        layer->name = name;
        return layer;
    }
    return own;
}

}  // namespace krni
