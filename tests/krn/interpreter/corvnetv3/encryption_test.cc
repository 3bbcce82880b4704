/*
 * Pins the behaviour of the RC4 scrambling and of the form encoding that makes its output fit for
 * text files. BlurMix has two shapes: the buffer form applies the keystream to raw bytes, and the
 * text form adds the encoding after scrambling and removes it before unscrambling. Both use one
 * process-wide key, so tests that touch it go through a fixture that restores it. Expected bytes
 * are spelled out because stored files depend on them.
 */
#include "krn/interpreter/corvnetv3/encryption/encryption.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvnetv3 {
namespace {

// Tests that change the process-wide key put the default back.
class ScrambleTest : public ::testing::Test {
protected:
    void SetUp() override { saved_key_ = GetScrambleKey(); }
    // TearDown also runs after a failed assertion in the test body, so a key set halfway through
    // does not leak into later tests.
    void TearDown() override { ASSERT_TRUE(SetScrambleKey(saved_key_)); }

    std::string saved_key_;
};

// Takes ints because values such as 0xBB do not fit a signed char in a braced list.
std::string Bytes(const std::vector<int>& values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// The length is passed separately, so text containing zero bytes is scrambled in full.
std::string Scramble(const std::string& text) {
    return BlurMix(text.data(), static_cast<int>(text.size()), true);
}

// The ok flag separates a failed decoding from a text that is really empty, as both return "".
std::string Unscramble(const std::string& text, bool* ok = nullptr) {
    return BlurMix(text.data(), static_cast<int>(text.size()), false, ok);
}

TEST_F(ScrambleTest, DataDirectionMatchesPublishedRc4Vectors) {
    struct Case {
        std::string key, plaintext;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(SetScrambleKey(c.key));
        std::string buffer = c.plaintext;
        // Source and destination are the same buffer, which the data direction allows. For "Key"
        // the first keystream byte is 0xEB, so 'P' (0x50) becomes 0xBB.
        BlurMix(buffer.data(), &buffer[0], static_cast<int>(buffer.size()));
        EXPECT_EQ(buffer, Bytes(c.expected));

        // Separate destination; every call restarts the keystream.
        std::string out(buffer.size(), '\0');
        BlurMix(buffer.data(), &out[0], static_cast<int>(buffer.size()));
        EXPECT_EQ(out, c.plaintext);
    }
}

// Stored version-2 models depend on the default key: a changed key makes them
// unreadable, so its output is pinned here.
TEST_F(ScrambleTest, DefaultKeyIsStable) {
    const std::string key = GetScrambleKey();
    ASSERT_EQ(key.size(), 47u);
    for (char c : key) {
        // The cast matters: isalnum is undefined for negative values, which a plain char can hold.
        EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '@' || c == '^');
    }
    EXPECT_EQ(Scramble("Convolution"), "%F6%1F%85%EC%CE1%D9%24%BB%BA%EE");
    EXPECT_EQ(Scramble("conv1/weight:0"), "%D6%1F%85%EC%90r%DB5%BB%B2%E8Vr%3B");

    std::string zeros(8, '\0');
    // XOR with zero exposes the keystream itself. Its first byte 0xB5 turns 'C' (0x43) into 0xF6,
    // the "%F6" that starts the scrambled "Convolution" above.
    BlurMix(zeros.data(), &zeros[0], 8);
    EXPECT_EQ(zeros, Bytes({0xB5, 0x70, 0xEB, 0x9A, 0xA1, 0x5D, 0xAC, 0x50}));
}

TEST_F(ScrambleTest, KeySettingRefusesUnusableKeysAndKeepsTheOldOne) {
    EXPECT_EQ(SetScrambleKey(""), krni::KRNERR_PARAM_ERR);
    // One character over the limit is refused, while a key of exactly the limit is accepted below.
    EXPECT_EQ(SetScrambleKey(std::string(kMaxScrambleKeyLength + 1, 'k')), krni::KRNERR_PARAM_ERR);
    EXPECT_EQ(GetScrambleKey(), saved_key_);

    const std::string longest(kMaxScrambleKeyLength, 'k');
    EXPECT_TRUE(SetScrambleKey(longest));
    EXPECT_EQ(GetScrambleKey(), longest);

    // Files follow the key: a text scrambled under one key does not come back under another.
    const std::string scrambled = Scramble("layer_name");
    ASSERT_TRUE(SetScrambleKey(saved_key_));
    // Only a difference is required. A wrong key need not be reported as an error.
    EXPECT_NE(Unscramble(scrambled), "layer_name");

    EXPECT_EQ(BlurMixCluster(nullptr, 3), nullptr);
    EXPECT_EQ(BlurMixCluster("k", 0), nullptr);
}

TEST_F(ScrambleTest, TextRoundTripsAndStaysFreeOfSeparators) {
    // The fixed seed makes a failing length reproducible. The lengths run well past 256, so the
    // cipher's byte-sized index wraps around.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int length = 1; length <= 1000; ++length) {
        std::string text(length, '\0');
        for (char& c : text) c = static_cast<char>(byte(random));

        const std::string scrambled = Scramble(text);
        // The permitted characters leave out blank, colon, comma and newline, so a scrambled name
        // stays one token.
        ASSERT_EQ(scrambled.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%+-._~"),
                  std::string::npos)
            << "length " << length;
        bool ok = false;
        ASSERT_EQ(Unscramble(scrambled, &ok), text) << "length " << length;
        EXPECT_TRUE(ok);
    }
}

