#ifndef PLATFORM_METAL_MTL_TYPES_H_
#define PLATFORM_METAL_MTL_TYPES_H_

// Value types and constants of the software stand-in for the platform's GPU
// interface, with the platform's numeric values (callers store and compare
// them, and the engine's tests name them by number).

#include <cstdint>

typedef unsigned long NSUInteger;

// A grid or threadgroup extent: threads (or groups) per dimension.
struct MTLSize {
    NSUInteger width = 0;
    NSUInteger height = 0;
    NSUInteger depth = 0;
};

inline MTLSize MTLSizeMake(NSUInteger width, NSUInteger height, NSUInteger depth) {
    return MTLSize{width, height, depth};
}

struct MTLOrigin {
    NSUInteger x = 0;
    NSUInteger y = 0;
    NSUInteger z = 0;
};

// A block of texels: origin and extent.
struct MTLRegion {
    MTLOrigin origin;
    MTLSize size;
};

inline MTLRegion MTLRegionMake2D(NSUInteger x, NSUInteger y, NSUInteger width, NSUInteger height) {
    return MTLRegion{MTLOrigin{x, y, 0}, MTLSize{width, height, 1}};
}

// Buffer options: a CPU cache mode in the low bits, a storage mode above.
// Every buffer here lives in host memory whatever its storage mode; the mode
// is recorded, and the test hooks can make private buffers answer no contents.
typedef NSUInteger MTLResourceOptions;
enum : MTLResourceOptions {
    MTLResourceCPUCacheModeDefaultCache = 0,
    MTLResourceCPUCacheModeWriteCombined = 1,
    MTLResourceStorageModeShared = 0,
    MTLResourceStorageModePrivate = 32,
};
// The storage-mode bits of an options value.
constexpr MTLResourceOptions kMTLResourceStorageModeMask = 0xF0;

// The two 2-D texture formats the stand-in has: four bytes per texel.
typedef NSUInteger MTLPixelFormat;
enum : MTLPixelFormat {
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatRGBA8Unorm = 70,
    MTLPixelFormatBGRA8Unorm = 80,
};

typedef NSUInteger MTLTextureUsage;
enum : MTLTextureUsage {
    MTLTextureUsageUnknown = 0,
    MTLTextureUsageShaderRead = 1,
    MTLTextureUsageShaderWrite = 2,
};

enum MTLCommandBufferStatus : NSUInteger {
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4,
    MTLCommandBufferStatusError = 5,
};

// Error domains and codes of the errors the stand-in reports (NSError, with
// the reason under "NSLocalizedDescription").
constexpr const char* MTLLibraryErrorDomain = "MTLLibraryErrorDomain";
constexpr const char* MTLCommandBufferErrorDomain = "MTLCommandBufferErrorDomain";
enum : int64_t {
    MTLLibraryErrorInternal = 2,
    MTLLibraryErrorCompileFailure = 3,
    MTLLibraryErrorFileNotFound = 6,
    MTLCommandBufferErrorInternal = 1,
};
// A command buffer's error lists the encoder that faulted under this
// userInfo key: an array of {"label": its label, "errorState": 4}.
constexpr const char* MTLCommandBufferEncoderInfoErrorKey = "MTLCommandBufferEncoderInfoErrorKey";
enum : int64_t {
    MTLCommandEncoderErrorStateFaulted = 4,
};

#endif  // PLATFORM_METAL_MTL_TYPES_H_
