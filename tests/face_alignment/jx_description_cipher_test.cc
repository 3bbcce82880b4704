#include "face_alignment/jx_description_cipher.h"

#include <gtest/gtest.h>

#include "support/alignment_model_dir.h"

TEST(JXDescriptionCipherTest, DeciphersPublishedVectors) {
    // 497df3d0 72612cb5 <-> 41424344 45464748 under 00010203 ... 0c0d0e0f,
    // the words stored little-endian.
    const std::string cipher("\xd0\xf3\x7d\x49\xb5\x2c\x61\x72", 8);
    const JXDescriptionKey key = {0x00010203u, 0x04050607u, 0x08090a0bu, 0x0c0d0e0fu};
    EXPECT_EQ(DecipherDescription(cipher, key), "DCBAHGFE");
    EXPECT_EQ(nimbo_test::XteaEncipher("DCBAHGFE", key), cipher);

    const std::string zero_cipher("\xd8\xd4\xe9\xde\xd9\x1e\x13\xf7", 8);
    EXPECT_EQ(DecipherDescription(zero_cipher, JXDescriptionKey{}), std::string(8, '\0'));
}

TEST(JXDescriptionCipherTest, PadsToWholeBlocks) {
    const JXDescriptionKey key = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    const std::string plain13 = "description13";
    const std::string cipher = nimbo_test::XteaEncipher(plain13, key);
    ASSERT_EQ(cipher.size(), 16u);
    // The second block is the last 5 bytes and 3 zeros; nothing is cut.
    EXPECT_EQ(DecipherDescription(cipher.substr(0, 13), key).size(), 16u);
    EXPECT_EQ(DecipherDescription(cipher, key), plain13 + std::string(3, '\0'));
    const std::string cipher_tail = cipher.substr(0, 8) + nimbo_test::XteaEncipher(plain13.substr(8), key);
    EXPECT_EQ(cipher_tail, cipher);

    const std::string plain16 = "sixteen bytes!!!";
    EXPECT_EQ(DecipherDescription(nimbo_test::XteaEncipher(plain16, key), key), plain16);
    EXPECT_EQ(DecipherDescription("", key), "");
}

TEST(JXDescriptionCipherTest, SelectsKeyWordsFromTokens) {
    struct Case {
        const char* tokens;
        int code;
        JXDescriptionKey key;
    };
    // Position in the two characters before "mrk<i>"; optional "0x"; the
    // first token holding the marker wins; the marker needs two characters
    // before it.
    const Case cases[] = {
        {"00000011|0x00000022|ab00mrk0|01mrk1cd|0xFFFFFFFF|x04mrk2|zz07mrk3|0000aa44|xx00mrk3",
         0,
         {0x11u, 0x22u, 0xffffffffu, 0xaa44u}},
        {"1|2|00mrk0|00mrk1|00mrk2|00mrk3|01mrk0", 0, {1u, 1u, 1u, 1u}},
        {"mrk0|1|2|3|4|01mrk0|02mrk1|03mrk2|04mrk3", 0, {1u, 2u, 3u, 4u}},
        {"7|00mrk0|00mrk1|00mrk2", -1, {}},                 // no word 3
        {"7|00mrk0|00mrk1|00mrk2|09mrk3", -1, {}},          // position past the list
        {"7|00mrk0|00mrk1|00mrk2|0gmrk3", -1, {}},          // position not hexadecimal
        {"7x|00mrk0|00mrk1|00mrk2|00mrk3", -1, {}},         // word not hexadecimal
        {"0x|00mrk0|00mrk1|00mrk2|00mrk3", -1, {}},         // empty word
        {"123456789|00mrk0|00mrk1|00mrk2|00mrk3", -1, {}},  // more than 32 bits
    };
    for (const Case& c : cases) {
        JXDescriptionKey key = {9u, 9u, 9u, 9u};
        EXPECT_EQ(SelectKeyWords(c.tokens, "mrk", key), c.code) << c.tokens;
        if (c.code == 0) {
            EXPECT_EQ(key, c.key) << c.tokens;
        } else {
            EXPECT_EQ(key, (JXDescriptionKey{9u, 9u, 9u, 9u})) << c.tokens;
        }
    }
}

TEST(JXDescriptionCipherTest, BuiltInTokenListYieldsFourWords) {
    JXDescriptionKey key{};
    EXPECT_EQ(SelectKeyWords(NIMBO_ALIGNMENT_KEY_TOKENS, NIMBO_ALIGNMENT_KEY_MARKER, key), 0);
}