TEST_F(ScrambleTest, EmptyInputsAndMalformedText) {
    bool ok = false;
    EXPECT_EQ(BlurMix("", 0, true, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(BlurMix("abc", -1, false, &ok), "");
    EXPECT_TRUE(ok);
    // The flag is left unchecked for a null source; only the empty result is fixed.
    EXPECT_EQ(BlurMix(nullptr, 5, false, &ok), "");

    for (const std::string bad : {"%", "%4", "%zz", "%g1", "ab%4", "ok%4zok"}) {
        SCOPED_TRACE(bad);
        // Set again for each text, because the previous failure left it false.
        ok = true;
        EXPECT_EQ(Unscramble(bad, &ok), "");
        EXPECT_FALSE(ok);
    }
}

TEST_F(ScrambleTest, DataDirectionTwiceRestoresAndLengthZeroLeavesTheBuffer) {
    std::vector<char> original(4096);
    // As 37 is odd, the pattern passes through all 256 byte values before it repeats.
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 37 + 11);

    std::vector<char> buffer = original;
    BlurMix(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_NE(buffer, original);
    BlurMix(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, original);

    BlurMix(buffer.data(), buffer.data(), 0);
    BlurMix(buffer.data(), buffer.data(), -4);
    BlurMix(nullptr, buffer.data(), 16);
    EXPECT_EQ(buffer, original);
}

TEST(UrlCodingTest, EncodeMatchesFormEncoding) {
    // Expected texts are those of the usual form encoding of query strings
    // (blank as '+', nothing but "-._~" kept besides letters and digits).
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"conv1/weight:0", "conv1%2Fweight%3A0"},
        {"Hello World!", "Hello+World%21"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"\"data\",1 2\n", "%22data%22%2C1+2%0A"},
        {"x%2By+z", "x%252By%2Bz"},
        {"caf\xC3\xA9 \xE4\xB8\xAD", "caf%C3%A9+%E4%B8%AD"},
        {std::string("\0\x7F\x80\xFF", 4), "%00%7F%80%FF"},
    };
    for (const auto& c : cases) {
        // In the "x%2By+z" case the percent sign is itself escaped, so one decoding gives back the
        // same text and not "x+y z".
        EXPECT_EQ(UrlEncode(c.first), c.second);
        bool ok = false;
        EXPECT_EQ(UrlDecode(c.second, &ok), c.first);
        EXPECT_TRUE(ok);
    }
}

TEST(UrlCodingTest, DecodeAcceptsEitherCaseAndRefusesBrokenEscapes) {
    EXPECT_EQ(UrlDecode("%c3%a9%2f%2F"), "\xC3\xA9//");
    EXPECT_EQ(UrlDecode("a+b c"), "a b c");  // bytes other than '%' and '+' are copied

    for (const std::string bad : {"%", "%4", "%zz", "%4g", "abc%"}) {
        bool ok = true;
        EXPECT_EQ(UrlDecode(bad, &ok), "") << bad;
        EXPECT_FALSE(ok) << bad;
    }

    EXPECT_EQ(FromHex('7'), 7);
    EXPECT_EQ(FromHex('b'), 11);
    EXPECT_EQ(FromHex('F'), 15);
    EXPECT_EQ(FromHex('G'), -1);
    EXPECT_EQ(ToHex(10), 'A');
    // Only the low four bits count: 0x3F gives 15, hence 'F'.
    EXPECT_EQ(ToHex(0x3F), 'F');
}

}  // namespace
}  // namespace corvnetv3
