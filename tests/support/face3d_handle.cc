/*
 * Ties a 3D face handle to an object's lifetime and offers byte-level record checks to show
 * whether a call wrote to its result.
 */
#include "support/face3d_handle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "3DFaceLib/dko_face3D.h"

namespace nimbo_test {

Face3DHandle::Face3DHandle(const std::string& bundle_path) : Face3DHandle(bundle_path, dko_dl_face3D_create_V3) {}

Face3DHandle::Face3DHandle(const std::string& bundle_path, int (*create)(const char*, void*&)) {
    // GoogleTest allows one capture per stream at a time, so a test must not be capturing stdout
    // or stderr itself when it constructs a handle.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    created_ = create(bundle_path.c_str(), handle_);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

Face3DHandle::~Face3DHandle() {
    dko_dl_face3D_destroy(handle_);
}

std::unique_ptr<vq_face_shape_3d> FilledFaceRecord(unsigned char byte) {
    auto record = std::make_unique<vq_face_shape_3d>();
    std::memset(record.get(), byte, sizeof(vq_face_shape_3d));
    return record;
}

bool SameFaceRecord(const vq_face_shape_3d& a, const vq_face_shape_3d& b) {
    // Padding bytes count as well; FilledFaceRecord sets them too, since it fills the whole
    // struct.
    return std::memcmp(&a, &b, sizeof(vq_face_shape_3d)) == 0;
}

}  // namespace nimbo_test
