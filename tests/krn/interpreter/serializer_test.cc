/*
 * Checks the binary model format in both directions: byte strings assembled by hand go through
 * Deserializer, and Serializer output is compared with literal bytes or read back. Bytes builds
 * the input without touching Serializer, so a mistake shared by writer and reader cannot cancel
 * itself out. PipeBuffer supplies bytes through a stream that cannot report its length. Fields
 * have to be read in the order they were written, because the stream position is the only thing
 * linking one read to the next. Malformed lengths must leave the stream failed and the target as
 * it was.
 */
#include "krn/interpreter/krn/serializer.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krn/interpreter/krn/layer_header.h"

#if defined(__SANITIZE_ADDRESS__)
// Malformed lengths must never turn into big allocations: under
// AddressSanitizer any allocation above this size aborts the test program.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }
#endif

namespace krni {
namespace {

// Little-endian bytes written by hand, independent of Serializer.
class Bytes {
public:
    Bytes& Int(uint32_t value) {
        // Lowest byte first, whatever the host's byte order: 0xFABC0004 is appended as 04 00 BC
        // FA.
        for (int i = 0; i < 4; ++i) {
            data_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    // The length word counts bytes and no terminator follows: "conv1" becomes 05 00 00 00 and five
    // characters, nine bytes in total.
    Bytes& Text(const std::string& text) {
        Int(static_cast<uint32_t>(text.size()));
        data_ += text;
        return *this;
    }
    // The size is passed explicitly so that zero bytes survive, as in Raw("\x00", 1). Multi-byte
    // values are copied in host order, unlike Int.
    Bytes& Raw(const void* bytes, size_t size) {
        data_.append(static_cast<const char*>(bytes), size);
        return *this;
    }
    Bytes& Fill(size_t size) {
        data_.append(size, '\x5a');
        return *this;
    }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

// A stream that cannot seek, like a pipe: the reader cannot know what is left.
class PipeBuffer : public std::streambuf {
public:
    // The get area must point into the member data_, since the parameter's content is unspecified
    // after the move. Neither seekoff nor underflow is overridden, so tellg gives -1 and reading
    // past the last byte is end of file.
    explicit PipeBuffer(std::string data) : data_(std::move(data)) {
        setg(&data_[0], &data_[0], &data_[0] + data_.size());
    }

private:
    std::string data_;
};

TEST(DeserializerTest, RawRecordsWrittenByHand) {
    const float values[6] = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f};
    // The words are marker, data type, byte length, dim count and dims, followed by the payload: 2
    // x 3 floats of 4 bytes make the 24.
    std::istringstream with_dims(
        Bytes().Int(0xFABC0004).Int(DATA_TYPE_FLOAT).Int(24).Int(2).Int(2).Int(3).Raw(values, 24).str());
    RawBuffer buffer;
    Deserializer(with_dims).GetRaw(buffer);
    EXPECT_EQ(buffer.GetBufferDims(), (DimsVector{2, 3}));
    EXPECT_EQ(buffer.GetDataType(), DATA_TYPE_FLOAT);
    ASSERT_EQ(buffer.GetDataCount(), 6);
    EXPECT_EQ(std::memcmp(buffer.data<float>(), values, 24), 0);
    // Holds only if the reader takes exactly the record's bytes; one attempt to read further would
    // set eofbit and good() would be false.
    EXPECT_TRUE(with_dims.good());

    // Older records carry no dims.
    std::istringstream old(Bytes().Int(0xFABC0002).Int(DATA_TYPE_INT32).Int(8).Fill(8).str());
    RawBuffer ints;
    Deserializer(old).GetRaw(ints);
    EXPECT_EQ(ints.GetBytesSize(), 8);
    EXPECT_EQ(ints.GetDataType(), DATA_TYPE_INT32);
    EXPECT_TRUE(ints.GetBufferDims().empty());

    struct Count {
        DataType type;
        int bytes;
        int count;
    };
    // The element count is the byte length over the element size: 6 / 2 = 3, 16 / 8 = 2 and 5 / 1
    // = 5. With a dim count of 0 the payload follows at once.
    for (Count c : {Count{DATA_TYPE_HALF, 6, 3}, Count{DATA_TYPE_INT64, 16, 2}, Count{DATA_TYPE_INT8, 5, 5}}) {
        std::istringstream in(Bytes().Int(0xFABC0004).Int(c.type).Int(c.bytes).Int(0).Fill(c.bytes).str());
        RawBuffer typed;
        Deserializer(in).GetRaw(typed);
        EXPECT_EQ(typed.GetDataCount(), c.count) << c.type;
    }
}

TEST(DeserializerTest, EmptyRecordLeavesTargetAlone) {
    // The 7 stands where a dim count would be. The INT8 type word is consumed but not stored, so
    // the target keeps its initial FLOAT.
    std::istringstream empty(Bytes().Int(0xFABC0004).Int(DATA_TYPE_INT8).Int(0).Int(7).str());
    RawBuffer untouched;
    Deserializer reader(empty);
    reader.GetRaw(untouched);
    EXPECT_EQ(untouched.GetBytesSize(), 0);
    EXPECT_EQ(untouched.GetDataType(), DATA_TYPE_FLOAT);
    // Nothing after the length belongs to an empty record.
    EXPECT_EQ(reader.GetInt(), 7);

    RawBuffer kept(4);
    kept.SetDataType(DATA_TYPE_INT32);
    // 0xFFFFFFF0 is -16 as a signed length. It is handled like an empty record: the buffer keeps
    // its 4 bytes and its INT32 type.
    std::istringstream negative(Bytes().Int(0xFABC0004).Int(DATA_TYPE_FLOAT).Int(0xFFFFFFF0).str());
    Deserializer(negative).GetRaw(kept);
    EXPECT_EQ(kept.GetBytesSize(), 4);
    EXPECT_EQ(kept.GetDataType(), DATA_TYPE_INT32);
}

TEST(DeserializerTest, PrimitivesAndTruncation) {
    // 0xFFFFFFFE is -2 as a signed int. A bool takes a single byte, and 2 counts as true just as 1
    // does.
    std::istringstream in(Bytes().Int(0xFFFFFFFE).Raw("\x02", 1).Raw("\x00", 1).Text("conv1").Raw("\x34\x12", 2).str());
    Deserializer reader(in);
    EXPECT_EQ(reader.GetInt(), -2);
    EXPECT_TRUE(reader.GetBool());
    EXPECT_FALSE(reader.GetBool());
    EXPECT_EQ(reader.GetString(), "conv1");
    // Two bytes left: the missing high bytes read as 0 and the stream fails.
    EXPECT_EQ(reader.GetInt(), 0x1234);
    EXPECT_TRUE(in.fail());
    // After the failure, further reads return the zero value of their type instead of leftovers
    // from an earlier read.
    EXPECT_EQ(reader.GetInt(), 0);
    EXPECT_FALSE(reader.GetBool());
    EXPECT_EQ(reader.GetString(), "");

    // GetDims passes over the first two words and takes the third, 3, as the count. The dims are
    // appended, so the 7 already in the vector stays in front.
    std::istringstream dims_in(Bytes().Int(9).Int(9).Int(3).Int(1).Int(2).Int(3).str());
    DimsVector dims = {7};
    Deserializer(dims_in).GetDims(dims);
    EXPECT_EQ(dims, (DimsVector{7, 1, 2, 3}));
}

TEST(DeserializerTest, MalformedLengthsFailTheStreamWithoutLargeAllocations) {
    struct Case {
        const char* what;
        std::string bytes;
        int call;  // 0 GetString, 1 GetRaw, 2 GetDims
    };
    // 0x7FFFFFFF bytes is about 2 GB and 10^9 four-byte dims are 4 GB, both far above the 256 MB
    // limit, so allocating before checking would abort an AddressSanitizer run.
    const std::vector<Case> cases = {
        {"negative string length", Bytes().Int(0xFFFFFFFF).Fill(16).str(), 0},
        {"string longer than the stream", Bytes().Int(100).Fill(10).str(), 0},
        {"huge string length", Bytes().Int(0x7FFFFFFF).Fill(16).str(), 0},
        {"raw length beyond a 20-byte stream", Bytes().Int(0xFABC0002).Int(0).Int(0x7FFFFFFF).Fill(8).str(), 1},
        {"raw with 10^9 dims", Bytes().Int(0xFABC0004).Int(0).Int(4).Int(1000000000).Fill(8).str(), 1},
        {"10^9 dims", Bytes().Int(0).Int(0).Int(1000000000).Fill(8).str(), 2},
    };
    for (const Case& c : cases) {
        // With a seekable stream a length can be compared with the bytes left; with a pipe the
        // shortage shows only while reading. Both routes must end in the same state.
        for (bool seekable : {true, false}) {
            PipeBuffer pipe(c.bytes);
            std::istringstream string_stream(c.bytes);
            std::istream pipe_stream(&pipe);
            std::istream& in = seekable ? static_cast<std::istream&>(string_stream) : pipe_stream;
            Deserializer reader(in);
            // Starting with 2 bytes makes interference visible: a failed GetRaw that resized or
            // replaced the buffer would change the size checked below.
            RawBuffer target(2);
            DimsVector dims;
            switch (c.call) {
                case 0:
                    EXPECT_EQ(reader.GetString(), "") << c.what;
                    break;
                case 1:
                    reader.GetRaw(target);
                    EXPECT_EQ(target.GetBytesSize(), 2) << c.what;
                    EXPECT_TRUE(target.GetBufferDims().empty()) << c.what;
                    break;
                default:
                    reader.GetDims(dims);
                    EXPECT_TRUE(dims.empty()) << c.what;
            }
            EXPECT_TRUE(in.fail()) << c.what << (seekable ? " (seekable)" : " (pipe)");
        }
    }
}

TEST(DeserializerTest, PipeStreamsReadWholeRecords) {
    std::vector<char> big(3 << 20, '\x11');
    // The payload is 3 << 20 = 3145728 bytes with one dim of the same number. The string behind it
    // reads correctly only if GetRaw stops exactly at the payload's end.
    const std::string bytes = Bytes().Int(0xFABC0004).Int(DATA_TYPE_INT8).Int(static_cast<uint32_t>(big.size()))
                                  .Int(1).Int(static_cast<uint32_t>(big.size())).Raw(big.data(), big.size())
                                  .Text("tail").str();
    PipeBuffer pipe(bytes);
    std::istream in(&pipe);
    Deserializer reader(in);
    RawBuffer buffer;
    reader.GetRaw(buffer);
    ASSERT_EQ(buffer.GetBytesSize(), static_cast<int>(big.size()));
    EXPECT_EQ(buffer.GetBufferDims(), (DimsVector{static_cast<int>(big.size())}));
    EXPECT_EQ(std::memcmp(buffer.data<char>(), big.data(), big.size()), 0);
    EXPECT_EQ(reader.GetString(), "tail");
    EXPECT_FALSE(in.fail());
}

TEST(SerializerTest, EmptyRawIsTwelveBytesAndRecordsRoundTrip) {
    std::ostringstream empty_out;
    Serializer(empty_out).PutRaw(RawBuffer());
    // Marker, type 0 and length 0, with no dim count, matching where GetRaw stops on an empty
    // record. The explicit 12 is needed because a string made from the bare literal would end at
    // its first zero byte.
    EXPECT_EQ(empty_out.str(), std::string("\x04\x00\xBC\xFA\x00\x00\x00\x00\x00\x00\x00\x00", 12));

    // 1 x 3 half elements of 2 bytes fill the 6 bytes; marking the last one shows that the payload
    // travels to its end.
    RawBuffer half(6, DimsVector{1, 3});
    half.SetDataType(DATA_TYPE_HALF);
    half.data<char>()[5] = 9;
    std::ostringstream out;
    Serializer writer(out);
    writer.PutInt(-7);
    writer.PutBool(true);
    writer.PutString("prob");
    writer.PutRaw(half);
    // -7 in two's complement is 0xFFFFFFF9, stored lowest byte first.
    EXPECT_EQ(out.str().substr(0, 4), std::string("\xF9\xFF\xFF\xFF", 4));

    std::istringstream in(out.str());
    Deserializer reader(in);
    EXPECT_EQ(reader.GetInt(), -7);
    EXPECT_TRUE(reader.GetBool());
    EXPECT_EQ(reader.GetString(), "prob");
    RawBuffer read;
    reader.GetRaw(read);
    EXPECT_EQ(read.GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(read.GetBufferDims(), (DimsVector{1, 3}));
    ASSERT_EQ(read.GetBytesSize(), 6);
    EXPECT_EQ(read.data<char>()[5], 9);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST(LayerHeaderTest, ReadsBothLayoutsAndStopsOnLargeTypes) {
    // 20000 is too large for a layer type, so reading stops after its 4 bytes: both strings stay
    // in the stream and the header keeps its defaults.
    std::istringstream large(Bytes().Int(20000).Text("Convolution").Text("conv1").str());
    layer_header unchanged;
    unchanged.deserialize(*std::make_unique<Deserializer>(large));
    EXPECT_EQ(unchanged.type, LAYER_NOT_SUPPORT);
    EXPECT_EQ(unchanged.name, "");
    EXPECT_EQ(large.tellg(), 4);

    std::istringstream current(Bytes().Int(0).Text("Convolution").Text("conv1").str());
    Deserializer current_reader(current);
    layer_header header;
    header.deserialize(current_reader);
    EXPECT_EQ(header.type, LAYER_CONVOLUTION);
    EXPECT_EQ(header.type_str, "Convolution");
    EXPECT_EQ(header.name, "conv1");

    // The older layout has no type string, so the 42 behind the name must remain for the next
    // read. The "stale" text set beforehand shows that type_str is cleared, not merely left alone.
    std::istringstream older(Bytes().Int(5).Text("conv1").Int(42).str());
    Deserializer older_reader(older);
    layer_header name_only;
    name_only.type_str = "stale";
    name_only.deserialize(older_reader);
    EXPECT_EQ(name_only.type, LAYER_RELU);
    EXPECT_EQ(name_only.name, "conv1");
    EXPECT_EQ(name_only.type_str, "");
    EXPECT_EQ(older_reader.GetInt(), 42);

    layer_header written;
    written.type     = LAYER_POOLING;
    written.type_str = "Pooling";
    written.name     = "pool1";
    std::ostringstream out;
    Serializer writer(out);
    written.serialize(writer);
    std::istringstream back(out.str());
    Deserializer back_reader(back);
    layer_header read;
    read.deserialize(back_reader);
    EXPECT_EQ(read.type, LAYER_POOLING);
    EXPECT_EQ(read.type_str, "Pooling");
    EXPECT_EQ(read.name, "pool1");
}

}  // namespace
}  // namespace krni
