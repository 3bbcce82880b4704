/*
 * Checks the helpers that kernels share and then one real kernel from end to end. The half-float
 * conversions are compared with a second implementation over all 65536 bit patterns and with the
 * vImage converter on chosen values; the offset helpers are compared with numbers worked out by
 * hand. The last two tests load the project's library file, first to match its names against the
 * registered kernels, then to run copy_buffer_2_buffer through device, queue, command buffer and
 * encoder.
 */
#include "platform/metal/kernels/kernel_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/accelerate/vimage.h"
#include "platform/metal/kernels/metal_kernel_records.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_command_buffer.h"
#include "platform/metal/mtl_command_queue.h"
#include "platform/metal/mtl_compute_command_encoder.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_library.h"
#include "platform/metal/mtl_standin_kernel.h"

namespace mtl_standin {
namespace {

// Gives the float's bit pattern, so that comparisons tell -0 from +0 and can match NaNs, which
// never compare equal as floats. The memcpy avoids reading a float through a pointer of another
// type.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST(KernelKitTest, HalvesWidenExactlyAndNarrowToNearestEven) {
    // The counter is 32 bits wide because a uint16_t could never reach 65536 and the loop would
    // not end.
    for (uint32_t bits = 0; bits < 65536; ++bits) {
        const float table = HalfToFloat(static_cast<uint16_t>(bits));
        const float direct = half_float::half::HalfBitsToFloat(static_cast<uint16_t>(bits));
        ASSERT_EQ(Bits(table), Bits(direct)) << bits;
        // Every half survives the round trip, NaNs as NaNs.
        if (!std::isnan(table)) {
            // NaNs are left out here because narrowing need not keep their payload bits; a NaN's
            // survival as a NaN is checked once near the end of the test.
            ASSERT_EQ(FloatToHalf(table), bits) << bits;
        }
    }
    struct Case {
        float value;
        uint16_t half;
    };
    // The largest finite half is 65504 and the next step would be 65536, so the midpoint is 65520:
    // 65519 still rounds down to 0x7BFF, while 65520 is a tie and goes to infinity. Likewise 2^-24
    // is the smallest half above zero, so 2^-25 is a tie between 0x0000 and 0x0001 and takes the
    // even one.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},  // below the midpoint to infinity
        {65520.0f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},           // a tie rounds to even (zero)
        {std::ldexp(3.0f, -25), 0x0002},           // a tie rounds to even (two)
        {1.0f + std::ldexp(1.0f, -11), 0x3C00},    // tie between 0x3C00 and 0x3C01
        {1.0f + std::ldexp(3.0f, -11), 0x3C02},    // tie between 0x3C01 and 0x3C02
        {0.1f, 0x2E66},
        {-2.5f, 0xC100},
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
        // The same narrowing as the platform's planar converter.
        float source = c.value;
        uint16_t converted = 0;
        // Both images are one pixel high and wide; the last field is the row size in bytes, 4 for
        // the float and 2 for the half.
        vImage_Buffer src{&source, 1, 1, sizeof(float)};
        vImage_Buffer dst{&converted, 1, 1, sizeof(uint16_t)};
        ASSERT_EQ(vImageConvert_PlanarFtoPlanar16F(&src, &dst, kvImageNoFlags), kvImageNoError);
        EXPECT_EQ(converted, c.half) << c.value;
    }
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(std::nanf("")))));
    uint16_t stored = 0;
    StoreHalf(&stored, 0.5f);
    EXPECT_EQ(LoadHalf(&stored), 0.5f);
}

TEST(KernelKitTest, OffsetsOfBothLayouts) {
    // [2, 5, 3, 1]: 2 slices, plane 3.
    EXPECT_EQ(Slices(5), 2u);
    // Four channels fill one slice exactly and a fifth opens the next, so the count is channels /
    // 4 rounded up.
    EXPECT_EQ(Slices(4), 1u);
    EXPECT_EQ(Slices(0), 0u);
    EXPECT_EQ(Nc4hw4Offset(0, 0, 0, 2, 3), 0u);
    // Arguments are batch, channel, position, slices and plane. Channel 3 sits in lane 3 of slice
    // 0, so position 2 gives 2 * 4 + 3 = 11.
    EXPECT_EQ(Nc4hw4Offset(0, 3, 2, 2, 3), 11u);
    EXPECT_EQ(Nc4hw4Offset(0, 4, 0, 2, 3), 12u);
    // One batch item takes 2 slices * 3 positions * 4 lanes = 24 halves; channel 4 starts slice 1,
    // adding 3 * 4 = 12, and position 1 adds 4: 24 + 12 + 4 = 40.
    EXPECT_EQ(Nc4hw4Offset(1, 4, 1, 2, 3), 40u);
    // Here the fourth argument counts channels, not slices: (1 * 5 + 4) * 3 + 1 = 28.
    EXPECT_EQ(NchwOffset(1, 4, 1, 5, 3), 28u);
    size_t product = 0;
    EXPECT_TRUE(CheckedProduct({3, 5, 7}, &product));
    EXPECT_EQ(product, 105u);
    // 2^40 * 2^30 is 2^70, more than a 64-bit size_t holds, so the product is reported as failed
    // instead of wrapping.
    EXPECT_FALSE(CheckedProduct({size_t(1) << 40, size_t(1) << 30}, &product));
}

