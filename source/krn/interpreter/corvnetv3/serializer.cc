/*
 * Converts weight records between RawBuffer and the binary layouts of the second format.
 * Deserializer::GetRaw chooses the layout from the first word of each record, whereas
 * Serializer::PutRaw follows the version given at construction. Legacy records pack type and
 * length into one word; versioned ones store them as separate ints after a magic. Trouble is
 * reported through the stream state, as neither method returns a status.
 */
#include "krn/interpreter/corvnetv3/serializer.h"

#include <string>
#include <vector>

#include "krn/interpreter/corvnetv3/encryption/encryption.h"

namespace corvnetv3 {

namespace {

bool IsVersionedMagic(uint32_t word) {
    return word == g_version_1_magic_number || word == g_version_2_magic_number || word == g_version_3_magic_number;
}

// Data type and byte length of a legacy flag word; the first set bit of 31..28
// decides and only that bit is removed.
void DecodeLegacyFlag(uint32_t word, krni::DataType* type, uint32_t* length) {
    struct Flag {
        uint32_t bit;
        krni::DataType type;
    };
    // Order matters: the highest bit comes first, so a lower flag bit that is also set counts as
    // part of the length.
    static const Flag kFlags[] = {{kLegacyHalfFlag, krni::DATA_TYPE_HALF},
                                  {kLegacyInt8Flag, krni::DATA_TYPE_INT8},
                                  {kLegacyInt32Flag, krni::DATA_TYPE_INT32},
                                  {kLegacyInt64Flag, krni::DATA_TYPE_INT64}};
    for (const Flag& flag : kFlags) {
        // For example, 0x40000010 is int8 data of 16 bytes.
        if (word & flag.bit) {
            *type = flag.type;
            *length = word & ~flag.bit;
            return;
        }
    }
    *type = krni::DATA_TYPE_FLOAT;
    *length = word;
}

uint32_t LegacyFlag(krni::DataType type) {
    switch (type) {
        case krni::DATA_TYPE_HALF:
            return kLegacyHalfFlag;
        case krni::DATA_TYPE_INT8:
            return kLegacyInt8Flag;
        case krni::DATA_TYPE_INT32:
            return kLegacyInt32Flag;
        case krni::DATA_TYPE_INT64:
            return kLegacyInt64Flag;
        default:
            // Types without a flag of their own are written like float and read back as float.
            return 0;
    }
}

}  // namespace

void Deserializer::GetRaw(krni::RawBuffer& value) {
    const uint32_t word = static_cast<uint32_t>(GetInt());
    // Legacy words from PutRaw cannot be mistaken for a magic: their length stays below 2^28, so
    // at most one of the top four bits is set, while the magics have all four set.
    if (!IsVersionedMagic(word)) {
        krni::DataType type;
        uint32_t length;
        // The length is below 2^31 whichever bit matched, so the cast to int below cannot turn
        // negative.
        DecodeLegacyFlag(word, &type, &length);
        krni::RawBuffer buffer;
        // Removing only bit 31 can leave a length of up to 2 GiB: the read is
        // guarded like every other.
        if (length > 0 && !ReadRawBytes(static_cast<int>(length), buffer)) {
            return;
        }
        buffer.SetDataType(type);
        value = buffer;
        return;
    }

    const int data_type = GetInt();
    const int length = GetInt();
    // In versions 1 and 2 PutRaw writes nothing after a zero length, so the stream already stands
    // at the next record.
    if (length <= 0) {
        return;
    }
    krni::DimsVector dims;
    if (word == g_version_3_magic_number) {
        // The dims lie between length and bytes, so they must be consumed first; a count of 0 or
        // less leaves them empty.
        const int count = GetInt();
        if (count > 0 && !ReadInts(count, dims)) {
            return;
        }
    }
    krni::RawBuffer buffer;
    if (!ReadRawBytes(length, buffer)) {
        return;
    }
    if (word == g_version_2_magic_number) {
        // Works in place; the keystream restarts for each record, so records can be unscrambled
        // independently.
        BlurMix(buffer.data<char>(), buffer.data<char>(), length);
    }
    buffer.SetDataType(static_cast<krni::DataType>(data_type));
    buffer.SetBufferDims(dims);
    // Assigned last, so a failed read leaves the caller's buffer as it was.
    value = buffer;
}

bool Serializer::KeepsDims(const krni::RawBuffer& value) const {
    return version_ == 3 ? krni::Serializer::KeepsDims(value) : value.GetBufferDims().empty();
}

void Serializer::PutRaw(const krni::RawBuffer& value) {
    if (version_ == 3) {
        krni::Serializer::PutRaw(value);
        return;
    }
    const char* data = value.data<char>();
    const krni::DataType type = value.GetDataType();
    int length = data && value.GetBytesSize() > 0 ? value.GetBytesSize() : 0;

    if (version_ == 0) {
        // Declared outside the branch because data may point into it until the write below.
        std::vector<float> widened;
        if (type == krni::DATA_TYPE_BFP16 && length > 0) {
            // bfloat16 is the high half of a float, so widening is exact.
            const int count = value.GetDataCount();
            // The limit is 2^28 / 4 = 67108864 values. Testing the count first avoids a large
            // allocation and keeps count * 4 within int.
            if (static_cast<uint32_t>(count) >= kLegacyInt64Flag / sizeof(float)) {
                os_.setstate(std::ios::badbit);
                return;
            }
            widened.resize(static_cast<size_t>(count));
            krni::ConvertFromBFP16ToFloat(value.data<void>(), widened.data(), count);
            data = reinterpret_cast<const char*>(widened.data());
            length = count * static_cast<int>(sizeof(float));
        }
        // A length of 2^28 or more would run into the flag bits.
        if (static_cast<uint32_t>(length) >= kLegacyInt64Flag) {
            os_.setstate(std::ios::badbit);
            return;
        }
        // Twelve int8 bytes give 0x4000000C. Widened bfloat16 data has no flag, so it reads back
        // as float.
        PutInt(static_cast<int>(static_cast<uint32_t>(length) | LegacyFlag(type)));
        if (length > 0) {
            os_.write(data, length);
        }
        return;
    }

    // Versions 0 and 3 have returned by now, so the other value is version 1.
    PutInt(static_cast<int>(version_ == 2 ? g_version_2_magic_number : g_version_1_magic_number));
    PutInt(type);
    PutInt(length);
    if (length <= 0) {
        return;
    }
    if (version_ == 2) {
        // The model's own bytes stay plain.
        std::string scrambled(data, static_cast<size_t>(length));
        BlurMix(&scrambled[0], &scrambled[0], length);
        os_.write(scrambled.data(), length);
        return;
    }
    os_.write(data, length);
}

}  // namespace corvnetv3
