#ifndef KRN_INTERPRETER_CORVNETV3_MODEL_INTERPRETER_H_
#define KRN_INTERPRETER_CORVNETV3_MODEL_INTERPRETER_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "krn/interpreter/krn/model_interpreter.h"

namespace corvnetv3 {

// Reader of the second format (model types 2 and 0x7000), the format the SDK
// hands in. It reads like the own format and differs only in the valid
// version words, the input line of legacy and version-2 files, the scrambled
// names of version 2 and the weight records (see Deserializer).
//
// Version word (token 3 of the description's first line): absent or 0 legacy,
// 0xFABC0002 version 1, 0xFABC0003 version 2, 0xFABC0004 version 3.
class ModelInterpreter : public krni::ModelInterpreter {
public:
    // A deep copy of structure and records that reads as this format.
    std::shared_ptr<krni::AbstractModelInterpreter> Copy() override;

    // Legacy and version 2: pieces separated by ':', each a name and at least
    // four dims (0x1002 "split input line error"), no data types. Other
    // versions as the own format.
    krni::Status InterpretInput(const std::string& line) override;

    // Version 2: the unscrambled name, "" when it does not unscramble.
    std::string Transfer(std::string name) override;

    // 0xFABC0002, 0xFABC0003 and 0xFABC0004.
    bool IsValidVersionNumber(uint32_t magic) override;

    std::shared_ptr<krni::Deserializer> GetDeserializer(std::istream& stream) override;

    // 1, 2 or 3 for the version words above, 0 for any other.
    int GetModelVersion() const;
};

}  // namespace corvnetv3

#endif  // KRN_INTERPRETER_CORVNETV3_MODEL_INTERPRETER_H_
