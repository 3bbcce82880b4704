#ifndef NIMBO_3DFACELIB_VQFACE3DLOG_H_
#define NIMBO_3DFACELIB_VQFACE3DLOG_H_

// Writes "[VQ3DMM] <operation> [<file> - <line>] " and then the caller's own
// format to standard error. Text from a bundle or a caller must only ever be
// a %s argument, never the format.
void VQFace3DLogLine(const char* operation, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A line of the fitter object's code, tagged with its operation.
#define VQ3DMM_LOG(operation, format, ...) \
    VQFace3DLogLine(operation, "3DFaceLib/FaceAlgorithm", __LINE__, format, ##__VA_ARGS__)

#endif  // NIMBO_3DFACELIB_VQFACE3DLOG_H_
