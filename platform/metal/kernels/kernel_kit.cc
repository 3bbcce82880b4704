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

bool ReadChannelCount(KernelGroup& group, NSUInteger index, size_t slices, size_t* channels) {
    const int32_t* value = group.Record<int32_t>(index);
    if (!value) {
        return false;
    }
    if (*value < 0 || Slices(static_cast<size_t>(*value)) != slices) {
        group.Fail("kernel %s: channel count %d does not fill %zu quads", group.kernel().c_str(), *value, slices);
        return false;
    }
    *channels = static_cast<size_t>(*value);
    return true;
}

}  // namespace mtl_standin
