#ifndef KRN_INTERPRETER_CORVNETV3_MODEL_PACKER_H_
#define KRN_INTERPRETER_CORVNETV3_MODEL_PACKER_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "krn/interpreter/krn/model_packer/model_packer.h"

namespace corvnetv3 {

// Writer of the second format. SetVersion picks the variant: 0 legacy, 1, 2
// (names and weights scrambled) or 3 (the default); any other version is
// refused with 0x1000 before a file is opened.
class ModelPacker : public krni::ModelPacker {
public:
    using krni::ModelPacker::ModelPacker;

    // Version 2 scrambles the names of layer lines.
    std::string Transfer(std::string text) override;
    // 0 (legacy: no version word), 0xFABC0002, 0xFABC0003 or 0xFABC0004.
    uint32_t GetMagicNumber() override;
    // Records of the packer's version.
    std::shared_ptr<krni::Serializer> GetSerializer(std::ostream& stream) override;

protected:
    krni::Status CheckVersion() override;
    // Legacy and version-2 input pieces need four dims, the others one.
    size_t MinInputDims() override;
};

}  // namespace corvnetv3

#endif  // KRN_INTERPRETER_CORVNETV3_MODEL_PACKER_H_
