/*
 * Finds a 128-bit key scattered through a token list and deciphers network descriptions with it.
 * SelectKeyWords splits the list, follows one marker per key word to the token holding that word,
 * and hands over the key only when all four are read. DecipherDescription then works on a padded
 * copy of the bytes, block by block. It has no integrity check, so a wrong key yields garbage
 * rather than an error.
 */
#include "face_alignment/jx_description_cipher.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kXteaDelta = 0x9E3779B9u;
constexpr int kXteaCycles = 32;

std::vector<std::string> SplitKeyTokens(const std::string& tokens) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t bar = tokens.find('|', start);
        // Empty tokens are kept because key positions count them: "a||b" gives three tokens, and
        // an empty list gives one empty token.
        out.push_back(tokens.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            return out;
        }
        start = bar + 1;
    }
}

// Hexadecimal digits only, at most max_digits of them; false otherwise.
bool ParseKeyHex(const std::string& text, size_t max_digits, uint32_t& value) {
    if (text.empty() || text.size() > max_digits) {
        return false;
    }
    uint32_t v = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Each digit shifts in four bits, so the callers' limits of 2 and 8 digits keep the value
        // within 32 bits.
        v = (v << 4) | static_cast<uint32_t>(digit);
    }
    value = v;
    return true;
}

uint32_t LoadLittleEndian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLittleEndian(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

int SelectKeyWords(const std::string& tokens, const std::string& marker, JXDescriptionKey& key) {
    const std::vector<std::string> list = SplitKeyTokens(tokens);
    JXDescriptionKey words{};
    for (int i = 0; i < 4; ++i) {
        const std::string needle = marker + static_cast<char>('0' + i);
        size_t at = std::string::npos;
        const std::string* holder = nullptr;
        for (const std::string& token : list) {
            // Searching from index 2 guarantees the two characters that substr(at - 2, 2) reads.
            // The first match is final: if its position is unreadable, later tokens are not tried.
            if (token.size() > 2 && (at = token.find(needle, 2)) != std::string::npos) {
                holder = &token;
                break;
            }
        }
        uint32_t position = 0;
        // The position is hexadecimal, so "0A" means token 10, and two digits can reach no further
        // than token 255.
        if (holder == nullptr || !ParseKeyHex(holder->substr(at - 2, 2), 2, position) || position >= list.size()) {
            return -1;
        }
        std::string word = list[position];
        if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
            word.erase(0, 2);
        }
        if (!ParseKeyHex(word, 8, words[i])) {
            return -1;
        }
    }
    // Assigned only after all four words parsed, so a failure never leaves a half-written key.
    key = words;
    return 0;
}

std::string DecipherDescription(const std::string& bytes, const JXDescriptionKey& key) {
    // Rounds up to whole blocks: 13 bytes become 16, 16 stay 16 and 0 stay 0. The caller has to
    // deal with the zero bytes at the end.
    std::string out((bytes.size() + 7) / 8 * 8, '\0');
    std::memcpy(&out[0], bytes.data(), bytes.size());
    unsigned char* data = reinterpret_cast<unsigned char*>(&out[0]);
    for (size_t offset = 0; offset < out.size(); offset += 8) {
        uint32_t y = LoadLittleEndian(data + offset);
        uint32_t z = LoadLittleEndian(data + offset + 4);
        // Decryption starts from the sum that encryption ends with, wrapped modulo 2^32, and
        // counts down to 0.
        uint32_t sum = kXteaDelta * kXteaCycles;
        for (int cycle = 0; cycle < kXteaCycles; ++cycle) {
            // The exact reverse of an encryption cycle: z is undone first with the old sum, then
            // the sum steps back, then y is undone with the new z. Reordering these lines breaks
            // the result.
            z -= (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
            sum -= kXteaDelta;
            y -= (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
        }
        StoreLittleEndian(y, data + offset);
        StoreLittleEndian(z, data + offset + 4);
    }
    return out;
}
