/*
 * Adapts the base reader to the second format by overriding its hooks for input lines, names,
 * version words and weight records. InterpretInput and Transfer branch on version_magic_number_,
 * so it must hold the file's version word before they run.
 */
#include "krn/interpreter/corvnetv3/model_interpreter.h"

#include "krn/interpreter/corvnetv3/encryption/encryption.h"
#include "krn/interpreter/corvnetv3/serializer.h"

namespace corvnetv3 {

namespace {

// Tokens of a legacy or version-2 input piece: the name and four dims.
constexpr size_t kMinInputTokens = 5;

}  // namespace

std::shared_ptr<krni::AbstractModelInterpreter> ModelInterpreter::Copy() {
    // Copying as this class, not as the base, keeps these overrides in the copy.
    return std::make_shared<ModelInterpreter>(*this);
}

krni::Status ModelInterpreter::InterpretInput(const std::string& line) {
    // Zero stands for a file without a version word; versions 1 and 3 go to the base parser.
    if (version_magic_number_ == 0 || version_magic_number_ == g_version_2_magic_number) {
        return InterpretNamedDims(line, kMinInputTokens);
    }
    return krni::ModelInterpreter::InterpretInput(line);
}

std::string ModelInterpreter::Transfer(std::string name) {
    if (version_magic_number_ != g_version_2_magic_number) {
        return name;
    }
    bool ok = false;
    std::string plain = BlurMix(name.data(), static_cast<int>(name.size()), false, &ok);
    // An empty name decodes with ok true, so "" comes back for it as well as for malformed text.
    return ok ? plain : std::string();
}

bool ModelInterpreter::IsValidVersionNumber(uint32_t magic) {
    return magic == g_version_1_magic_number || magic == g_version_2_magic_number || magic == g_version_3_magic_number;
}

std::shared_ptr<krni::Deserializer> ModelInterpreter::GetDeserializer(std::istream& stream) {
    return std::make_shared<Deserializer>(stream);
}

int ModelInterpreter::GetModelVersion() const {
    switch (version_magic_number_) {
        case g_version_1_magic_number:
            return 1;
        case g_version_2_magic_number:
            return 2;
        case g_version_3_magic_number:
            return 3;
        default:
            return 0;
    }
}

}  // namespace corvnetv3
