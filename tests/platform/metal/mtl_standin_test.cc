/*
 * Covers the objects that exist before any work is encoded: the device, its buffers and textures,
 * raw handles, library files and pipeline states. Limits and forced errors are set through a
 * ScopedSettings object, whose changes end with its block, so the tests compare behaviour inside
 * and after that block. Refused requests come back as null or false, and the library and pipeline
 * calls can also fill in an error when given a place for it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_library.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "platform/metal/mtl_texture.h"
#include "support/metal_test_kernels.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::ScratchDir;

TEST(MtlStandinTest, OneDeviceMakesBuffersOfEveryStorageMode) {
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    ASSERT_NE(device, nullptr);
    // Asking again gives the same object, which is why buffers can be compared with `device`
    // below.
    EXPECT_EQ(MTLCreateSystemDefaultDevice(), device);

    for (MTLResourceOptions options : {MTLResourceOptions(0), MTLResourceOptions(1), MTLResourceOptions(32)}) {
        std::shared_ptr<MTLBuffer> buffer = device->newBufferWithLength(24, options);
        ASSERT_NE(buffer, nullptr) << options;
        EXPECT_EQ(buffer->length(), 24u);
        EXPECT_EQ(buffer->resourceOptions(), options);
        EXPECT_EQ(buffer->device(), device);
        // Host memory for every mode, private included, zeroed.
        ASSERT_NE(buffer->contents(), nullptr);
        EXPECT_EQ(std::vector<char>(24, 0),
                  std::vector<char>(static_cast<char*>(buffer->contents()), static_cast<char*>(buffer->contents()) + 24));
    }
    const float values[3] = {1.0f, -2.0f, 3.5f};
    std::shared_ptr<MTLBuffer> copy = device->newBufferWithBytes(values, sizeof(values), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy->contents(), values, sizeof(values)), 0);
    // A null source with a non-zero length is refused rather than giving a buffer of unknown
    // contents.
    EXPECT_EQ(device->newBufferWithBytes(nullptr, 4, 1), nullptr);
    // A zero length still gives a buffer with an address.
    std::shared_ptr<MTLBuffer> empty = device->newBufferWithLength(0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty->contents(), nullptr);
    EXPECT_EQ(empty->length(), 0u);
}

TEST(MtlStandinTest, HooksLimitBuffersAndWithholdPrivateContents) {
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    std::shared_ptr<MTLBuffer> shared = device->newBufferWithLength(16, 0);
    // Made before the settings change. That its contents are withheld further down shows the
    // setting is looked up when contents() is called, not when the buffer is created.
    std::shared_ptr<MTLBuffer> private_buffer = device->newBufferWithLength(16, 32);
    {
        // The inner block matters: the settings return to their defaults when this object is
        // destroyed, and the checks after the block depend on that.
        mtl_standin::ScopedSettings settings;
        settings.SetMaxBufferLength(64);
        settings.SetNullPrivateContents(true);
        EXPECT_EQ(device->maxBufferLength(), 64u);
        EXPECT_NE(device->newBufferWithLength(64, 0), nullptr);
        // The limit is inclusive: 64 bytes are still granted, 65 are not.
        EXPECT_EQ(device->newBufferWithLength(65, 0), nullptr);
        EXPECT_EQ(private_buffer->contents(), nullptr);
        EXPECT_NE(shared->contents(), nullptr);
        // Kernels still reach private memory.
        EXPECT_NE(mtl_standin::BufferStorage(*private_buffer), nullptr);
    }
    EXPECT_EQ(device->maxBufferLength(), mtl_standin::kDefaultMaxBufferLength);
    EXPECT_NE(private_buffer->contents(), nullptr);
}

TEST(MtlStandinTest, TexturesOfTwoFormatsCopyRegions) {
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, 3, 2, false);
    // A new descriptor allows shader reads only; writing has to be asked for, as on the next line.
    EXPECT_EQ(descriptor->usage(), MTLTextureUsageShaderRead);
    descriptor->setUsage(MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite);
    std::shared_ptr<MTLTexture> texture = device->newTextureWithDescriptor(*descriptor);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 3u);
    EXPECT_EQ(texture->height(), 2u);
    EXPECT_EQ(texture->pixelFormat(), 80u);
    EXPECT_EQ(texture->usage(), 3u);

    // Two texels at (1, 1) from rows 12 bytes apart.
    std::vector<unsigned char> source(24);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<unsigned char>(i + 1);
    }
    // The source starts at its own first byte, not at the region's position: the two texels take
    // bytes 1 to 8, and 12 is the distance to a next row, which this one-row region never reaches.
    EXPECT_TRUE(texture->replaceRegion(MTLRegionMake2D(1, 1, 2, 1), 0, source.data(), 12));
    // Filled with 0xEE so that bytes getBytes failed to write would differ from the zeros
    // expected.
    std::vector<unsigned char> all(24, 0xEE);
    ASSERT_TRUE(texture->getBytes(all.data(), 12, MTLRegionMake2D(0, 0, 3, 2), 0));
    std::vector<unsigned char> expected(24, 0);
    // Texel (1, 1) starts at 1 * 12 + 1 * 4 = 16, and two texels of 4 bytes fill 16 to 23.
    // Everything before that stays zero.
    std::copy(source.begin(), source.begin() + 8, expected.begin() + 16);
    EXPECT_EQ(all, expected);

    // Outside the texture, another level, a short pitch: nothing copied.
    EXPECT_FALSE(texture->replaceRegion(MTLRegionMake2D(2, 0, 2, 1), 0, source.data(), 12));
    EXPECT_FALSE(texture->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 1, source.data(), 12));
    // Three texels need 12 bytes a row, so a pitch of 8 would make rows overlap.
    EXPECT_FALSE(texture->getBytes(all.data(), 8, MTLRegionMake2D(0, 0, 3, 1), 0));
    // Region, level and pitch are all valid here, so the null source is the only reason to refuse.
    EXPECT_FALSE(texture->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 0, nullptr, 4));

    auto rgba = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatRGBA8Unorm, 1, 1, false);
    EXPECT_NE(device->newTextureWithDescriptor(*rgba), nullptr);
    // Each descriptor breaks one rule: a format other than the two accepted, a width of zero, a
    // width one above Metal's 16384 limit, and a request for mipmaps.
    for (auto bad : {MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(10, 4, 4, false),
                     MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(80, 0, 4, false),
                     MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(80, 16385, 4, false),
                     MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(80, 4, 4, true)}) {
        EXPECT_EQ(device->newTextureWithDescriptor(*bad), nullptr);
    }
}

TEST(MtlStandinTest, RawHandlesHoldOneReferenceEach) {
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    // A weak pointer observes the buffer without keeping it alive, so expired() tells exactly when
    // the last reference goes.
    std::weak_ptr<MTLBuffer> watch;
    void* handle = nullptr;
    {
        std::shared_ptr<MTLBuffer> buffer = device->newBufferWithLength(8, 32);
        watch = buffer;
        handle = mtl_standin::BridgingRetain(buffer);
        EXPECT_EQ(handle, buffer.get());
        // Retaining again returns the same address but adds a reference, and each one needs its
        // own release.
        EXPECT_EQ(mtl_standin::BridgingRetain(buffer), handle);
    }
    // The local shared_ptr is gone, so these two references alone keep the buffer alive.
    EXPECT_EQ(mtl_standin::BridgingRetainCount(handle), 2);
    EXPECT_EQ(mtl_standin::Bridge<MTLBuffer>(handle), watch.lock());
    // The handle is checked against the requested type: asking for a texture where a buffer is
    // held gives null, not a wrongly typed pointer.
    EXPECT_EQ(mtl_standin::Bridge<MTLTexture>(handle), nullptr);
    mtl_standin::BridgingRelease(handle);
    EXPECT_FALSE(watch.expired());
    mtl_standin::BridgingRelease(handle);
    EXPECT_TRUE(watch.expired());
    // The address is stale by now, and Bridge answers null for it as for any handle that is no
    // longer held.
    EXPECT_EQ(mtl_standin::Bridge<MTLBuffer>(handle), nullptr);
    // Unknown pointers and null are ignored.
    int local = 0;
    // A stack address was never retained, so there is nothing to give up.
    mtl_standin::BridgingRelease(&local);
    mtl_standin::BridgingRelease(nullptr);
    EXPECT_EQ(mtl_standin::BridgingRetain(nullptr), nullptr);
}

TEST(MtlStandinTest, LibraryFilesListKernelNames) {
    ScratchDir dir;
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    nimbo_test::WriteMetalTestLibrary(dir);
    const std::string path =
        dir.Write("lib.metallib", "# kernels\n\n  test_fail \r\ntest_copy_floats\ntest_fail\nnot_registered\n");
    std::shared_ptr<NSError> error;
    std::shared_ptr<MTLLibrary> library = device->newLibraryWithFile(path, &error);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(error, nullptr);
    // Names keep the order in which they first appear. The comment and the blank line are skipped,
    // the spaces and carriage return around test_fail are trimmed, and its second mention is
    // folded into the first.
    EXPECT_EQ(library->functionNames(), (std::vector<std::string>{"test_fail", "test_copy_floats", "not_registered"}));
    std::shared_ptr<MTLFunction> function = library->newFunctionWithName("test_copy_floats");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->name(), "test_copy_floats");
    EXPECT_EQ(function->kernel(), mtl_standin::FindKernel("test_copy_floats"));
    // Listed without a kernel, or a kernel the file does not list: no function.
    EXPECT_EQ(library->newFunctionWithName("not_registered"), nullptr);
    EXPECT_EQ(library->newFunctionWithName("test_group_sum"), nullptr);

    struct Case {
        std::string path;
        int64_t code;
    };
    // A missing file and a directory both count as not found; unusable contents count as a compile
    // failure. One bad name spoils the file even after a good one. The big file is a single
    // comment line, so its 1 MiB + 1 bytes are the only objection. The binary text gives its
    // length because it contains a NUL, and its literal is split because "\x7fE" would be read as
    // one longer hex escape.
    const Case refusals[] = {
        {dir.File("missing.txt"), MTLLibraryErrorFileNotFound},
        {dir.Path(), MTLLibraryErrorFileNotFound},
        {"", MTLLibraryErrorFileNotFound},
        {dir.Write("bad.txt", "good_name\nbad-name\n"), MTLLibraryErrorCompileFailure},
        {dir.Write("long.txt", std::string(256, 'k') + "\n"), MTLLibraryErrorCompileFailure},
        {dir.Write("big.txt", std::string((1 << 20) + 1, '#')), MTLLibraryErrorCompileFailure},
        {dir.Write("binary.txt", std::string("\x7f" "ELF\0\x01", 6)), MTLLibraryErrorCompileFailure},
    };
    for (const Case& c : refusals) {
        // Cleared for each row, so an error left by the previous one cannot satisfy the checks.
        error.reset();
        EXPECT_EQ(device->newLibraryWithFile(c.path, &error), nullptr) << c.path;
        ASSERT_NE(error, nullptr) << c.path;
        EXPECT_EQ(error->domain(), "MTLLibraryErrorDomain");
        EXPECT_EQ(error->code(), c.code) << c.path;
        EXPECT_FALSE(error->localizedDescription().empty());
    }
    // The error pointer is optional; a failure without it still gives null.
    EXPECT_EQ(device->newLibraryWithFile(dir.File("missing.txt"), nullptr), nullptr);
    // A file listing nothing is a library without functions.
    std::shared_ptr<MTLLibrary> none = device->newLibraryWithFile(dir.Write("none.txt", "# nothing yet\n"), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->functionNames().empty());
}

TEST(MtlStandinTest, PipelinesTakeTheLimitsInForce) {
    ScratchDir dir;
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    std::shared_ptr<MTLLibrary> library = device->newLibraryWithFile(nimbo_test::WriteMetalTestLibrary(dir), nullptr);
    ASSERT_NE(library, nullptr);
    std::shared_ptr<MTLFunction> function = library->newFunctionWithName("test_count_threads");
    ASSERT_NE(function, nullptr);

    // Starts counting here, so the total at the end covers just the pipelines this test builds.
    mtl_standin::ScopedRecorder recorder;
    std::shared_ptr<NSError> error;
    std::shared_ptr<MTLComputePipelineState> plain = device->newComputePipelineStateWithFunction(function, &error);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(plain->threadExecutionWidth(), 32u);
    EXPECT_EQ(plain->maxTotalThreadsPerThreadgroup(), 1024u);
    EXPECT_EQ(plain->functionName(), "test_count_threads");
    {
        mtl_standin::ScopedSettings settings;
        settings.SetThreadExecutionWidth(16);
        settings.SetMaxTotalThreadsPerThreadgroup(64);
        // The forced failure is tied to the name test_fail, so test_count_threads still builds in
        // the same block.
        settings.SetPipelineBuildError("test_fail", "no registers left");
        std::shared_ptr<MTLComputePipelineState> small = device->newComputePipelineStateWithFunction(function, nullptr);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->threadExecutionWidth(), 16u);
        EXPECT_EQ(small->maxTotalThreadsPerThreadgroup(), 64u);
        EXPECT_EQ(device->newComputePipelineStateWithFunction(library->newFunctionWithName("test_fail"), &error),
                  nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->localizedDescription(), "no registers left");
    }
    // The same function builds once the settings have ended, so the failure above came from them
    // and not from the kernel.
    EXPECT_NE(device->newComputePipelineStateWithFunction(library->newFunctionWithName("test_fail"), nullptr), nullptr);
    EXPECT_EQ(device->newComputePipelineStateWithFunction(nullptr, &error), nullptr);
    // Only successes count: `plain`, `small` and the test_fail pipeline built after the block. The
    // forced failure and the null function add nothing.
    EXPECT_EQ(recorder.counts().pipelines, 3u);
    // A pipeline keeps the limits it was built with.
    EXPECT_EQ(plain->threadExecutionWidth(), 32u);
}

}  // namespace
