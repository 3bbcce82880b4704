#ifndef FACE_ALIGNMENT_JX_DESCRIPTION_CIPHER_H_
#define FACE_ALIGNMENT_JX_DESCRIPTION_CIPHER_H_

#include <array>
#include <cstdint>
#include <string>

// The 128-bit key of the network descriptions as four 32-bit words.
using JXDescriptionKey = std::array<uint32_t, 4>;

// Picks the key from a token list: tokens are separated by '|'; for word i the
// first token holding marker + the digit i after at least two characters
// gives, in those two characters read as hexadecimal, the position of the
// token (from 0) whose hexadecimal value (optional "0x") is word i. 0, or -1
// with key untouched when a word cannot be found or read. Nothing is logged:
// the list and the key are key material.
int SelectKeyWords(const std::string& tokens, const std::string& marker, JXDescriptionKey& key);

// Deciphers a description: XTEA, 32 cycles, electronic codebook, words
// little-endian. The bytes are zero-padded to a multiple of 8 and the padded
// length is returned whole.
std::string DecipherDescription(const std::string& bytes, const JXDescriptionKey& key);

#endif  // FACE_ALIGNMENT_JX_DESCRIPTION_CIPHER_H_
