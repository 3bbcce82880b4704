#ifndef PLATFORM_ACCELERATE_VIMAGE_H_
#define PLATFORM_ACCELERATE_VIMAGE_H_

// Portable stand-in for the two planar float <-> 16-bit float conversions of
// the platform's image library: one buffer description, two routines.

#include <cstddef>
#include <cstdint>

typedef unsigned long vImagePixelCount;
typedef long vImage_Error;
typedef uint32_t vImage_Flags;

struct vImage_Buffer {
    void* data;
    vImagePixelCount height;
    vImagePixelCount width;
    size_t rowBytes;
};

enum : vImage_Error {
    kvImageNoError              = 0,
    kvImageNullPointerArgument  = -1,
    kvImageInvalidRowBytes      = -2,
    kvImageBufferSizeMismatch   = -3,
};

enum : vImage_Flags {
    kvImageNoFlags = 0,
};

// Round to nearest even; infinities, NaN and subnormals are kept.
vImage_Error vImageConvert_PlanarFtoPlanar16F(const vImage_Buffer* src, const vImage_Buffer* dest,
                                              vImage_Flags flags);
vImage_Error vImageConvert_Planar16FtoPlanarF(const vImage_Buffer* src, const vImage_Buffer* dest,
                                              vImage_Flags flags);

#endif  // PLATFORM_ACCELERATE_VIMAGE_H_
