/*
 * Checks a block cipher in 8-byte blocks, the two padded text modes built on it and a small cipher
 * for pairs of shorts. Two helpers carry most tests: one sizes the output with the length function
 * and enciphers, the other deciphers and returns the text length or -1. Fixed vectors tie the
 * result to known values, and round trips cover the random parts that differ on each call. The
 * remaining cases cover wrong keys, bad lengths and outputs with too little room.
 */
#include "krn/utils/tea_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace krni {
namespace {

typedef std::vector<unsigned char> Bytes;

// Reads two digits per byte; a single digit left at the end is ignored.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

const Bytes kKey = FromHex("101112131415161718191a1b1c1d1e1f");

Bytes Encipher(const std::string& plain, const Bytes& key = kKey) {
    Bytes out(static_cast<size_t>(EuSymmetryEncrypt2Len(static_cast<int>(plain.size()))));
    const int written = TeaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()),
                                   key.data(), out.data(), static_cast<int>(out.size()));
    // The length function must predict the size exactly, since callers allocate from it before
    // enciphering.
    EXPECT_EQ(written, static_cast<int>(out.size()));
    return out;
}

// -1 on failure, else the plain text in *plain.
int Decipher(const Bytes& cipher, std::string* plain, int room = 64, const Bytes& key = kKey) {
    // With room 0 the string is empty, but &out[0] still points at its terminator, so the call
    // gets a valid pointer.
    std::string out(static_cast<size_t>(room), '\0');
    const int n = TeaDecrypt(cipher.data(), static_cast<int>(cipher.size()), key.data(),
                             reinterpret_cast<unsigned char*>(&out[0]), room);
    // On failure *plain keeps its old value. A length of 0 is a success and sets it to an empty
    // string.
    if (n >= 0 && plain) {
        *plain = out.substr(0, static_cast<size_t>(n));
    }
    return n;
}

// Reference values computed outside this code from the published cipher
// formulas: one block, and a mode-2 text with header 0xAF (7 filler bytes
// 0x11, 0x22, ... 0x77), salt 5a a5 and body "nimbo!!".
TEST(TeaCipherTest, MatchesReferenceVectors) {
    const Bytes plain = FromHex("0123456789abcdef");
    unsigned char block[8];
    TeaEncryptECB(plain.data(), kKey.data(), block);
    EXPECT_EQ(Bytes(block, block + 8), FromHex("98847bca189016ad"));
    // Input and output are the same block, so this also checks deciphering in place.
    TeaDecryptECB(block, kKey.data(), block);
    EXPECT_EQ(Bytes(block, block + 8), plain);

    std::string text;
    EXPECT_EQ(Decipher(FromHex("739b7a4aaa5ae7d09c065c21d6cb9a811d1e659482296ad5"), &text), 7);
    EXPECT_EQ(text, "nimbo!!");
}

