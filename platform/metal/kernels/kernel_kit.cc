#include "platform/metal/kernels/kernel_kit.h"

namespace mtl_standin {

float g_half_to_float[65536];

namespace {

// Kernels run only when a command buffer is committed, never during static
// initialisation, so the table is complete before its first read.
struct HalfTableFiller {
    HalfTableFiller() {
        for (uint32_t bits = 0; bits < 65536; ++bits) {
            g_half_to_float[bits] = half_float::half::HalfBitsToFloat(static_cast<uint16_t>(bits));
        }
    }
};

const HalfTableFiller g_half_table_filler;

}  // namespace

}  // namespace mtl_standin
