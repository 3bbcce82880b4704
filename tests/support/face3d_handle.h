#ifndef NIMBO_TESTS_SUPPORT_FACE3D_HANDLE_H_
#define NIMBO_TESTS_SUPPORT_FACE3D_HANDLE_H_

#include <memory>
#include <string>

class FaceAlgorithm;
struct vq_face_shape_3d;

namespace nimbo_test {

// A handle of the flat 3D face interface on a bundle directory (V3 unless
// another create function is given), created with the loader's output
// swallowed and destroyed with the object.
class Face3DHandle {
public:
    explicit Face3DHandle(const std::string& bundle_path);
    // The same through another create function of the flat interface.
    Face3DHandle(const std::string& bundle_path, int (*create)(const char*, void*&));
    ~Face3DHandle();
    Face3DHandle(const Face3DHandle&) = delete;
    Face3DHandle& operator=(const Face3DHandle&) = delete;

    // The create function's result.
    int created() const { return created_; }
    void*& get() { return handle_; }
    FaceAlgorithm& fitter() { return *static_cast<FaceAlgorithm*>(handle_); }

private:
    void* handle_ = nullptr;
    int created_ = -1;
};

// A result record filled with one byte value, for checks that a call left
// it untouched.
std::unique_ptr<vq_face_shape_3d> FilledFaceRecord(unsigned char byte);
// The records are equal byte for byte.
bool SameFaceRecord(const vq_face_shape_3d& a, const vq_face_shape_3d& b);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_FACE3D_HANDLE_H_
