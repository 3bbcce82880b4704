/*
 * Enciphers and deciphers byte buffers with a 16-cycle TEA block cipher under two chaining modes,
 * and has a smaller 16-bit variant for single frames. The public buffer functions are thin: they
 * pick a Chaining value and hand over to Encipher or Decipher, which do the wrapping, the chaining
 * and the checks around TeaEncryptECB and TeaDecryptECB. Encipher takes its size from
 * EuSymmetryEncrypt2Len, which callers also use to size the output. The filler generator is the
 * one piece of state shared between calls. The frame functions stand apart, with no wrapping,
 * chaining or random bytes.
 */
#include "krn/utils/tea_cipher.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>

namespace krni {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 16;
constexpr int kBlock = 8;
// This and kFixedHead add up to the literal 10 in the length formulas of EuSymmetryEncrypt2Len,
// Encipher and Decipher; they have to change together.
constexpr int kTrailer = 7;
// Header byte and salt: the fixed part of the wrapping besides the trailer.
constexpr int kFixedHead = 3;
// The upper 16 bits of kDelta.
constexpr uint16_t kFrameDelta = 0x9E37;
constexpr int kFrameCycles = 32;

// Building the word from single bytes gives the same value on any host byte order and needs no
// alignment. The casts come before the shifts because a byte promoted to int could overflow at <<
// 24.
inline uint32_t LoadBig(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void StoreBig(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Works index by index, so out may be the same buffer as a or b; both chaining loops use this.
inline void Xor8(const unsigned char* a, const unsigned char* b, unsigned char* out) {
    for (int i = 0; i < kBlock; ++i) {
        out[i] = static_cast<unsigned char>(a[i] ^ b[i]);
    }
}

// The filler generator: a linear congruential generator of 15-bit values,
// seeded once from the clock and the platform's random source. Nothing checks
// its bytes, but draws still take a lock: concurrent encipherment must not race.
class FillerGenerator {
public:
    static FillerGenerator& Get() {
        // A function-local static is constructed once even when several threads arrive together,
        // so the lock in Next has to cover only the draws.
        static FillerGenerator generator;
        return generator;
    }

    int Next() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    FillerGenerator() {
        const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        std::random_device device;
        state_ = static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(ticks >> 32) ^ device();
    }

    std::mutex mutex_;
    uint32_t state_ = 0;
};

// Selects whether the previous cipher input X is also mixed into the output. kBlockChaining leaves
// it out, and previous_x then stays zero and unread.
enum class Chaining { kBlockChaining, kMode2 };

// Wraps `in` into header, filler, salt, body and trailer inside `out`, then
// enciphers `out` in place block by block.
void Encipher(const unsigned char* in, int length, const unsigned char* key, unsigned char* out, int* out_length,
              Chaining chaining) {
    // Cleared before the checks, so a rejected call reports 0 bytes; TeaEncrypt relies on this to
    // detect failure.
    if (out_length) {
        *out_length = 0;
    }
    const int total = EuSymmetryEncrypt2Len(length);
    if (total < 0 || !key || !out || (length > 0 && !in)) {
        return;
    }
    // Always 0 to 7, so it fits the header's three bits. A length of 5 gives total 16 and filler
    // 1; a length of 7 gives total 24 and filler 7.
    const int filler = total - length - 10;
    // The body moves first so that `in` may share its memory with `out`.
    if (length > 0) {
        std::memmove(out + kFixedHead + filler, in, static_cast<size_t>(length));
    }
    FillerGenerator& random = FillerGenerator::Get();
    // The mask clears the low three bits of the random value to make place for the filler count.
    out[0] = static_cast<unsigned char>((random.Next() & 0xF8) | filler);
    // Covers the filler and the two salt bytes, stopping where the body begins.
    for (int i = 1; i < kFixedHead + filler; ++i) {
        out[i] = static_cast<unsigned char>(random.Next() & 0xFF);
    }
    std::memset(out + total - kTrailer, 0, kTrailer);

    unsigned char previous_cipher[kBlock] = {0};
    unsigned char previous_x[kBlock] = {0};
    unsigned char x[kBlock];
    for (int offset = 0; offset < total; offset += kBlock) {
        unsigned char* block = out + offset;
        // x is kept apart from the block because mode 2 needs this input again for the next block,
        // after the block itself has been overwritten.
        Xor8(block, previous_cipher, x);
        TeaEncryptECB(x, key, block);
        if (chaining == Chaining::kMode2) {
            // previous_x must still hold the input of the block before; updating it first would
            // cancel the wrong value.
            Xor8(block, previous_x, block);
            std::memcpy(previous_x, x, kBlock);
        }
        std::memcpy(previous_cipher, block, kBlock);
    }
    if (out_length) {
        *out_length = total;
    }
}

// Deciphers block by block, copying the body to `out` and checking the
// trailer; never reads beyond `length` bytes of `in`.
bool Decipher(const unsigned char* in, int length, const unsigned char* key, unsigned char* out, int* out_length,
              Chaining chaining) {
    // 16 is the smallest wrapped size: an empty body takes 1 header, 6 filler, 2 salt and 7
    // trailer bytes.
    if (!in || !key || !out_length || length < 16 || length % kBlock != 0) {
        return false;
    }
    unsigned char previous_cipher[kBlock] = {0};
    unsigned char previous_x[kBlock] = {0};
    unsigned char cipher[kBlock];
    unsigned char x[kBlock];
    unsigned char plain[kBlock];

    // Set from the header of the first block.
    int body_start = 0;
    int body_length = 0;
    for (int offset = 0; offset < length; offset += kBlock) {
        // The local copy keeps the cipher block for the next round. It also lets out equal in: the
        // body starts at least 3 bytes into the text, so writes stay behind the blocks still to be
        // read.
        std::memcpy(cipher, in + offset, kBlock);
        if (chaining == Chaining::kMode2) {
            Xor8(cipher, previous_x, x);
            // In-place use works because the block function loads both words before it stores
            // either.
            TeaDecryptECB(x, key, x);
            Xor8(x, previous_cipher, plain);
            // The X kept here is the one before the xor with the previous cipher block, matching
            // what Encipher saved.
            std::memcpy(previous_x, x, kBlock);
        } else {
            TeaDecryptECB(cipher, key, plain);
            Xor8(plain, previous_cipher, plain);
        }
        std::memcpy(previous_cipher, cipher, kBlock);

        if (offset == 0) {
            const int filler = plain[0] & 0x07;
            body_start = kFixedHead + filler;
            // Can be negative: length 16 with a filler count of 7 gives -1, which both branches
            // below refuse.
            body_length = length - filler - 10;
            const int room = *out_length;
            if (chaining == Chaining::kMode2) {
                if (body_length < 0 || body_length > room) {
                    return false;
                }
                *out_length = body_length;
            } else {
                if (room < body_length) {
                    return false;
                }
                *out_length = body_length;
                if (body_length < 0) {
                    return false;
                }
            }
            if (body_length > 0 && !out) {
                return false;
            }
        }

        const int block_end = offset + kBlock;
        // Clips the body to this block. With length 16 and filler 1 the body is bytes 4 to 8: the
        // first block yields bytes 4 to 7 for out[0], the second yields byte 8 for out[4].
        const int copy_begin = std::max(offset, body_start);
        const int copy_end = std::min(block_end, body_start + body_length);
        if (copy_begin < copy_end) {
            std::memcpy(out + (copy_begin - body_start), plain + (copy_begin - offset),
                        static_cast<size_t>(copy_end - copy_begin));
        }
        // Runs only in the last block, since the trailer is shorter than a block. The body has
        // been copied by then, so out may be changed even when the result is false.
        for (int m = std::max(offset, length - kTrailer); m < block_end; ++m) {
            if (plain[m - offset] != 0) {
                return false;
            }
        }
    }
    return true;
}

// Unlike the 32-bit cipher, which shifts unsigned words: 0x8000 becomes 0xFC00 here, where a
// logical shift would give 0x0400.
inline uint16_t ShiftRight5(uint16_t v) {
    // Arithmetic: the sign bit of the 16-bit word is kept.
    return static_cast<uint16_t>(static_cast<int16_t>(v) >> 5);
}

// Arithmetic on uint16_t is done in int, so each part is cut back to 16 bits; otherwise carries
// above bit 15 would reach the right shift or the sums.
inline uint16_t FrameMix(uint16_t v, uint16_t sum, uint16_t ka, uint16_t kb) {
    const uint16_t left = static_cast<uint16_t>(static_cast<uint16_t>(v << 4) + ka);
    const uint16_t right = static_cast<uint16_t>(ShiftRight5(v) + kb);
    return static_cast<uint16_t>(left ^ static_cast<uint16_t>(v + sum) ^ right);
}

}  // namespace

void TeaEncryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out) {
    // Everything is loaded before anything is stored, so in and out may be the same block.
    uint32_t y = LoadBig(in), z = LoadBig(in + 4);
    const uint32_t k0 = LoadBig(key), k1 = LoadBig(key + 4), k2 = LoadBig(key + 8), k3 = LoadBig(key + 12);
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        // Uses the y just updated, which fixes the order in which TeaDecryptECB has to undo the
        // two halves.
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    StoreBig(y, out);
    StoreBig(z, out + 4);
}

void TeaDecryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out) {
    uint32_t y = LoadBig(in), z = LoadBig(in + 4);
    const uint32_t k0 = LoadBig(key), k1 = LoadBig(key + 4), k2 = LoadBig(key + 8), k3 = LoadBig(key + 12);
    // The sum after the last enciphering cycle, modulo 2^32: 0xE3779B90. It is stepped back to 0
    // as the cycles are undone.
    uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        // z was changed last, so it is restored first, while y still has the value that went into
        // its mix.
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
    StoreBig(y, out);
    StoreBig(z, out + 4);
}

