/*
 * Derives from version_ all that sets the variants apart on writing: name scrambling, version
 * word, record layout and the least number of input dims.
 */
#include "krn/interpreter/corvnetv3/model_packer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/corvnetv3/encryption/encryption.h"
#include "krn/interpreter/corvnetv3/serializer.h"

namespace corvnetv3 {

std::string ModelPacker::Transfer(std::string text) {
    if (version_ != 2) {
        return text;
    }
    return BlurMix(text.data(), static_cast<int>(text.size()), true);
}

uint32_t ModelPacker::GetMagicNumber() {
    switch (version_) {
        case 1:
            return g_version_1_magic_number;
        case 2:
            return g_version_2_magic_number;
        case 3:
            return g_version_3_magic_number;
        default:
            return 0;
    }
}

std::shared_ptr<krni::Serializer> ModelPacker::GetSerializer(std::ostream& stream) {
    // The serializer keeps its own copy of version_, so a later change in the packer does not
    // reach it.
    return std::make_shared<Serializer>(stream, version_);
}

krni::Status ModelPacker::CheckVersion() {
    // Without this check version 5 would get the word 0 from GetMagicNumber, the same as legacy.
    if (version_ < 0 || version_ > 3) {
        LOGE("Error: second format version %d does not exist\n", version_);
        return krni::Status(krni::KRNERR_PARAM_ERR, "invalid model version");
    }
    return krni::Status();
}

size_t ModelPacker::MinInputDims() {
    switch (version_) {
        case 0:
        case 2:
            // Matches the reader, which wants five tokens: the name and four dims.
            return 4;
        default:
            return krni::ModelPacker::MinInputDims();
    }
}

}  // namespace corvnetv3
