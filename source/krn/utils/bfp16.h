#ifndef KRN_UTILS_BFP16_H_
#define KRN_UTILS_BFP16_H_

#include <cstdint>
#include <cstring>

namespace krni {

// bfloat16: the upper 16 bits of a float. Narrowing truncates, widening puts
// the bits back with zeros below.
struct bfp16_struct {
    uint16_t w = 0;

    bfp16_struct() = default;
    bfp16_struct(float value) {  // NOLINT: implicit like a built-in float type
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        w = static_cast<uint16_t>(bits >> 16);
    }
    operator float() const {
        const uint32_t bits = static_cast<uint32_t>(w) << 16;
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};

static_assert(sizeof(bfp16_struct) == 2, "bfp16_struct must be two bytes");

typedef bfp16_struct bfp16_t;

}  // namespace krni

#endif  // KRN_UTILS_BFP16_H_
