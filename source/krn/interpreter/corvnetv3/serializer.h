#ifndef KRN_INTERPRETER_CORVNETV3_SERIALIZER_H_
#define KRN_INTERPRETER_CORVNETV3_SERIALIZER_H_

#include <cstdint>
#include <istream>
#include <ostream>

#include "krn/interpreter/krn/serializer.h"

namespace corvnetv3 {

// Version words of the second format. Version 2 scrambles names and weights;
// records of version 3 carry dims.
constexpr uint32_t g_version_1_magic_number = 0xFABC0002u;
constexpr uint32_t g_version_2_magic_number = 0xFABC0003u;
constexpr uint32_t g_version_3_magic_number = 0xFABC0004u;

// Legacy weight records start with a flag word: the highest set bit among
// 31..28 gives the data type (half, int8, int32, int64; none: float), the rest
// of the word the byte length.
constexpr uint32_t kLegacyHalfFlag = 1u << 31;
constexpr uint32_t kLegacyInt8Flag = 1u << 30;
constexpr uint32_t kLegacyInt32Flag = 1u << 29;
constexpr uint32_t kLegacyInt64Flag = 1u << 28;

// Reads the weight records of every variant: a record's own first int tells
// its layout (versioned magic or legacy flag word), whatever the file's
// version. The guards of krni::Deserializer apply: a length or dims count
// beyond the bytes left fails the stream and allocates nothing.
class Deserializer : public krni::Deserializer {
public:
    explicit Deserializer(std::istream& is) : krni::Deserializer(is) {}

    // Versioned record: magic, data type, length (<= 0: the target is left as
    // it was), dims (version 3 only), bytes (unscrambled for version 2).
    // Legacy record: flag word then bytes; the target is always replaced, by
    // an empty buffer of the flag's type when the length is 0.
    void GetRaw(krni::RawBuffer& value) override;
};

// Writes the weight records of one variant (0 legacy, 1, 2 or 3).
class Serializer : public krni::Serializer {
public:
    Serializer(std::ostream& os, int version) : krni::Serializer(os), version_(version) {}

    // Legacy: flag word and bytes; bfloat16 is written as the floats it widens
    // to, as the layout cannot tell it from float, and a length the flag word
    // cannot hold (2^28 bytes or more) fails the stream. Versions 1-3: magic,
    // data type, length, then dims (3 only) and the bytes, scrambled from a
    // copy in version 2.
    void PutRaw(const krni::RawBuffer& value) override;

    // Version 3 as the own format; the records of versions 0 to 2 hold no
    // dims, so only a buffer without dims reads back as it is.
    bool KeepsDims(const krni::RawBuffer& value) const override;

private:
    int version_;
};

}  // namespace corvnetv3

#endif  // KRN_INTERPRETER_CORVNETV3_SERIALIZER_H_
