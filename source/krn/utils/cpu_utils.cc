/*
 * Gives fixed answers for affinity, power mode and processor features, and controls denormal
 * handling through the SSE control register on x86-64; on other targets the denormal setter does
 * nothing.
 */
#include "krn/utils/cpu_utils.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define KRN_HAS_SSE_CSR 1
#endif

namespace krni {

Status CpuUtils::SetCpuAffinity(const std::vector<int>& cpu_list) {
    return Status(KRNERR_SET_CPU_AFFINITY);
}

Status CpuUtils::SetCpuPowersave(int power_mode) {
    return Status(KRNERR_SET_CPU_AFFINITY);
}

bool CpuUtils::CpuSupportFp16() {
    return false;
}

bool CpuUtils::CpuSupportInt8Dot() {
    return false;
}

void CpuUtils::SetCpuDenormal(int mode) {
#ifdef KRN_HAS_SSE_CSR
    constexpr unsigned int kFlushToZero = 0x8000;
    constexpr unsigned int kDenormalsAreZero = 0x0040;
    // Starting from the current value keeps the register's other bits, such as rounding mode and
    // exception masks.
    const unsigned int csr = _mm_getcsr();
    if (mode == 1) {
        _mm_setcsr(csr | kFlushToZero | kDenormalsAreZero);
    } else if (mode == 0) {
        _mm_setcsr((csr | kFlushToZero) & ~kDenormalsAreZero);
    }
#else
    (void)mode;
#endif
}

}  // namespace krni
