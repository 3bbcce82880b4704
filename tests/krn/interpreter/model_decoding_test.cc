/*
 * Checks that enciphered model files and in-memory contents turn back into their plain bytes, and
 * that failures show up as an empty string or an error status. The fixture gives a test its own
 * temporary directory; Write puts bytes there and returns the path that DecodeFileToData then
 * reads. The second test needs no files: it hands strings to DecodeEncryptionContent, which
 * changes them in place, so its checks look both at the status and at what is left in the strings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "krn/interpreter/krn/model_interpreter.h"
#include "support/own_model.h"

namespace krni {
namespace {

using nimbo_test::Encipher;

// Serves as the key wherever none is given: DecodeFileToData takes no key argument, and an empty
// key falls back to this one.
const std::string kBuiltInKey = NIMBO_MODEL_KEY;

// A fresh directory per test, removed afterwards.
class ModelDecodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/nimbo_decode_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a caller reads it. Binary mode and the string's own length keep zero
        // bytes.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

TEST_F(ModelDecodingTest, DecodesFilesByNameOrForce) {
    const std::string plain = "model bytes";
    const std::string kzt = Write("plain.kzt", plain);
    // The ".kzt" ending asks for deciphering. Plain bytes fail it and give "", unless the last
    // argument lets the raw bytes through.
    EXPECT_EQ(DecodeFileToData(kzt, false, false), "");
    EXPECT_EQ(DecodeFileToData(kzt, false, true), plain);

    const std::string enciphered = Encipher(plain, kBuiltInKey);
    EXPECT_EQ(DecodeFileToData(Write("m.kzt", enciphered), false, false), plain);
    const std::string forced = Write("forced.bin", enciphered);
    EXPECT_EQ(DecodeFileToData(forced, true, false), plain);
    EXPECT_EQ(DecodeFileToData(forced, false, false), enciphered);

    // A missing file falls back to its ".kzt" sibling.
    Write("sibling.txt.kzt", enciphered);
    EXPECT_EQ(DecodeFileToData(dir_ + "/sibling.txt", false, false), plain);
    EXPECT_EQ(DecodeFileToData(dir_ + "/absent", false, true), "");

    // Plain files are returned whole, zero bytes included.
    const std::string zeros("a\0b\0", 4);
    EXPECT_EQ(DecodeFileToData(Write("zeros.bin", zeros), false, false), zeros);
    EXPECT_EQ(DecodeFileToData(Write("empty.kzt", ""), false, true), "");

    // Not regular files.
    EXPECT_EQ(DecodeFileToData(dir_, false, true), "");
    EXPECT_EQ(DecodeFileToData("", false, true), "");
}

TEST(ModelDecodingContentTest, FollowsMarkersAndKeys) {
    const std::string text = "description";
    const std::string other_key = "another key 123";  // shorter than 16: zero-padded
    struct Case {
        std::string proto;
        std::string proto_marker;
        std::string key;
        std::string expected;
    };
    const std::string under_built_in = Encipher(text, kBuiltInKey);
    const std::string under_other = Encipher(text, other_key);
    const std::string empty_body = Encipher("", kBuiltInKey);
    // Markers match exactly: "enable" or a trailing blank leaves the text alone. "enabled" empties
    // what it cannot decipher, "unknown" hands it back unchanged. A key that begins with a zero
    // byte acts like an empty one.
    const Case cases[] = {
        {under_built_in, "proto_encryption_enabled", "", text},
        {under_built_in, "proto_encryption_enabled", std::string("\0xyz", 4), text},
        {under_other, "proto_encryption_enabled", other_key, text},
        {under_other, "proto_encryption_enabled", "", ""},
        {under_other, "proto_encryption_unknown", "", under_other},
        {text, "proto_encryption_unknown", "", text},
        {under_built_in, "proto_encryption_enable", "", under_built_in},
        {under_built_in, "proto_encryption_enabled ", "", under_built_in},
        // Deciphering to zero bytes counts as failure.
        {empty_body, "proto_encryption_unknown", "", empty_body},
    };
    for (const Case& c : cases) {
        std::string proto = c.proto, model = "m", proto_marker = c.proto_marker, model_marker = "", key = c.key;
        const Status status = DecodeEncryptionContent(proto, model, proto_marker, model_marker, key);
        EXPECT_EQ(proto, c.expected) << c.proto_marker << " key " << c.key;
        EXPECT_EQ(status, c.expected.empty() ? KRNERR_ILLEGAL_MODEL : KRN_OK);
    }

    std::string proto = text, model = Encipher("weights", kBuiltInKey), proto_marker,
                model_marker = "model_encryption_enabled", key;
    EXPECT_EQ(DecodeEncryptionContent(proto, model, proto_marker, model_marker, key), KRN_OK);
    EXPECT_EQ(model, "weights");
    model = "not enciphered";
    // A model that cannot be deciphered is emptied while the status stays KRN_OK, unlike a
    // description, whose emptying gives KRNERR_ILLEGAL_MODEL.
    EXPECT_EQ(DecodeEncryptionContent(proto, model, proto_marker, model_marker, key), KRN_OK);
    EXPECT_EQ(model, "");
}

}  // namespace
}  // namespace krni
