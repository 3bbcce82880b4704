/*
 * Scrambles and unscrambles bytes with an RC4 keystream and turns the result into URL-encoded text
 * and back. Every BlurMixData call copies the process-wide key under its mutex, builds a new
 * permutation through BlurMixCluster and XORs from the first keystream byte, so calls share
 * nothing but the key. The text form of BlurMix encodes after the XOR when scrambling and decodes
 * before it when unscrambling. A text read under a different key than it was written with gives
 * other bytes, not an error.
 */
#include "krn/interpreter/corvnetv3/encryption/encryption.h"

#include <mutex>
#include <utility>

namespace corvnetv3 {

namespace {

// Models written by this library use this key unless the host sets another.
constexpr char kDefaultScrambleKey[] = "fsU0K#s9RTY@jOK^9sh@s72cCqU5EGswYSg23Sn8sE#Zp6#";
// sizeof also counts the terminating zero byte, hence the - 1.
static_assert(sizeof(kDefaultScrambleKey) - 1 == 47, "the default key has 47 characters");

struct KeySetting {
    std::mutex mutex;
    // Holds 1 to kMaxScrambleKeyLength bytes at all times, since SetScrambleKey refuses anything
    // else; BlurMixData relies on this.
    std::string key = kDefaultScrambleKey;
};

// Built on first use, so static initialisers of other files may scramble too.
KeySetting& Setting() {
    static KeySetting* setting = new KeySetting();  // never destroyed: usable until exit
    return *setting;
}

// A length of 0 must be refused because BlurMixCluster takes i % key_length.
bool IsUsableKey(const char* key, int key_length) {
    return key != nullptr && key_length > 0 && key_length <= kMaxScrambleKeyLength;
}

}  // namespace

krni::Status SetScrambleKey(const std::string& key) {
    if (key.empty() || key.size() > static_cast<size_t>(kMaxScrambleKeyLength)) {
        return krni::Status(krni::KRNERR_PARAM_ERR, "invalid scramble key");
    }
    KeySetting& setting = Setting();
    std::lock_guard<std::mutex> lock(setting.mutex);
    setting.key = key;
    return krni::Status();
}

std::string GetScrambleKey() {
    KeySetting& setting = Setting();
    std::lock_guard<std::mutex> lock(setting.mutex);
    // The returned copy is made before the lock is released, so a caller never sees a
    // half-replaced key.
    return setting.key;
}

std::shared_ptr<ScrambleState> BlurMixCluster(const char* key, int key_length) {
    if (!IsUsableKey(key, key_length)) {
        return nullptr;
    }
    auto state = std::make_shared<ScrambleState>();
    ScrambleState& s = *state;
    for (int i = 0; i < 256; ++i) {
        s[i] = static_cast<uint8_t>(i);
    }
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // Shorter keys repeat: with 47 bytes, i = 47 reads key[0] again. The cast reduces the sum
        // modulo 256, which keeps j inside the table.
        j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key[i % key_length]));
        std::swap(s[i], s[j]);
    }
    return state;
}

void BlurMixData(const char* src, char* dst, int length) {
    if (src == nullptr || dst == nullptr || length <= 0) {
        return;
    }
    const std::string key = GetScrambleKey();
    // Never null here, as the stored key meets the length limits. Working from a copy of the key
    // means a concurrent SetScrambleKey cannot change it halfway through a buffer.
    std::shared_ptr<ScrambleState> state = BlurMixCluster(key.data(), static_cast<int>(key.size()));
    ScrambleState& s = *state;
    uint8_t i = 0;
    uint8_t j = 0;
    for (int n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        // The index wraps modulo 256: 200 + 100 gives 300, so entry 44 is used.
        const uint8_t keystream = s[static_cast<uint8_t>(s[i] + s[j])];
        // src[n] is read before dst[n] is written, which is what lets both be the same buffer.
        dst[n] = static_cast<char>(static_cast<uint8_t>(src[n]) ^ keystream);
    }
}

void BlurMix(const char* src, char* dst, int length) {
    if (length <= 0) {
        return;
    }
    BlurMixData(src, dst, length);
}

std::string BlurMix(const char* src, int length, bool scramble, bool* ok) {
    if (ok != nullptr) {
        *ok = true;
    }
    // A null or empty input is not a failure: *ok stays true.
    if (src == nullptr || length < 1) {
        return "";
    }
    if (scramble) {
        std::string bytes(src, length);
        BlurMixData(&bytes[0], &bytes[0], length);
        return UrlEncode(bytes);
    }
    bool decoded_ok = false;
    std::string bytes = UrlDecode(std::string(src, length), &decoded_ok);
    if (ok != nullptr) {
        *ok = decoded_ok;
    }
    // After a refused decode bytes is empty, so this call does nothing and "" is returned.
    BlurMixData(bytes.data(), &bytes[0], static_cast<int>(bytes.size()));
    return bytes;
}

std::string UrlEncode(const std::string& text) {
    std::string encoded;
    // Worst case, every byte becomes '%' and two digits.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so that a byte such as 0xE9 shifts to 0xE below instead of to a negative
        // number.
        const uint8_t byte = static_cast<uint8_t>(c);
        const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        if (alnum || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += c;
        } else if (byte == ' ') {
            // A literal '+' takes the branch below and becomes "%2B", so decoding can tell it from
            // a blank.
            encoded += '+';
        } else {
            encoded += '%';
            encoded += ToHex(byte >> 4);
            encoded += ToHex(byte & 0xF);
        }
    }
    return encoded;
}

std::string UrlDecode(const std::string& text, bool* ok) {
    if (ok != nullptr) {
        *ok = true;
    }
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The bounds tests turn a cut-off escape into -1: "%4" at the end of the text has no
            // low digit and is refused.
            const int high = i + 1 < text.size() ? FromHex(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? FromHex(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                if (ok != nullptr) {
                    *ok = false;
                }
                return "";
            }
            // For "%2B" this is 2 * 16 + 11 = 43, the code of '+'.
            decoded += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own increment moves past the '%'.
            i += 2;
        } else if (c == '+') {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return decoded;
}

char ToHex(uint8_t nibble) {
    static const char kDigits[] = "0123456789ABCDEF";
    return kDigits[nibble & 0xF];
}

int FromHex(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

}  // namespace corvnetv3
