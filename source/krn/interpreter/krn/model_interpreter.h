#ifndef KRN_INTERPRETER_KRN_MODEL_INTERPRETER_H_
#define KRN_INTERPRETER_KRN_MODEL_INTERPRETER_H_

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/default_model_interpreter.h"
#include "krn/interpreter/krn/serializer.h"

namespace krni {

class AbstractLayerInterpreter;

// Reader of the own format (model type 1): a text description (inputs,
// outputs, one line per layer) and a binary model (one weight record per
// layer, then named constants). Its layer coder registry is shared by the own
// and second format readers and by the packers.
//
// Model params: 0 description text, 1 binary model, 2 and 3 their cipher
// markers, 4 a key override; the first entry from index 2 on that begins with
// "ExtraConfig:" carries per-layer options "layer:opt,opt;layer2:opt".
class ModelInterpreter : public DefaultModelInterpreter {
public:
    ModelInterpreter() = default;
    ModelInterpreter(const ModelInterpreter& other) = default;
    ModelInterpreter& operator=(const ModelInterpreter& other) = default;
    ~ModelInterpreter() override = default;

    // Reads the whole model. Deciphers params 0 and 1 in place and removes the
    // "ExtraConfig:" entry; records one digest per remaining entry (the key
    // override's digest is that of the empty string). The first failure ends
    // reading; what was read before it stays.
    Status Interpret(std::vector<std::string>& params) override;

    // Adds the ','-separated options of each named layer to its record's
    // extra_config. Always OK.
    Status InterpretConfig(std::map<std::string, std::string>& config) override;

    // A deep copy of structure and records; resources and constants shared.
    std::shared_ptr<AbstractModelInterpreter> Copy() override;

    // Layer type to coder, created on first use, never emptied.
    static std::map<LayerType, std::shared_ptr<AbstractLayerInterpreter>>& GetLayerInterpreterMap();

    // Takes ownership of `interpreter` and stores it under `type`, replacing
    // (and releasing) any earlier coder. A null coder is refused with 0x1004.
    static Status RegisterLayerInterpreter(LayerType type, AbstractLayerInterpreter* interpreter);

    uint32_t version_magic_number() const { return version_magic_number_; }

    // The steps of Interpret, callable on their own.
    virtual Status InterpretProto(std::string& proto);
    virtual Status InterpretModel(std::string& model);
    // Description line 1: inputs separated by ':'.
    virtual Status InterpretInput(const std::string& line);
    // Description line 3: output names separated by blanks.
    virtual Status InterpretOutput(const std::string& line);
    // One layer line: type text, name, input and output counts, the blob
    // names, then the coder's parameter tokens.
    virtual Status InterpretLayer(const std::string& line);
    // Every type text, layer name and blob name passes through here before it
    // is stored; unchanged in this format. "" refuses the layer line (0x1002).
    virtual std::string Transfer(std::string name);
    virtual bool IsValidVersionNumber(uint32_t magic);
    virtual std::shared_ptr<Deserializer> GetDeserializer(std::istream& stream);

protected:
    // Input pieces separated by ':', each a name followed by its dims, with at
    // least `min_tokens` tokens (0x1002 "split input line error"). A name given
    // twice gets both pieces' dims.
    Status InterpretNamedDims(const std::string& line, size_t min_tokens);

    // Version of the description, token 3 of its first line (0 when absent).
    uint32_t version_magic_number_ = 0;
};

// The content of the file at `path`, deciphered with the built-in model key
// when the name ends in ".kzt" or `force` is set. A missing file is retried as
// `path` + ".kzt". Gives "" when nothing can be read, for files of 2 GiB or
// more, and when deciphering fails unless `keep_plain` asks for the bytes as
// read.
std::string DecodeFileToData(const std::string& path, bool force, bool keep_plain);

// Deciphers `proto` and `model` in place as their markers say:
// "proto_encryption_enabled" / "model_encryption_enabled" (failure empties the
// document) or "proto_encryption_unknown" / "model_encryption_unknown" (failure
// keeps it). `key` overrides the built-in key when its first byte is not zero
// (zero-padded to 16 bytes). Returns 0x4001 when `proto` ends up empty.
Status DecodeEncryptionContent(std::string& proto, std::string& model, std::string& proto_marker,
                               std::string& model_marker, std::string& key);

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_MODEL_INTERPRETER_H_