TEST(TeaCipherTest, LengthRule) {
    // The length is the text plus 10 bytes, rounded up to a multiple of 8: 6 + 10 = 16 stays 16,
    // while 7 + 10 = 17 becomes 24. Negative lengths, and those whose padded size would pass the
    // int maximum, give -1.
    const int cases[][2] = {{0, 16}, {6, 16}, {7, 24}, {14, 24}, {22, 32}, {-1, -1}, {2147483640, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(EuSymmetryEncrypt2Len(c[0]), c[1]) << c[0];
        EXPECT_EQ(SymmetryEncrypt3Len(c[0]), c[1]) << c[0];
    }
}

TEST(TeaCipherTest, RoundTripsAndRejectsWrongKeyOrShape) {
    // The texts include an empty one and one with a zero byte inside, which needs the explicit
    // length to survive.
    for (const std::string& plain :
         {std::string(), std::string("abc"), std::string("\0\x01model\xff", 8), std::string(100, 'x')}) {
        const Bytes cipher = Encipher(plain);
        std::string back;
        EXPECT_EQ(Decipher(cipher, &back, 200), static_cast<int>(plain.size()));
        EXPECT_EQ(back, plain);

        Bytes other_key = kKey;
        // Flipping a single key bit must be noticed and reported as -1 instead of returning
        // garbled text.
        other_key[3] ^= 0x40;
        EXPECT_EQ(Decipher(cipher, nullptr, 200, other_key), -1);
    }

    // Random header, filler and salt: the same text enciphers differently.
    EXPECT_NE(Encipher("same text"), Encipher("same text"));

    // 8 bytes is below the smallest cipher text of 16, and 20 is not a multiple of 8.
    EXPECT_EQ(Decipher(Bytes(8), nullptr), -1);
    EXPECT_EQ(Decipher(Bytes(20), nullptr), -1);
    const Bytes cipher = Encipher("0123456789");  // 24 bytes, 10 plain
    // One byte too little fails the whole call; the text is not cut to fit.
    EXPECT_EQ(Decipher(cipher, nullptr, 9), -1);
    EXPECT_EQ(Decipher(cipher, nullptr, 10), 10);

    // TeaEncrypt refuses an output that is too small.
    unsigned char small[16];
    EXPECT_EQ(TeaEncrypt(reinterpret_cast<const unsigned char*>("0123456789"), 10, kKey.data(), small, 16), -1);
}

TEST(TeaCipherTest, BlockChainingModeRoundTripsAndDiffersFromMode2) {
    const std::string plain = "block chaining text";
    Bytes cipher(static_cast<size_t>(EuSymmetryEncrypt2Len(static_cast<int>(plain.size()))));
    int written = 0;
    // This mode has the same output size as mode 2, so the same length function serves both.
    EuSymmetryEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()), kKey.data(),
                      cipher.data(), &written);
    ASSERT_EQ(written, static_cast<int>(cipher.size()));

    std::string back(64, '\0');
    // The length goes in as the room available and comes out as the text length, so it must be set
    // again before each call.
    int length = 64;
    ASSERT_TRUE(
        EuSymmetryDecrypt(cipher.data(), written, kKey.data(), reinterpret_cast<unsigned char*>(&back[0]), &length));
    EXPECT_EQ(back.substr(0, static_cast<size_t>(length)), plain);

    length = 64;
    // Mode 2 refuses text from this mode, so both sides must use the matching pair of functions.
    EXPECT_FALSE(
        EuSymmetryDecrypt2(cipher.data(), written, kKey.data(), reinterpret_cast<unsigned char*>(&back[0]), &length));
    length = 5;  // too little room
    EXPECT_FALSE(
        EuSymmetryDecrypt(cipher.data(), written, kKey.data(), reinterpret_cast<unsigned char*>(&back[0]), &length));
}

TEST(TeaCipherTest, EmptyBodyDeciphersToZeroBytes) {
    // An empty text still takes 0 + 10 bytes rounded up to 16, and deciphering it succeeds with no
    // output room at all.
    const Bytes cipher = Encipher("");
    ASSERT_EQ(cipher.size(), 16u);
    EXPECT_EQ(Decipher(cipher, nullptr, 0), 0);
}

TEST(TeaCipherTest, FourByteFramesRoundTrip) {
    // The keys and frames include both ends of the short range, where sign extension or
    // wrap-around would break the round trip.
    short keys[][4] = {{1, 2, 3, 4}, {-1, -32768, 32767, 0x1234}};
    short frames[][2] = {{0, 0}, {1, -1}, {-32768, 32767}, {0x7abc, -0x1234}};
    for (auto& key : keys) {
        for (auto& frame : frames) {
            // Both calls overwrite the frame in place, so a copy is used and the original stays
            // for comparison.
            short work[2] = {frame[0], frame[1]};
            FourBytesEncryptAFrame(work, key);
            EXPECT_FALSE(work[0] == frame[0] && work[1] == frame[1]);
            FourBytesDecryptAFrame(work, key);
            EXPECT_EQ(work[0], frame[0]);
            EXPECT_EQ(work[1], frame[1]);
        }
    }
}

}  // namespace
}  // namespace krni