int EuSymmetryEncrypt2Len(int length) {
    if (length < 0) {
        return -1;
    }
    // 64-bit because length + 10 can pass INT_MAX. The largest length accepted is 2147483630,
    // which gives 2147483640.
    const int64_t r = (static_cast<int64_t>(length) + 10) % kBlock;
    const int64_t total = (r == 0 ? length : length - r + kBlock) + 10;
    return total > INT_MAX ? -1 : static_cast<int>(total);
}

int SymmetryEncrypt3Len(int length) {
    return EuSymmetryEncrypt2Len(length);
}

void EuSymmetryEncrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                       int* out_length) {
    // Both modes start from zero blocks, so they produce the same first block for the same wrapped
    // text and differ from the second on. A text must be deciphered in the mode that made it.
    Encipher(in, length, key, out, out_length, Chaining::kBlockChaining);
}

bool EuSymmetryDecrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                       int* out_length) {
    return Decipher(in, length, key, out, out_length, Chaining::kBlockChaining);
}

void EuSymmetryEncrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                        int* out_length) {
    Encipher(in, length, key, out, out_length, Chaining::kMode2);
}

bool EuSymmetryDecrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                        int* out_length) {
    return Decipher(in, length, key, out, out_length, Chaining::kMode2);
}

int TeaEncrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out, int room) {
    const int total = EuSymmetryEncrypt2Len(length);
    if (total < 0 || room < total) {
        return -1;
    }
    int written = 0;
    EuSymmetryEncrypt2(in, length, key, out, &written);
    // A refused call leaves written at 0, which cannot equal total, as that is at least 16.
    return written == total ? written : -1;
}

int TeaDecrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out, int room) {
    // Goes in as the room and comes back as the body length. An empty body therefore returns 0,
    // distinct from the -1 of a failure.
    int plain_length = room;
    if (!EuSymmetryDecrypt2(in, length, key, out, &plain_length)) {
        return -1;
    }
    return plain_length;
}

// frame must hold two words and key four. The result depends on those alone, so equal frames under
// one key encipher alike.
void FourBytesEncryptAFrame(short* frame, short* key) {
    if (!frame || !key) {
        return;
    }
    uint16_t y = static_cast<uint16_t>(frame[0]), z = static_cast<uint16_t>(frame[1]);
    const uint16_t k0 = static_cast<uint16_t>(key[0]), k1 = static_cast<uint16_t>(key[1]);
    const uint16_t k2 = static_cast<uint16_t>(key[2]), k3 = static_cast<uint16_t>(key[3]);
    uint16_t sum = 0;
    for (int i = 0; i < kFrameCycles; ++i) {
        sum = static_cast<uint16_t>(sum + kFrameDelta);
        y = static_cast<uint16_t>(y + FrameMix(z, sum, k0, k1));
        z = static_cast<uint16_t>(z + FrameMix(y, sum, k2, k3));
    }
    frame[0] = static_cast<short>(y);
    frame[1] = static_cast<short>(z);
}

void FourBytesDecryptAFrame(short* frame, short* key) {
    if (!frame || !key) {
        return;
    }
    uint16_t y = static_cast<uint16_t>(frame[0]), z = static_cast<uint16_t>(frame[1]);
    const uint16_t k0 = static_cast<uint16_t>(key[0]), k1 = static_cast<uint16_t>(key[1]);
    const uint16_t k2 = static_cast<uint16_t>(key[2]), k3 = static_cast<uint16_t>(key[3]);
    // Wraps to 0xC6E0, the sum FourBytesEncryptAFrame ends with.
    uint16_t sum = static_cast<uint16_t>(kFrameDelta * kFrameCycles);
    for (int i = 0; i < kFrameCycles; ++i) {
        z = static_cast<uint16_t>(z - FrameMix(y, sum, k2, k3));
        y = static_cast<uint16_t>(y - FrameMix(z, sum, k0, k1));
        sum = static_cast<uint16_t>(sum - kFrameDelta);
    }
    frame[0] = static_cast<short>(y);
    frame[1] = static_cast<short>(z);
}

}  // namespace krni
