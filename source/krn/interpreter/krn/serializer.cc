/*
 * Converts ints, bools, strings and raw-buffer records to little-endian bytes and back. On the
 * reading side, strings, int lists and buffer bytes first ask how much the stream still holds: a
 * known remainder bounds the allocation, an unknown one makes memory grow with the data. Errors
 * travel only through the stream's state, so once a read has failed, later sized reads fail too.
 * The writer emits the fields of a raw-buffer record in exactly the order the reader takes them,
 * so the two must change together.
 */
#include "krn/interpreter/krn/serializer.h"

#include <algorithm>
#include <cstring>

namespace krni {

namespace {

// Growth step while reading from a stream that cannot tell its length: memory
// then grows only as fast as bytes arrive.
constexpr int64_t kReadChunk = 1 << 20;

}  // namespace

int64_t Deserializer::BytesLeft() {
    if (!is_.good()) {
        return 0;
    }
    std::streambuf* buffer = is_.rdbuf();
    if (!buffer) {
        return 0;
    }
    // The stream buffer is asked directly so that the stream state is never
    // touched (seekg would clear eofbit and set failbit on failure).
    const std::streampos position = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (position == std::streampos(-1)) {
        return -1;
    }
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    // Probing the end moved the read position, so it is restored before any return, including the
    // -1 below.
    buffer->pubseekpos(position, std::ios::in);
    if (end == std::streampos(-1)) {
        return -1;
    }
    // Clamped because a negative difference would look like the "cannot tell" answer.
    return std::max<int64_t>(0, static_cast<int64_t>(end - position));
}

bool Deserializer::ReadBytes(int64_t size, std::string& bytes) {
    if (size < 0) {
        Fail();
        return false;
    }
    const int64_t left = BytesLeft();
    if (left >= 0 && size > left) {
        Fail();
        return false;
    }
    std::string result;
    int64_t done = 0;
    while (done < size) {
        // With an unknown length, a size of 2500000 is read in steps of 1048576, 1048576 and
        // 402848 bytes.
        const int64_t step = left >= 0 ? size - done : std::min(size - done, kReadChunk);
        result.resize(static_cast<size_t>(done + step));
        is_.read(&result[static_cast<size_t>(done)], static_cast<std::streamsize>(step));
        if (is_.gcount() != step) {
            Fail();
            return false;
        }
        done += step;
    }
    bytes.swap(result);
    return true;
}

// Unlike ReadBytes, a size of 0 fails here; GetRaw returns on empty records before calling this.
bool Deserializer::ReadRawBytes(int size, RawBuffer& buffer) {
    if (size <= 0) {
        Fail();
        return false;
    }
    const int64_t left = BytesLeft();
    if (left >= 0) {
        if (size > left) {
            Fail();
            return false;
        }
        RawBuffer result(size);
        is_.read(result.data<char>(), size);
        if (is_.gcount() != size) {
            Fail();
            return false;
        }
        buffer = result;
        return true;
    }
    std::string bytes;
    if (!ReadBytes(size, bytes)) {
        return false;
    }
    buffer = RawBuffer(size, &bytes[0]);
    return true;
}

bool Deserializer::ReadInts(int64_t count, std::vector<int>& values) {
    if (count <= 0) {
        return count == 0;
    }
    const int64_t left = BytesLeft();
    // Dividing the remainder avoids overflow in count * 4: with 10 bytes left, 2 ints pass and 3
    // fail.
    if (left >= 0 && count > left / 4) {
        Fail();
        return false;
    }
    std::vector<int> read;
    if (left >= 0) {
        read.reserve(static_cast<size_t>(count));
    }
    for (int64_t i = 0; i < count; ++i) {
        const int value = GetInt();
        // GetInt returns 0 on truncation, so only the stream state tells that from a stored 0.
        if (!is_) {
            Fail();
            return false;
        }
        read.push_back(value);
    }
    values.insert(values.end(), read.begin(), read.end());
    return true;
}

// Shifts make the result independent of the host's byte order: bytes 04 00 BC FA give 0xFABC0004.
// If the stream ends inside the int, the missing high bytes stay zero and the read sets failbit.
int Deserializer::GetInt() {
    if (is_.eof()) {
        return 0;
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    is_.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    int32_t value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool Deserializer::GetBool() {
    if (is_.eof()) {
        return false;
    }
    char byte = 0;
    is_.read(&byte, 1);
    return byte != 0;
}

std::string Deserializer::GetString() {
    const int length = GetInt();
    std::string value;
    // A negative length is passed on so that ReadBytes fails the stream.
    if (length != 0) {
        ReadBytes(length, value);
    }
    return value;
}

void Deserializer::GetDims(DimsVector& dims) {
    GetInt();
    GetInt();
    const int count = GetInt();
    if (count > 0) {
        ReadInts(count, dims);
    }
}

void Deserializer::GetRaw(RawBuffer& value) {
    const uint32_t magic  = static_cast<uint32_t>(GetInt());
    const int data_type   = GetInt();
    const int length      = GetInt();
    if (length <= 0) {
        return;
    }
    DimsVector dims;
    // Under any other magic the data follows the length directly; reading a count there would
    // consume data bytes.
    if (magic == g_version_magic_number) {
        const int count = GetInt();
        if (count > 0 && !ReadInts(count, dims)) {
            return;
        }
    }
    RawBuffer buffer;
    if (!ReadRawBytes(length, buffer)) {
        return;
    }
    // Set only now because ReadRawBytes delivers a float buffer without dims.
    buffer.SetDataType(static_cast<DataType>(data_type));
    buffer.SetBufferDims(dims);
    value = buffer;
}

void Serializer::PutInt(int value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    os_.write(bytes, sizeof(bytes));
}

void Serializer::PutBool(bool value) { os_.put(value ? 1 : 0); }

void Serializer::PutString(const std::string& value) {
    PutInt(static_cast<int>(value.size()));
    os_.write(value.data(), static_cast<std::streamsize>(value.size()));
}

// Uses the same test for bytes as PutRaw; if they diverged, dims could be lost unnoticed.
bool Serializer::KeepsDims(const RawBuffer& value) const {
    return value.GetBufferDims().empty() || (value.data<char>() && value.GetBytesSize() > 0);
}

void Serializer::PutRaw(const RawBuffer& value) {
    const char* data = value.data<char>();
    // A buffer without bytes is written as an empty record.
    const int length = data && value.GetBytesSize() > 0 ? value.GetBytesSize() : 0;
    PutInt(static_cast<int>(g_version_magic_number));
    PutInt(value.GetDataType());
    PutInt(length);
    if (length <= 0) {
        return;
    }
    const DimsVector dims = value.GetBufferDims();
    // A float buffer of dims 2, 3 takes 48 bytes: four ints (16), two dims (8) and 24 of data.
    PutInt(static_cast<int>(dims.size()));
    for (int dim : dims) {
        PutInt(dim);
    }
    if (!os_.bad()) {
        os_.write(data, length);
    }
}

}  // namespace krni
