/*
 * Splits and merges data-flag words; merging 0x00010002 with 0x00000001 takes the smaller low half
 * and either word's bit 16, giving 0x00010001.
 */
#include "krn/core/data_flag_utils.h"

#include <algorithm>

namespace krni {

int DataFlagUtils::ChangeStatus(int flag) {
    return flag & 0xFFFF;
}

int DataFlagUtils::AllocateInForward(int flag) {
    return (flag & DATA_FLAG_ALLOCATE_IN_FORWARD) ? 1 : 0;
}

int DataFlagUtils::MinChangeStatus(int flag0, int flag1) {
    const int status = std::min(ChangeStatus(flag0), ChangeStatus(flag1));
    return status | ((flag0 | flag1) & DATA_FLAG_ALLOCATE_IN_FORWARD);
}

}  // namespace krni
