#ifndef PLATFORM_COREVIDEO_CV_PIXEL_BUFFER_H_
#define PLATFORM_COREVIDEO_CV_PIXEL_BUFFER_H_

// Stand-in for the platform's pixel-buffer handle: an opaque pointer. No
// pixel buffers exist here, so every handle the library gives is null.

struct CVPixelBufferOpaque;
typedef CVPixelBufferOpaque* CVPixelBufferRef;

#endif  // PLATFORM_COREVIDEO_CV_PIXEL_BUFFER_H_
