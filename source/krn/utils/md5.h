#ifndef KRN_UTILS_MD5_H_
#define KRN_UTILS_MD5_H_

#include <cstdint>
#include <ostream>
#include <string>

namespace krni {

// MD5 message digest (RFC 1321). Feed bytes with update(), close with
// finalize(), read the lower-case hex text with hexdigest().
class MD5 {
public:
    MD5();
    // Digests all bytes of text at once.
    explicit MD5(const std::string& text);

    // Starts over: empty input, not finalized.
    void init();
    void update(const unsigned char* input, unsigned int length);
    void update(const char* input, unsigned int length);
    // Pads and completes the digest; a second call does nothing.
    MD5& finalize();
    // 32 lower-case hex digits; "" until finalized.
    std::string hexdigest() const;

    friend std::ostream& operator<<(std::ostream& out, MD5 digest);

private:
    void transform(const unsigned char block[64]);
    // Little-endian conversion between bytes and words; length in bytes, a multiple of 4.
    static void decode(uint32_t* out, const unsigned char* in, unsigned int length);
    static void encode(unsigned char* out, const uint32_t* in, unsigned int length);

    bool finalized = false;
    unsigned char buffer[64] = {};
    uint32_t count[2] = {};  // input length in bits, low word first
    uint32_t state[4] = {};
    unsigned char digest[16] = {};
};

std::ostream& operator<<(std::ostream& out, MD5 digest);

// Lower-case hex MD5 of the text's bytes.
std::string md5(std::string text);

// Symmetric in-place scrambling: the key is used cyclically, and each time it
// wraps it restarts at offset (i / key_length) & 7. Applying it twice restores
// the data. A null key or a key shorter than 8 bytes leaves data unchanged.
void xor_encode(char* data, unsigned long length, const char* key, unsigned long key_length);

}  // namespace krni

#endif  // KRN_UTILS_MD5_H_