// The project's library file names exactly the project's kernels: every
// registered kernel but the tests' own ("test_*"), each once.
TEST(KernelKitTest, LibraryFileListsEveryProjectKernel) {
    std::shared_ptr<MTLLibrary> library = MTLCreateSystemDefaultDevice()->newLibraryWithFile(NIMBO_METAL_LIBRARY, nullptr);
    ASSERT_NE(library, nullptr) << NIMBO_METAL_LIBRARY;
    std::vector<std::string> listed = library->functionNames();
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> registered;
    for (const std::string& name : RegisteredKernelNames()) {
        // rfind with start 0 can only match at the very beginning, which makes this a prefix test;
        // a name with "test_" further in is still kept.
        if (name.rfind("test_", 0) != 0) {
            registered.push_back(name);
        }
    }
    // Only the file's names were sorted above, so this equality also relies on
    // RegisteredKernelNames answering in sorted order.
    EXPECT_EQ(listed, registered);

    // The loader folds repeated names, so count the file's own lines.
    std::ifstream file(NIMBO_METAL_LIBRARY);
    std::string line;
    size_t names = 0;
    while (std::getline(file, line)) {
        // Adds 1 for each line that is neither empty nor a "#" comment. A name written twice would
        // make this count larger than the folded list.
        names += !line.empty() && line[0] != '#';
    }
    EXPECT_EQ(names, listed.size());
}

TEST(KernelKitTest, CopyBuffer2BufferFillsEveryItemFromTheFirst) {
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    std::shared_ptr<MTLLibrary> library = device->newLibraryWithFile(NIMBO_METAL_LIBRARY, nullptr);
    ASSERT_NE(library, nullptr);
    std::shared_ptr<MTLComputePipelineState> pipeline =
        device->newComputePipelineStateWithFunction(library->newFunctionWithName("copy_buffer_2_buffer"), nullptr);
    ASSERT_NE(pipeline, nullptr);
    std::shared_ptr<MTLCommandQueue> queue = device->newCommandQueue();

    // Output [2, 5, 3, 1]: size 3, 2 slices, batch 2, so 48 halves, each item
    // a copy of the source's first 24; the grid (3, 2, 2) in groups of
    // 2 x 2 x 1 leaves threads beyond x = 2 idle.
    MetalDefaultParams record{};
    record.output_width = 1;
    record.output_height = 3;
    record.output_size = 3;
    record.output_slice = 2;
    record.batch = 2;
    std::vector<uint16_t> source(48);
    for (size_t i = 0; i < source.size(); ++i) {
        // The values run from -7.5 to 39.5 in steps of 1. Each is exact as a half, none is zero
        // and none repeats, so an unwritten or misplaced element shows up. The second 24 differ
        // from the first, which tells filling from the first item apart from a plain copy of all
        // 48.
        source[i] = FloatToHalf(static_cast<float>(i) - 7.5f);
    }
    // Runs the kernel once on fresh buffers and returns the final status with a copy of the
    // output, taken before the buffers go out of scope. Sizes are counted in halves, hence the
    // factor 2 for bytes. Only the destination's size varies; the record keeps describing 48
    // halves.
    auto run = [&](size_t destination_halves) {
        std::shared_ptr<MTLBuffer> in = device->newBufferWithBytes(source.data(), source.size() * 2, 32);
        std::shared_ptr<MTLBuffer> out = device->newBufferWithLength(destination_halves * 2, 32);
        std::shared_ptr<MTLBuffer> params = device->newBufferWithBytes(&record, sizeof(record), 1);
        std::shared_ptr<MTLCommandBuffer> buffer = queue->commandBuffer();
        std::shared_ptr<MTLComputeCommandEncoder> encoder = buffer->computeCommandEncoder();
        encoder->setComputePipelineState(pipeline);
        encoder->setBuffer(in, 0, 0);
        encoder->setBuffer(out, 0, 1);
        encoder->setBuffer(params, 0, 2);
        encoder->dispatchThreadgroups(MTLSizeMake(2, 1, 2), MTLSizeMake(2, 2, 1));
        encoder->endEncoding();
        buffer->commit();
        const auto* halves = static_cast<const uint16_t*>(out->contents());
        return std::make_pair(buffer->status(), std::vector<uint16_t>(halves, halves + destination_halves));
    };
    auto copied = run(48);
    EXPECT_EQ(copied.first, MTLCommandBufferStatusCompleted);
    std::vector<uint16_t> expected(source.begin(), source.begin() + 24);
    expected.insert(expected.end(), source.begin(), source.begin() + 24);
    EXPECT_EQ(copied.second, expected);
    // A destination one position short: refused, untouched.
    auto refused = run(44);
    EXPECT_EQ(refused.first, MTLCommandBufferStatusError);
    EXPECT_EQ(refused.second, std::vector<uint16_t>(44, 0));
}

}  // namespace
}  // namespace mtl_standin
