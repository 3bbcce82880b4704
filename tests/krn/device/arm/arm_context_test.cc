/*
 * Pins how ArmContext hands out its numbered work spaces and what its other hooks return. A
 * request is rounded up to 64 bytes; a slot keeps its buffer while that suffices and gets a new
 * zeroed one when it does not. Tests compare pointers and marker bytes to tell reuse from
 * replacement.
 */
#include "krn/device/arm/arm_context.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace krni {
namespace {

bool Zeroed(const void* p, size_t bytes) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < bytes; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(ArmContextTest, WorkSpacesGrowByWholeSixtyFourBytes) {
    ArmContext context;
    auto* first = static_cast<uint8_t*>(context.GetSharedWorkSpace(100));
    ASSERT_NE(first, nullptr);
    // 100 bytes round up to 128, so reading beyond the request is within the buffer.
    EXPECT_TRUE(Zeroed(first, 128));
    first[127] = 7;
    // Enough already: the same buffer with its contents.
    EXPECT_EQ(context.GetSharedWorkSpace(120), first);
    EXPECT_EQ(first[127], 7);
    auto* grown = static_cast<uint8_t*>(context.GetSharedWorkSpace(129));
    ASSERT_NE(grown, nullptr);
    // One byte over 128 takes the slot to 192. Contents are not carried over: byte 127 held 7 and
    // is 0 again. The old pointer must not be used from here on.
    EXPECT_TRUE(Zeroed(grown, 192));

    // Slots below a new one are made alongside it.
    ArmContext slots;
    auto* slot2 = static_cast<uint8_t*>(slots.GetSharedWorkSpace(10, 2));
    ASSERT_NE(slot2, nullptr);
    EXPECT_TRUE(Zeroed(slot2, 64));
    void* slot0 = slots.GetSharedWorkSpace(64, 0);
    void* slot1 = slots.GetSharedWorkSpace(64, 1);
    EXPECT_NE(slot0, nullptr);
    EXPECT_NE(slot1, nullptr);
    EXPECT_NE(slot0, slot1);
    // Requests on slots 0 and 1 have not moved slot 2.
    EXPECT_EQ(slots.GetSharedWorkSpace(1, 2), slot2);

    ArmContext empty;
    EXPECT_EQ(empty.GetSharedWorkSpace(0, 0), nullptr);
}

TEST(ArmContextTest, RefusedRequestsLeaveTheSlotsAlone) {
    ArmContext context;
    void* kept = context.GetSharedWorkSpace(64);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(context.GetSharedWorkSpace(size_t(INT_MAX) + 1), nullptr);
    // This fits an int, but rounding up to 64 gives 2147483648, one past INT_MAX, so the check
    // must cover the rounded size.
    EXPECT_EQ(context.GetSharedWorkSpace(size_t(INT_MAX) - 1), nullptr);
    EXPECT_EQ(context.GetSharedWorkSpace(8, -1), nullptr);
    EXPECT_EQ(context.GetSharedWorkSpace(64), kept);
}

TEST(ArmContextTest, HooksSucceedWithOneThread) {
    ArmContext context;
    EXPECT_EQ(context.SetNumThreads(4), KRN_OK);
    // The request for four threads is accepted without effect.
    EXPECT_EQ(context.GetNumThreads(), 1);
    // A non-null start value shows that the hook leaves the caller's pointer untouched.
    void* queue = &context;
    EXPECT_EQ(context.GetCommandQueue(&queue), KRN_OK);
    EXPECT_EQ(queue, &context);
    EXPECT_EQ(context.LoadLibrary({"x"}), KRN_OK);
    EXPECT_EQ(context.ShareCommandQueue(nullptr), KRN_OK);
    EXPECT_EQ(context.OnInstanceForwardBegin(), KRN_OK);
    EXPECT_EQ(context.OnInstanceForwardEnd(), KRN_OK);
    EXPECT_EQ(context.Synchronize(), KRN_OK);
    testing::internal::CaptureStderr();
    Status status = context.SetCommandBufferCommitDepth(8);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(status.message(), "Subclass of Context must implement this func");
}

}  // namespace
}  // namespace krni
