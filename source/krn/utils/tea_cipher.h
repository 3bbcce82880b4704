#ifndef KRN_UTILS_TEA_CIPHER_H_
#define KRN_UTILS_TEA_CIPHER_H_

namespace krni {

// The model-file cipher: TEA cut to 16 cycles (8-byte blocks and a 16-byte key,
// both read as big-endian 32-bit words) inside a chaining mode that wraps the
// plain text as
//     header (1: low 3 bits = filler count p) | p filler | 2 salt | body | 7 zeros
// with p chosen so the total is a multiple of 8. Header, filler and salt are
// random, so two encipherments of one text differ.
//
// This is obfuscation of model files, not protection: the key travels with
// the library.

// One block.
void TeaEncryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out);
void TeaDecryptECB(const unsigned char* in, const unsigned char* key, unsigned char* out);

// Enciphered length of `length` plain bytes (a multiple of 8, at least 16);
// -1 for a negative length or one whose result does not fit an int.
int EuSymmetryEncrypt2Len(int length);
int SymmetryEncrypt3Len(int length);

// Mode 1, cipher block chaining from a zero vector. `out` needs room for
// EuSymmetryEncrypt2Len(length) bytes; *out_length receives the bytes written
// (0 for a negative length).
void EuSymmetryEncrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                       int* out_length);
// *out_length holds the room in `out` on entry and the plain length on
// success. Fails on a length below 16 or not a multiple of 8, too little
// room, or a non-zero trailer (the usual sign of a wrong key).
bool EuSymmetryDecrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                       int* out_length);

// Mode 2, the mode of model files: X_i = P_i ^ C_(i-1), C_i = E(X_i) ^ X_(i-1).
// Same arguments and failures as mode 1; reads only `length` bytes of `in`.
void EuSymmetryEncrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                        int* out_length);
bool EuSymmetryDecrypt2(const unsigned char* in, int length, const unsigned char* key, unsigned char* out,
                        int* out_length);

// Mode 2 wrappers: the enciphered length, or -1 when `room` is below
// EuSymmetryEncrypt2Len(length) (nothing written then).
int TeaEncrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out, int room);
// The plain length, or -1 when deciphering fails.
int TeaDecrypt(const unsigned char* in, int length, const unsigned char* key, unsigned char* out, int room);

// The TEA structure on a frame of two 16-bit words under four 16-bit key
// words, in place, 32 cycles.
void FourBytesEncryptAFrame(short* frame, short* key);
void FourBytesDecryptAFrame(short* frame, short* key);

}  // namespace krni

#endif  // KRN_UTILS_TEA_CIPHER_H_
