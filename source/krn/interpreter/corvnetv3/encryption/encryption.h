#ifndef KRN_INTERPRETER_CORVNETV3_ENCRYPTION_ENCRYPTION_H_
#define KRN_INTERPRETER_CORVNETV3_ENCRYPTION_ENCRYPTION_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "krn/core/status.h"

// Scrambling of the names and weights of version-2 second-format models: RC4
// with one process-wide key, restarted for every text or buffer. Scrambled
// names are URL-encoded, so they hold none of the proto text's separators.
//
// This hides names and weights from a casual look; it protects nothing. The key
// and unscrambled texts are never logged.
namespace corvnetv3 {

// RC4 key scheduling reads at most this many key bytes.
constexpr int kMaxScrambleKeyLength = 256;

// The key every call below uses. A file is readable only with the key it was
// written with; set it before models are read or written. Refuses an empty key
// or one longer than kMaxScrambleKeyLength with 0x1000, keeping the old key.
krni::Status SetScrambleKey(const std::string& key);
std::string GetScrambleKey();

// RC4 permutation.
using ScrambleState = std::array<uint8_t, 256>;

// RC4 key scheduling over key[0, key_length): null when the key is null, empty
// or longer than kMaxScrambleKeyLength.
std::shared_ptr<ScrambleState> BlurMixCluster(const char* key, int key_length);

// dst[i] = src[i] XOR keystream[i] for i < length, the keystream starting at
// position 0 under the current key. `src` and `dst` may be the same buffer.
// Nothing happens when either is null or length is not positive.
void BlurMixData(const char* src, char* dst, int length);

// Data direction: scrambling and unscrambling are the same operation, so
// applying it twice restores the bytes.
void BlurMix(const char* src, char* dst, int length);

// Text direction. `scramble` true: RC4 over the bytes, then UrlEncode. False:
// UrlDecode, then RC4. A length below 1 gives "". Malformed URL text is refused:
// the result is "" and *ok (when given) false. A non-empty text never
// unscrambles to "", so "" for a non-empty input also means refused.
std::string BlurMix(const char* src, int length, bool scramble, bool* ok = nullptr);

// Letters, digits and "-._~" stay, a blank becomes '+', every other byte
// becomes '%' and two upper-case hex digits.
std::string UrlEncode(const std::string& text);

// The reverse of UrlEncode; hex digits of either case. A '%' not followed by
// two hex digits is refused: "" and *ok (when given) false. Other bytes are
// copied.
std::string UrlDecode(const std::string& text, bool* ok = nullptr);

// Upper-case hex digit of the low four bits.
char ToHex(uint8_t nibble);
// Value of a hex digit of either case; -1 for any other character.
int FromHex(char digit);

}  // namespace corvnetv3

#endif  // KRN_INTERPRETER_CORVNETV3_ENCRYPTION_ENCRYPTION_H_
