#ifndef NIMBO_TESTS_SUPPORT_FLOAT_KERNEL_VARIANTS_H_
#define NIMBO_TESTS_SUPPORT_FLOAT_KERNEL_VARIANTS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krn/device/arm/acc/compute/float_kernel_variant.h"

namespace nimbo_test {

// Every float kernel variant, for tests parameterised over them (each test
// forces its variant and skips where the processor lacks it).
inline std::vector<krni::FloatKernelVariant> AllFloatKernelVariants() {
    return {krni::FloatKernelVariant::kPortable, krni::FloatKernelVariant::kAvx2Fma, krni::FloatKernelVariant::kAvx512};
}

// "Portable", "Avx2Fma" or "Avx512": the test name suffix of a variant.
inline std::string FloatKernelVariantName(const ::testing::TestParamInfo<krni::FloatKernelVariant>& info) {
    switch (info.param) {
        case krni::FloatKernelVariant::kAvx2Fma:
            return "Avx2Fma";
        case krni::FloatKernelVariant::kAvx512:
            return "Avx512";
        default:
            return "Portable";
    }
}

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_FLOAT_KERNEL_VARIANTS_H_
