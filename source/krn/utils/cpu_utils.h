#ifndef KRN_UTILS_CPU_UTILS_H_
#define KRN_UTILS_CPU_UTILS_H_

#include <vector>

#include "krn/core/status.h"

namespace krni {

// Processor features and settings of the host processor.
class CpuUtils {
public:
    // Not supported here: both return 0x6007.
    static Status SetCpuAffinity(const std::vector<int>& cpu_list);
    static Status SetCpuPowersave(int power_mode);

    static bool CpuSupportFp16();
    static bool CpuSupportInt8Dot();

    // Mode 1 flushes denormal results and inputs to zero, mode 0 flushes
    // results only; other modes change nothing. Affects the calling thread.
    static void SetCpuDenormal(int mode);
};

}  // namespace krni

#endif  // KRN_UTILS_CPU_UTILS_H_
