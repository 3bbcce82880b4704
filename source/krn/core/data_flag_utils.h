#ifndef KRN_CORE_DATA_FLAG_UTILS_H_
#define KRN_CORE_DATA_FLAG_UTILS_H_

namespace krni {

// Change statuses of the data-flag word (its low 16 bits).
enum DataFlag : int {
    DATA_FLAG_CHANGE_ALWAYS = 0x00000000,
    DATA_FLAG_CHANGE_IF_SHAPE_DIFFER = 0x00000001,
    DATA_FLAG_CHANGE_NEVER = 0x00000002,
    // The blob's memory is taken while the network runs, not by the blob manager.
    DATA_FLAG_ALLOCATE_IN_FORWARD = 0x00010000,
};

class DataFlagUtils {
public:
    // The low 16 bits.
    static int ChangeStatus(int flag);
    // Bit 16, as 0 or 1.
    static int AllocateInForward(int flag);
    // The smaller change status (the more often changing one), with bit 16 set
    // when either word has it; every other bit 0.
    static int MinChangeStatus(int flag0, int flag1);
};

}  // namespace krni

#endif  // KRN_CORE_DATA_FLAG_UTILS_H_
