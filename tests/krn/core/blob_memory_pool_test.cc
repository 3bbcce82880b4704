/*
 * Checks how blob memories are sized, lent out for reuse and given storage. A blob descriptor or
 * size request becomes an element count or a pair of image sides, a pool matches a request against
 * the memories returned to it, and an assign strategy then gives the pool's memories their
 * handles. The reuse tests borrow, refund and borrow again, because a memory must be refunded
 * before it can be matched. The test that counts allocations resets the shared host device's
 * counters first.
 */
#include "krn/core/blob_memory_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "krn/core/blob_memory.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/memory_assign_strategy.h"
#include "support/host_test_device.h"

namespace {

using namespace krni;
using nimbo_test::HostTestDevice;
using nimbo_test::UseHostTestDevice;

struct BorrowCase {
    const char* name;
    bool image;
    // Element 0 is at the head of the free list when the request arrives, which decides between
    // memories that fit equally well.
    std::vector<BlobMemorySizeInfo> free_head_first;
    BlobMemorySizeInfo request;
    int taken;  // index into free_head_first, -1 for a new memory
    // Counted in the taken memory's own data type: ten floats that serve a 40-byte INT8 request
    // keep dims {10}.
    DimsVector dims_after;
};

TEST(BlobMemoryPoolTest, BorrowTakesTheNearestFreeMemory) {
    // In the first row the sizes miss 90 by 310, 10 and 10, so indexes 1 and 2 tie and the one
    // nearer the head is taken. For images, 16x8 wastes 64 on an 8x8 request and 6x6 would grow by
    // only 28, yet the covering one wins. Widening 2x2 to 8x8 adds 60, below the requested 64, and
    // is accepted. For a 1x16 request, 16x1 would have to become 16x16, adding 240 against 16, so
    // a new memory is made.
    const BorrowCase cases[] = {
        {"nearer the head wins a tie, no shrink",
         false,
         {{DATA_TYPE_INT8, {400}}, {DATA_TYPE_INT8, {100}}, {DATA_TYPE_INT8, {100}}},
         {DATA_TYPE_INT8, {90}},
         1,
         {100}},
        {"far smaller memory grows", false, {{DATA_TYPE_INT8, {100}}}, {DATA_TYPE_INT8, {1000}}, 0, {1000}},
        {"linear reuses across data types", false, {{DATA_TYPE_FLOAT, {10}}}, {DATA_TYPE_INT8, {40}}, 0, {10}},
        {"covering image beats cheaper growth",
         true,
         {{DATA_TYPE_FLOAT, {16, 8}}, {DATA_TYPE_FLOAT, {6, 6}}},
         {DATA_TYPE_FLOAT, {8, 8}},
         0,
         {16, 8}},
        {"small image widens", true, {{DATA_TYPE_FLOAT, {2, 2}}}, {DATA_TYPE_FLOAT, {8, 8}}, 0, {8, 8}},
        {"growth above the request", true, {{DATA_TYPE_FLOAT, {16, 1}}}, {DATA_TYPE_FLOAT, {1, 16}}, -1, {1, 16}},
        {"image keeps data types apart", true, {{DATA_TYPE_HALF, {8, 8}}}, {DATA_TYPE_FLOAT, {8, 8}}, -1, {8, 8}},
    };
    HostTestDevice* device = UseHostTestDevice();
    for (const BorrowCase& c : cases) {
        // A fresh pool per case keeps memories left by one row out of the next row's free list.
        std::unique_ptr<BlobMemoryPool> pool;
        if (c.image) {
            pool.reset(new Blob2DMemoryPool(device));
        } else {
            pool.reset(new Blob1DMemoryPool(device));
        }
        std::vector<BlobMemory*> memories;
        for (BlobMemorySizeInfo info : c.free_head_first) {
            memories.push_back(pool->BorrowBlobMemory(1, info, true));
        }
        // The last memory refunded ends up at the head of the free list, so refunding backwards
        // leaves element 0 in front.
        for (auto it = memories.rbegin(); it != memories.rend(); ++it) {
            pool->RefundBlobMemory(*it);
        }
        BlobMemorySizeInfo request = c.request;
        // The count 3 differs from the 1 used during setup, so a reused memory that kept its old
        // count would fail below.
        BlobMemory* got = pool->BorrowBlobMemory(3, request);
        auto found = std::find(memories.begin(), memories.end(), got);
        const int index = found == memories.end() ? -1 : static_cast<int>(found - memories.begin());
        EXPECT_EQ(index, c.taken) << c.name;
        EXPECT_EQ(got->GetBlobMemorySizeInfo().dims, c.dims_after) << c.name;
        EXPECT_EQ(got->GetUseCount(), 3) << c.name;
    }
}

TEST(BlobMemoryPoolTest, NewMemoryRequestIgnoresPerfectFit) {
    Blob1DMemoryPool pool(UseHostTestDevice());
    BlobMemorySizeInfo info{DATA_TYPE_FLOAT, {16}};
    BlobMemory* first = pool.BorrowBlobMemory(1, info);
    pool.RefundBlobMemory(first);
    EXPECT_NE(pool.BorrowBlobMemory(0, info, true), first);
    EXPECT_EQ(pool.BorrowBlobMemory(0, info), first);
    // Two memories of 16 floats, 64 bytes each: handing out first again adds nothing to the total.
    EXPECT_EQ(pool.GetAllBlobMemorySize(), 128);
}

TEST(BlobMemoryTest, UseCountStopsAtZero) {
    BlobMemorySizeInfo info{DATA_TYPE_FLOAT, {1}};
    Blob1DMemory memory(UseHostTestDevice(), info, 1);
    EXPECT_TRUE(memory.DecrementUseCount());
    // The count is already 0, so the call reports false and the count does not go to -1.
    EXPECT_FALSE(memory.DecrementUseCount());
    EXPECT_EQ(memory.GetUseCount(), 0);
}

TEST(BlobMemorySizeTest, BytesOfRequests) {
    BlobMemorySizeInfo three{DATA_TYPE_FLOAT, {2, 2, 2}};
    BlobMemorySizeInfo half{DATA_TYPE_HALF, {10}};
    BlobMemorySizeInfo image{DATA_TYPE_FLOAT, {3, 2}};
    BlobMemorySizeInfo huge_image{DATA_TYPE_INT64, {INT_MAX, INT_MAX}};
    // One dim is read as a linear size and two as an image; three match neither and give 0.
    EXPECT_EQ(GetBlobMemoryBytesSize(three), 0);
    EXPECT_EQ(GetBlobMemoryBytesSize(half), 20);
    // 3 * 2 pixels of four FLOAT channels, so 6 * 16 bytes.
    EXPECT_EQ(GetBlobMemoryBytesSize(image), 96);
    // INT_MAX squared still fits 64 bits, but 32 bytes per pixel push it over, so the result
    // saturates.
    EXPECT_EQ(GetBlobMemoryBytesSize(huge_image), INT64_MAX);
}

TEST(BlobMemorySizeTest, LinearSizeByDataFormat) {
    struct Case {
        DataFormat format;
        DimsVector dims;
        int count;
    };
    // Packing rounds 3 channels up to 4, so the second row is 2 * 4 * 5 * 7 = 280. The row with 1
    // << 22 multiplies to 2^64, so the limit must apply during the multiplication and not to its
    // end result. Likewise -2 * -2 * 4 is a plausible 16, so the sign has to be judged per dim.
    const Case cases[] = {
        {DATA_FORMAT_NCHW, {2, 3, 5, 7}, 210},
        {DATA_FORMAT_NC4HW4, {2, 3, 5, 7}, 2 * 5 * 4 * 7},
        {DATA_FORMAT_NHWC4, {2, 5, 3, 3}, 2 * 2 * 16 * 3},
        {DATA_FORMAT_NC4HW4, {3, 5}, 15},  // too few dims for packing
        {DATA_FORMAT_AUTO, {}, 1},
        {DATA_FORMAT_NCHW, {65536, 65536}, INT_MAX},                    // saturates, never wraps
        {DATA_FORMAT_NC4HW4, {1, 1 << 21, 1 << 21, 1 << 22}, INT_MAX},  // a plain product wraps to 0
        {DATA_FORMAT_NC4HW4, {1, INT_MAX, 1, 1}, INT_MAX},              // padding passes INT_MAX
        {DATA_FORMAT_NHWC4, {1, 4, 65536, 65536}, INT_MAX},
        {DATA_FORMAT_NCHW, {1, -2, -2, 4}, -1},  // negative dims never pass as a count
        {DATA_FORMAT_NC4HW4, {1, -3, 2, 2}, -1},
    };
    for (const Case& c : cases) {
        BlobDesc desc;
        desc.data_type = DATA_TYPE_HALF;
        desc.data_format = c.format;
        desc.dims = c.dims;
        BlobMemorySizeInfo info = Calculate1DMemorySize(desc);
        EXPECT_EQ(info.data_type, DATA_TYPE_HALF);
        EXPECT_EQ(info.dims, DimsVector{c.count}) << c.format;
    }
}

TEST(BlobMemorySizeTest, ImageSizeByDims) {
    struct Case {
        int format;
        DimsVector dims;
        DimsVector size;
    };
    // Width packs the channels by four and height takes the batch: {2, 5, 3, 7} gives 7 * ceil(5 /
    // 4) = 14 by 2 * 3 = 6. Empty dims mean that no image size exists for the format, rank or
    // sign. In the last row the sides reach 2^41 and 2^60, and each saturates on its own.
    const Case cases[] = {
        {-1, {2, 5, 3, 7}, {7 * 2, 2 * 3}},
        {8, {2, 5}, {1 * 2, 2}},
        {8, {2, 5, 3, 7, 11}, {11 * 2, 2 * 3 * 7}},
        {8, {2, 5, 3, 7, 11, 13}, {11 * 2 * 13, 2 * 3 * 7}},
        {8, {1, 1, 1, 1, 1, 1, 1}, {}},
        {1000, {2, 3, 9}, {3, 6}},
        {0, {1, 1, 1, 1}, {}},
        {8, {1, -4, 2, 2}, {}},
        {8, {1 << 20, 8, 1 << 20, 1 << 20, 1 << 20, 1 << 20}, {INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        BlobDesc desc;
        desc.data_format = static_cast<DataFormat>(c.format);
        desc.dims = c.dims;
        EXPECT_EQ(Calculate2DCLImageMemorySize(desc).dims, c.size) << c.format << " " << c.dims.size();
    }
}

// Memories of the given byte sizes in the set's own (address) order.
std::vector<BlobMemory*> MemoriesInSetOrder(BlobMemoryPool& pool, const std::vector<int>& bytes) {
    // The set sorts by pointer value, which can differ from run to run, so the order is known only
    // after all memories exist.
    std::set<BlobMemory*> set;
    for (size_t i = 0; i < bytes.size(); ++i) {
        BlobMemorySizeInfo info{DATA_TYPE_INT8, {1}};
        set.insert(pool.BorrowBlobMemory(1, info, true));
    }
    std::vector<BlobMemory*> ordered(set.begin(), set.end());
    // Sizes are given by sorted position, so bytes[i] always belongs to the i-th memory in address
    // order and the expected offsets stay fixed.
    for (size_t i = 0; i < ordered.size(); ++i) {
        ordered[i]->UpdateBlobMemorySizeInfo({DATA_TYPE_INT8, {bytes[i]}});
    }
    return ordered;
}

TEST(MemoryAssignStrategyTest, UnifyGivesConsecutiveOffsets) {
    Blob1DMemoryPool pool(UseHostTestDevice());
    std::vector<BlobMemory*> memories = MemoriesInSetOrder(pool, {16, 8, 32});
    char block[56];
    MemoryUnifyAssignStrategy strategy(block);
    ASSERT_EQ(pool.AssignAllBlobMemory(strategy), KRN_OK);
    // Each offset is the sum of the sizes before it: 16, then 16 + 8 = 24. The last 32 bytes end
    // exactly at the block's 56.
    const uint64_t offsets[] = {0, 16, 24};
    for (size_t i = 0; i < memories.size(); ++i) {
        EXPECT_EQ(memories[i]->GetHandle().base, block);
        EXPECT_EQ(memories[i]->GetHandle().bytes_offset, offsets[i]);
    }
}

TEST(MemoryAssignStrategyTest, SizesAndOffsetsPastTwoGigabytesDoNotWrap) {
    Blob1DMemoryPool pool(UseHostTestDevice());
    std::vector<BlobMemory*> memories = MemoriesInSetOrder(pool, {INT_MAX, INT_MAX, 4});
    EXPECT_EQ(pool.GetAllBlobMemorySize(), 2 * static_cast<int64_t>(INT_MAX) + 4);
    // One byte is enough, because the test compares handles and never reads or writes through
    // them.
    char block[1];
    MemoryUnifyAssignStrategy strategy(block);
    ASSERT_EQ(pool.AssignAllBlobMemory(strategy), KRN_OK);
    EXPECT_EQ(memories[2]->GetHandle().bytes_offset, 2 * static_cast<uint64_t>(INT_MAX));
}

TEST(MemoryAssignStrategyTest, SeparateStopsAtFirstFailure) {
    HostTestDevice* device = UseHostTestDevice();
    device->ResetCounters();
    Blob1DMemoryPool pool(device);
    std::vector<BlobMemory*> memories = MemoriesInSetOrder(pool, {4, 4, 4});
    MemorySeperateAssignStrategy strategy;
    // One allocation succeeds and the next one fails, so only the first memory gets storage.
    device->fail_after = 1;
    EXPECT_EQ(pool.AssignAllBlobMemory(strategy), KRNERR_INST_ERR);
    EXPECT_NE(memories[0]->GetHandle().base, nullptr);
    EXPECT_EQ(memories[1]->GetHandle().base, nullptr);
    EXPECT_EQ(memories[2]->GetHandle().base, nullptr);

    // A second assignment replaces owned storage instead of leaking it.
    ASSERT_EQ(pool.AssignAllBlobMemory(strategy), KRN_OK);
    // One allocation from the failed run plus three from this one; the single free is the first
    // memory's earlier storage.
    EXPECT_EQ(device->allocations, 4);
    EXPECT_EQ(device->frees, 1);
    // So does an external handle.
    memories[2]->SetHandleFromExternal(BlobHandle{nullptr, 0});
    EXPECT_EQ(device->frees, 2);

    pool.ClearBlobMemoryPool();
    // Clearing frees the two memories that still own storage; the one with the external handle
    // adds no free.
    EXPECT_EQ(device->frees, 4);
    EXPECT_EQ(pool.GetAllBlobMemorySize(), 0);
}

TEST(BlobMemoryPoolFactoryTest, PoolKindByDeviceAndType) {
    HostTestDevice image_device(DEVICE_OPENCL);
    HostTestDevice* device = UseHostTestDevice();
    // The factory returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<BlobMemoryPool> linear(BlobMemoryPoolFactory::CreateBlobMemoryPool(device, 2));
    std::unique_ptr<BlobMemoryPool> image(BlobMemoryPoolFactory::CreateBlobMemoryPool(&image_device, 2));
    std::unique_ptr<BlobMemoryPool> image_linear(BlobMemoryPoolFactory::CreateBlobMemoryPool(&image_device, 1));
    EXPECT_NE(dynamic_cast<Blob1DMemoryPool*>(linear.get()), nullptr);
    EXPECT_NE(dynamic_cast<Blob2DMemoryPool*>(image.get()), nullptr);
    EXPECT_NE(dynamic_cast<Blob1DMemoryPool*>(image_linear.get()), nullptr);
    // Only types 1 and 2 are accepted here; another value gives null instead of a default pool.
    EXPECT_EQ(BlobMemoryPoolFactory::CreateBlobMemoryPool(&image_device, 3), nullptr);
}

}  // namespace
