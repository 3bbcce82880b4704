#ifndef KRN_INTERPRETER_KRN_SERIALIZER_H_
#define KRN_INTERPRETER_KRN_SERIALIZER_H_

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Version words of the own binary format; raw-buffer records written under the
// current one carry dims.
constexpr uint32_t g_version_magic_number    = 0xFABC0004u;
constexpr uint32_t g_version_magic_number_v2 = 0xFABC0002u;

// Reads the little-endian primitives of the binary models from a stream that
// the caller owns and that outlives the reader.
//
// A truncated stream reads as zeros (0, false, empty). Lengths and counts come
// from the file, so they are checked against the bytes the stream still holds
// before anything is allocated: a negative or oversized length sets the
// stream's failbit and yields an empty value, leaving a target raw buffer
// unchanged. Callers test the stream after each record to detect damage.
class Deserializer {
public:
    explicit Deserializer(std::istream& is) : is_(is) {}
    virtual ~Deserializer() = default;

    // Two ignored ints, a count, then that many ints appended to `dims`.
    virtual void GetDims(DimsVector& dims);

    // One raw-buffer record: magic, data type, byte length, then (length > 0
    // only) dims count and dims when the magic is g_version_magic_number, and
    // the bytes. `value` is replaced only by a complete record with data.
    virtual void GetRaw(RawBuffer& value);

    int GetInt();
    // Any nonzero byte is true.
    bool GetBool();
    // Int byte length, then the bytes.
    std::string GetString();

protected:
    // Bytes between the read position and the end of the stream; -1 when the
    // stream cannot tell (not seekable).
    int64_t BytesLeft();

    // Exactly `size` bytes, never allocating much beyond what the stream
    // delivers. False (stream failed, `bytes` untouched) when it ends first.
    bool ReadBytes(int64_t size, std::string& bytes);
    // The same into a new raw buffer of `size` bytes (data type float, no dims).
    bool ReadRawBytes(int size, RawBuffer& buffer);
    // `count` ints appended to `values`, or nothing (stream failed) when the
    // stream ends first.
    bool ReadInts(int64_t count, std::vector<int>& values);

    void Fail() { is_.setstate(std::ios::failbit); }

    std::istream& is_;
};

// Writes the primitives that Deserializer reads.
class Serializer {
public:
    explicit Serializer(std::ostream& os) : os_(os) {}
    virtual ~Serializer() = default;

    // Magic g_version_magic_number, data type, byte length, and when the buffer
    // holds bytes: dims count, dims and the bytes.
    virtual void PutRaw(const RawBuffer& value);

    // Whether a record of `value` reads back with the dims it has: always
    // when it has none; here only for a buffer that holds bytes, as an empty
    // record carries no dims. The coders of the kinds whose layers read a
    // buffer's dims ask before writing it.
    virtual bool KeepsDims(const RawBuffer& value) const;

    void PutInt(int value);
    void PutBool(bool value);
    void PutString(const std::string& value);

protected:
    std::ostream& os_;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_SERIALIZER_H_
