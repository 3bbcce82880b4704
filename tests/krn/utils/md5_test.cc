/*
 * Checks MD5 digests and in-place key masking against fixed expected values. The one-call md5() is
 * first held to known hex strings and then serves as the reference for an MD5 object fed in pieces
 * through update, finalize and hexdigest. The masking tests use zero bytes to expose the key
 * sequence, then apply the same key twice to get the original bytes back.
 */
#include "krn/utils/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace krni {
namespace {

TEST(Md5Test, Rfc1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5(c.text), c.digest) << '"' << c.text << '"';
    }
    // Zero bytes are input like any other.
    EXPECT_EQ(md5(std::string("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
}

TEST(Md5Test, PiecewiseEqualsWhole) {
    // Lengths around the 56-byte padding edge and the 64-byte block.
    std::string text;
    // Since 131 is odd, the low byte runs through all 256 values before it repeats, so the text
    // holds zero bytes and bytes above 0x7f.
    for (int i = 0; i < 300; ++i) {
        text.push_back(static_cast<char>((i * 131 + 7) & 0xff));
    }
    for (size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
        const std::string whole = md5(text.substr(0, total));
        for (unsigned int piece : {1u, 63u, 64u, 65u}) {
            MD5 digest;
            // The last piece is cut to what is left: total 65 in pieces of 63 gives calls of 63
            // and 2 bytes, so bytes of an unfinished block must carry over between updates.
            for (size_t at = 0; at < total; at += piece) {
                const unsigned int n = static_cast<unsigned int>(std::min<size_t>(piece, total - at));
                digest.update(text.data() + at, n);
            }
            EXPECT_EQ(digest.finalize().hexdigest(), whole) << "total " << total << " piece " << piece;
        }
    }
}

TEST(Md5Test, Lifecycle) {
    MD5 digest;
    EXPECT_EQ(digest.hexdigest(), "");
    digest.update("abc", 3);
    EXPECT_EQ(digest.hexdigest(), "");
    digest.finalize();
    digest.finalize();  // a second call changes nothing
    EXPECT_EQ(digest.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");

    std::ostringstream out;
    out << digest;
    EXPECT_EQ(out.str(), "900150983cd24fb0d6963f7d28e17f72");

    // After finalize the object holds a finished digest; init drops it, so the next digest covers
    // "a" alone and not "abca".
    digest.init();
    EXPECT_EQ(digest.hexdigest(), "");
    digest.update("a", 1);
    EXPECT_EQ(digest.finalize().hexdigest(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(XorEncodeTest, KeyRestartsAtOffset) {
    const char key[] = "ABCDEFGH";
    char data[20] = {};
    xor_encode(data, sizeof(data), key, 8);
    // Bytes 0-7 and 8-15 use key 0-7; after byte 15 the key restarts at 15 / 8 & 7 = 1.
    EXPECT_EQ(std::string(data, 20), "ABCDEFGHABCDEFGHBCDE");

    // The key position depends on the offset alone, so a second pass meets the same key byte and x
    // ^ k ^ k gives x.
    xor_encode(data, sizeof(data), key, 8);
    EXPECT_EQ(std::string(data, 20), std::string(20, '\0'));
}

TEST(XorEncodeTest, LongDataRoundTripsWithinKey) {
    // Offsets wrap through all of 0-7; every read stays inside the key (ASan).
    const char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string data(1000, 'x');
    xor_encode(&data[0], data.size(), key, sizeof(key));
    EXPECT_NE(data, std::string(1000, 'x'));
    xor_encode(&data[0], data.size(), key, sizeof(key));
    EXPECT_EQ(data, std::string(1000, 'x'));
}

TEST(XorEncodeTest, ShortOrNullKeyLeavesDataUnchanged) {
    // Eleven characters and a terminator: length 11 keeps the terminator out of the call, so the
    // string comparison has an end.
    char data[12] = "hello world";
    xor_encode(data, 11, "1234567", 7);
    EXPECT_STREQ(data, "hello world");
    xor_encode(data, 11, nullptr, 8);
    EXPECT_STREQ(data, "hello world");
    xor_encode(data, 11, "", 0);
    EXPECT_STREQ(data, "hello world");
}

}  // namespace
}  // namespace krni
