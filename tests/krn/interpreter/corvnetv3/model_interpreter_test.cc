/*
 * Tests the reader for corvnetv3 models from single records up to whole files.
 * Deserializer::GetRaw decodes one weight record, InterpretProto reads the text description and
 * InterpretModel the binary weights. A magic word selects the variant in each place: at the head
 * of a record, as the fourth number of the description's first line, or at the start of the
 * weights. Version 2 additionally scrambles names and record bytes, so those tests rely on the
 * process-wide default key.
 */
#include "krn/interpreter/corvnetv3/model_interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/corvnetv3/encryption/encryption.h"
#include "krn/interpreter/corvnetv3/serializer.h"
#include "krn/interpreter/krn/layer_header.h"
#include "support/own_model.h"

namespace corvnetv3 {
namespace {

using krni::DATA_TYPE_FLOAT;
using krni::DATA_TYPE_HALF;
using krni::DATA_TYPE_INT64;
using krni::DATA_TYPE_INT8;
using krni::DimsVector;
using krni::KRN_OK;
using krni::RawBuffer;
using nimbo_test::OwnDescription;

// PutInt takes a signed int, so the cast carries magic words above the signed range through with
// their bits unchanged. The words are written back to back, just as a record header stores them.
std::string Ints(std::initializer_list<uint32_t> words) {
    std::ostringstream out;
    krni::Serializer serializer(out);
    for (uint32_t word : words) {
        serializer.PutInt(static_cast<int>(word));
    }
    return out.str();
}

// Reads one record from `bytes` into `buffer`; false when the stream failed.
bool ReadRecord(const std::string& bytes, RawBuffer& buffer) {
    std::istringstream in(bytes);
    Deserializer deserializer(in);
    deserializer.GetRaw(buffer);
    // Tests fail() and not end of file, since a record may end exactly where the stream does.
    return !in.fail();
}

std::string Scrambled(const std::string& text) {
    return BlurMix(text.data(), static_cast<int>(text.size()), true);
}

// A legacy record starts with one word for both type and length. In 0x80000010 the leading 8 means
// half and the remaining 0x10 is a length of 16 bytes; leading digits 1, 0 and 4 give int64, float
// and int8 here.
TEST(CorvnetV3DeserializerTest, LegacyFlagWordsGiveTypeAndLength) {
    struct Case {
        uint32_t flag;
        krni::DataType type;
        int bytes;
    };
    for (const Case& c : {Case{0x80000010u, DATA_TYPE_HALF, 16}, Case{0x10000008u, DATA_TYPE_INT64, 8},
                          Case{0x00000020u, DATA_TYPE_FLOAT, 32}, Case{0x40000000u, DATA_TYPE_INT8, 0}}) {
        // The target starts with 4 bytes of INT32, a type none of the cases expects, so leftovers
        // from before the read would show up.
        RawBuffer buffer(4);
        buffer.SetDataType(krni::DATA_TYPE_INT32);
        ASSERT_TRUE(ReadRecord(Ints({c.flag}) + std::string(static_cast<size_t>(c.bytes), '\x5'), buffer)) << c.flag;
        EXPECT_EQ(buffer.GetDataType(), c.type) << c.flag;
        EXPECT_EQ(buffer.GetBytesSize(), c.bytes) << c.flag;
        // The legacy form has no room for dims, so the result has none.
        EXPECT_TRUE(buffer.GetBufferDims().empty());
    }

    // A legacy empty record replaces the target; a versioned one leaves it.
    RawBuffer legacy(8);
    legacy.SetDataType(krni::DATA_TYPE_INT32);
    ASSERT_TRUE(ReadRecord(Ints({0}), legacy));
    EXPECT_EQ(legacy.GetBytesSize(), 0);
    EXPECT_EQ(legacy.GetDataType(), DATA_TYPE_FLOAT);

    RawBuffer kept(8, DimsVector{2});
    kept.SetDataType(DATA_TYPE_HALF);
    // Read through a deserializer of its own, because the test has to go on reading after the
    // record. The words are magic, type 1, length 0, and then 7, which must still be in the
    // stream.
    std::istringstream in(Ints({g_version_3_magic_number, 1, 0, 7}));
    Deserializer deserializer(in);
    deserializer.GetRaw(kept);
    EXPECT_EQ(kept.GetBytesSize(), 8);
    EXPECT_EQ(kept.GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(deserializer.GetInt(), 7) << "no dims are read after a zero length";
}

// Versions 1 and 2 store magic, type and byte length before the data, and version 2 scrambles the
// data. Version 3 puts the number of dims and the dims themselves between length and data.
TEST(CorvnetV3DeserializerTest, VersionedRecordsByMagic) {
    const std::string bytes = "\x01\x02\x03\x04";
    RawBuffer v1, v2, v3;
    ASSERT_TRUE(ReadRecord(Ints({g_version_1_magic_number, 2, 4}) + bytes, v1));
    EXPECT_EQ(std::string(v1.data<char>(), 4), bytes);
    EXPECT_EQ(v1.GetDataType(), DATA_TYPE_INT8);

    std::string scrambled = bytes;
    // Scrambling and unscrambling raw bytes are the same operation, so the test can prepare its
    // input with the call that also undoes it.
    BlurMix(&scrambled[0], &scrambled[0], 4);
    ASSERT_TRUE(ReadRecord(Ints({g_version_2_magic_number, 2, 4}) + scrambled, v2));
    EXPECT_EQ(std::string(v2.data<char>(), 4), bytes);

    // After the magic come type 1 (half), 4 bytes of data, 2 dims and the dims 1 and 2. Two half
    // values take 4 bytes, so length and dims agree.
    ASSERT_TRUE(ReadRecord(Ints({g_version_3_magic_number, 1, 4, 2, 1, 2}) + bytes, v3));
    EXPECT_EQ(v3.GetDataType(), DATA_TYPE_HALF);
    EXPECT_EQ(v3.GetBufferDims(), (DimsVector{1, 2}));
    EXPECT_EQ(std::string(v3.data<char>(), 4), bytes);
}

TEST(CorvnetV3DeserializerTest, LengthsBeyondTheStreamFailWithoutAllocating) {
    // Covers an excessive length in legacy and versioned headers, an excessive number of dims, and
    // a record cut short: 0x20 promises 32 bytes where only the 5 of "short" follow.
    for (const std::string& record :
         {Ints({0x0FFFFFF0u}), Ints({0xF0000000u}) + "ab", Ints({g_version_1_magic_number, 0, 0x7FFFFFF0}),
          Ints({g_version_3_magic_number, 0, 4, 0x7FFFFFF0, 1}), Ints({0x20u}) + "short"}) {
        RawBuffer buffer(2);
        EXPECT_FALSE(ReadRecord(record, buffer));
        // The target is to be replaced only once the whole record has been read, so a failed read
        // leaves the earlier 2 bytes in place.
        EXPECT_EQ(buffer.GetBytesSize(), 2) << "the target stays as it was";
    }
}

// A description whose first line is `header` and whose inputs line is
// `inputs`, with one layer of a type without coder.
std::string Description(const std::string& header, const std::string& inputs,
                        const std::string& layer = "ReLU relu1 1 1 data out") {
    return OwnDescription(header, inputs, "out", {layer});
}

// The fourth number on the header line selects the format: 4206624770, 4206624771 and 4206624772
// are versions 1, 2 and 3, while a missing number or 0 means legacy. Legacy inputs are a name and
// its dims separated by " : ", and three dims are too few. Version 3 puts the rank before the dims
// and the data type after them, so "data 2 1 3 0" has shape {1, 3} and type 0.
TEST(CorvnetV3ModelInterpreterTest, LegacyAndVersion2InputLines) {
    struct Case {
        const char* header;
        const char* inputs;
        int code;
        krni::InputShapesMap shapes;
        bool typed;  // data types are declared (version 3 only)
    };
    const Case cases[] = {
        {"1 3 1", "data 1 3 224 224", KRN_OK, {{"data", {1, 3, 224, 224}}}, false},
        {"1 3 1", "data 1 3 224", 0x1002, {}, false},
        {"1 3 1 0", "a 1 2 3 4 : b 5 6 7 8 9", KRN_OK, {{"a", {1, 2, 3, 4}}, {"b", {5, 6, 7, 8, 9}}}, false},
        {"1 3 1 4206624771", "data 1 3 8 8", KRN_OK, {{"data", {1, 3, 8, 8}}}, false},
        {"1 3 1", "", KRN_OK, {}, false},
        // Versions 1 and 3 read the own format's lines.
        {"1 3 1 4206624770", "data 1 3", KRN_OK, {{"data", {1, 3}}}, false},
        {"1 3 1 4206624772", "data 2 1 3 0", KRN_OK, {{"data", {1, 3}}}, true},
        {"1 3 1 12345", "data 1 3 8 8", 0x4001, {}, false},
    };
    for (const Case& c : cases) {
        ModelInterpreter reader;
        std::string layer = "ReLU relu1 1 1 data out";
        if (std::string(c.header).find("4206624771") != std::string::npos) {
            // In version 2 the type, layer name and blob names are scrambled, while the blob
            // counts "1 1" and the inputs line remain plain.
            layer = Scrambled("ReLU") + " " + Scrambled("relu1") + " 1 1 " + Scrambled("data") + " " + Scrambled("out");
        }
        std::string proto = Description(c.header, c.inputs, layer);
        const krni::Status status = reader.InterpretProto(proto);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.header << " / " << c.inputs;
        if (c.code == 0x1002) {
            EXPECT_EQ(status.message(), "split input line error");
        }
        // The net structure is looked at only after success, as a refused description need not
        // leave a usable one.
        if (c.code == KRN_OK) {
            EXPECT_EQ(reader.GetNetStructure()->input_shapes, c.shapes) << c.inputs;
            EXPECT_EQ(reader.GetNetStructure()->input_data_types.empty(), !c.typed) << c.inputs;
        }
    }
}

TEST(CorvnetV3ModelInterpreterTest, Version2UnscramblesLayerNames) {
    ModelInterpreter reader;
    // The name "relu 1" contains a blank. It survives because the line is split while still
    // scrambled, and scrambled text contains no blanks; unscrambling first would break it into two
    // fields.
    std::string proto = Description("1 3 1 4206624771", "data 1 3 8 8",
                                    Scrambled("QuantizedReLU") + " " + Scrambled("relu 1") + " 1 1 " +
                                        Scrambled("data") + " " + Scrambled("out:0"));
    ASSERT_EQ(reader.InterpretProto(proto), KRN_OK);
    EXPECT_EQ(reader.GetModelVersion(), 2);
    ASSERT_EQ(reader.GetNetStructure()->layers.size(), 1u);
    const auto& layer = *reader.GetNetStructure()->layers[0];
    EXPECT_EQ(layer.type, krni::LAYER_RELU);
    // The type text keeps its "Quantized" prefix, while the layer type is plain ReLU and the
    // prefix shows up as the quantized flag.
    EXPECT_EQ(layer.type_str, "QuantizedReLU");
    EXPECT_TRUE(layer.param->quantized);
    EXPECT_EQ(layer.name, "relu 1");
    EXPECT_EQ(layer.inputs, std::vector<std::string>{"data"});
    EXPECT_EQ(layer.outputs, std::vector<std::string>{"out:0"});
    EXPECT_EQ(reader.GetNetStructure()->blobs, (std::set<std::string>{"data", "out:0"}));

    // A type text, name or blob name that does not unscramble refuses the line.
    const std::string relu = Scrambled("ReLU"), data = Scrambled("data");
    // Each line has one broken escape, in the type, the name and the output blob in turn. The bare
    // "r" in the third line has no escape and decodes to some byte, so the refusal there comes
    // from "%G0".
    for (const std::string& line : {"%zz " + Scrambled("r") + " 1 1 " + data + " " + data,
                                    relu + " %4 1 1 " + data + " " + data, relu + " r 1 1 " + data + " %G0"}) {
        ModelInterpreter broken;
        std::string text = Description("1 3 1 4206624771", "data 1 3 8 8", line);
        const krni::Status status = broken.InterpretProto(text);
        EXPECT_EQ(status, 0x1002) << line;
        EXPECT_EQ(status.message(), "split layer info error");
    }
}

TEST(CorvnetV3ModelInterpreterTest, VersionWordsAndBinaryMagic) {
    ModelInterpreter reader;
    // Before anything has been read the version is 0.
    EXPECT_EQ(reader.GetModelVersion(), 0);
    std::string proto = Description("1 3 1 4206624772", "data 4 1 3 8 8 0");
    ASSERT_EQ(reader.InterpretProto(proto), KRN_OK);
    EXPECT_EQ(reader.GetModelVersion(), 3);

    for (uint32_t magic : {g_version_1_magic_number, g_version_2_magic_number, g_version_3_magic_number}) {
        EXPECT_TRUE(reader.IsValidVersionNumber(magic));
    }
    // The first word after the version 3 magic, 0xFABC0004, is not accepted.
    EXPECT_FALSE(reader.IsValidVersionNumber(0xFABC0005u));

    // Only this reader skips the version-2 word; the own reader takes it for a
    // layer count.
    std::string model = Ints({g_version_2_magic_number, 0});
    // Once the magic is skipped, the 0 is the layer count, which makes a valid model without
    // weights.
    EXPECT_EQ(reader.InterpretModel(model), KRN_OK);
    krni::ModelInterpreter own;
    EXPECT_EQ(own.InterpretModel(model), 0x4001);
}

TEST(CorvnetV3ModelInterpreterTest, OversizedRecordMakesTheModelInvalid) {
    std::ostringstream out;
    krni::Serializer serializer(out);
    // Builds a weights file by hand: a layer count of 1, the layer header, then the convolution's
    // own name, has_bias 0 and its filter record.
    serializer.PutInt(1);
    krni::layer_header header;
    header.type = krni::LAYER_CONVOLUTION;
    header.type_str = "Convolution";
    header.name = "conv";
    header.serialize(serializer);
    serializer.PutString("conv");
    serializer.PutInt(0);
    serializer.PutInt(0x0FFFFFF0);  // legacy float filter of 256 MiB, absent
    std::string model = out.str();

    ModelInterpreter reader;
    const krni::Status status = reader.InterpretModel(model);
    // GetRaw reports trouble only by failing the stream. The model reader has to notice this after
    // the layer and turn it into a status that names the layer and its type.
    EXPECT_EQ(status, 0x6005);
    EXPECT_EQ(status.message(), "layer conv (Convolution): model content is invalid");
}

TEST(CorvnetV3ModelInterpreterTest, RegisteredForModelTypes2And0x7000) {
    for (krni::ModelType type : {krni::MODEL_TYPE_CORVNETV3, krni::MODEL_TYPE_HYPER}) {
        // The factory returns a raw pointer that the caller owns. The cast fails for a null
        // pointer as well as for another class, so one check covers both a missing and a wrong
        // registration.
        std::unique_ptr<krni::AbstractModelInterpreter> reader(krni::CreateModelInterpreter(type));
        EXPECT_NE(dynamic_cast<ModelInterpreter*>(reader.get()), nullptr) << type;
    }
    ModelInterpreter reader;
    auto copy = reader.Copy();
    EXPECT_NE(std::dynamic_pointer_cast<ModelInterpreter>(copy), nullptr);
}

}  // namespace
}  // namespace corvnetv3
