/*
 * Replaces the SDK's table of face library calls with local functions that answer from one
 * scripted FakeFaceLibraries object. Constructing the object saves the table, publishes the object
 * through a file-level pointer and installs the functions; destroying it puts the saved table
 * back. The functions carry no user argument, so that pointer is their only way to the object.
 * Those that record do so under the object's mutex, and where a failure is scripted they note the
 * call first, then return the error without writing a result.
 */
#include "support/fake_face_libraries.h"

#include <cstring>
#include <opencv2/core.hpp>

#include "support/face_shapes.h"

namespace nimbo_test {

namespace {

// The constructor sets this and the destructor clears it, so two objects alive at once would
// disturb each other.
FakeFaceLibraries* g_fake_libraries = nullptr;

// There is no null check: a function that uses this may run only while an object is alive.
FakeFaceLibraries& FakeLib() { return *g_fake_libraries; }

// The handle is the address of a char inside the fake object, so it is a distinct non-null value
// that must not be dereferenced as the library's type.
int FakeAlignCreate(jx_face_alignment_handle_t** out, const char* dir, const char* name) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    FakeLib().created_align.push_back(std::string(dir) + "|" + name);
    // The name is already in created_align here, so failed creations are listed too, and *out
    // keeps its old value.
    if (FakeLib().create_align_result != 0) return FakeLib().create_align_result;
    *out = reinterpret_cast<jx_face_alignment_handle_t*>(&FakeLib().align_handle_storage);
    return 0;
}

// Nothing to release: the handle points into the fake object, which owns the storage.
void FakeAlignDestroy(jx_face_alignment_handle_t*) {}
const char* FakeAlignVersion() { return "fake-align"; }

int FakeAlignSetMode(jx_face_alignment_handle_t*, int32_t mode) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().set_mode_calls;
    FakeLib().last_mode = mode;
    return 0;
}

int FakeAlignSetMergeMode(jx_face_alignment_handle_t*, int32_t mode) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    FakeLib().last_merge_mode = mode;
    return 0;
}

// The caller must already hold the mutex. std::mutex is not recursive, so locking again here would
// hang.
void FakeNoteImage(const jx_image_t& image, const jx_rect_t& rect) {
    FakeLib().last_image = image;
    FakeLib().last_rect = rect;
    FakeLib().rects_seen.push_back(rect);
    // Bytes per pixel: four for format 4, one for format 2, three for the rest. A row 640 wide in
    // format 4 is 2560 bytes, and image.data must hold at least that much.
    const int bpp = image.format == 4 ? 4 : image.format == 2 ? 1 : 3;
    FakeLib().last_image_pixels.assign(image.data, image.data + static_cast<size_t>(image.width) * bpp);
}

int FakeAlign(jx_face_alignment_handle_t*, jx_rect_t rect, jx_face_shape_t* out, jx_image_t image) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().align_calls;
    FakeNoteImage(image, rect);
    if (FakeLib().align_result != 0) return FakeLib().align_result;
    *out = FakeFaceLibraries::ShapeInRect(rect, FakeLib().visibility);
    return 0;
}

int FakeAlignTrack(jx_face_alignment_handle_t*, int32_t id, jx_rect_t rect, jx_face_shape_t* out, jx_image_t image) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().track_calls;
    FakeLib().track_ids.push_back(id);
    FakeNoteImage(image, rect);
    int ret = FakeLib().track_default;
    // Queued results are used up one per call before the default applies: with {0, 5} queued and a
    // default of 0, the calls return 0, 5, 0, 0.
    if (!FakeLib().track_results.empty()) {
        ret = FakeLib().track_results.front();
        FakeLib().track_results.pop_front();
    }
    if (ret != 0) return ret;
    *out = FakeFaceLibraries::ShapeInRect(rect, FakeLib().visibility);
    return 0;
}

int FakeAlignReset(jx_face_alignment_handle_t*) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().reset_calls;
    return 0;
}

int FakeCreate3d(const char* dir, void*& handle) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    FakeLib().created_3d.push_back(dir);
    if (FakeLib().create_3d_result != 0) return FakeLib().create_3d_result;
    handle = &FakeLib().face3d_handle_storage;
    return 0;
}

int FakeDestroy3d(void*& handle) {
    // Clears only the caller's handle; the storage behind it belongs to the fake object.
    handle = nullptr;
    return 0;
}

int FakeVersion3d(void*&, std::string& out) {
    out = "fake-3d";
    return 0;
}

int FakeReset3d(void*&) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().face3d_reset_calls;
    return 0;
}

int FakeSmooth3d(void*&, float strength, int, VQFace3DSmoothType) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().smooth_calls;
    FakeLib().last_smooth = strength;
    return 0;
}

// These two return the number of entries passed, not a zero status.
int FakeNamesEnum(void*&, const std::vector<int>& v) { return static_cast<int>(v.size()); }
int FakeNamesStr(void*&, const std::vector<std::string>& v) { return static_cast<int>(v.size()); }

// Shared end of the mesh and deep fits, entered with the mutex held. Both draw from the same
// fit_results queue, so results are handed out in call order across the two kinds.
int FakeFitOutcome(const std::vector<cv::Point2f>& points, float fov, vq_face_shape_3d& out) {
    FakeLib().last_fov = fov;
    FakeLib().last_fit_points = points;
    int ret = FakeLib().fit_result;
    if (!FakeLib().fit_results.empty()) {
        ret = FakeLib().fit_results.front();
        FakeLib().fit_results.pop_front();
    }
    if (ret != 0) return ret;
    // The size comes from the destination, so out.pose must not be larger than the six floats of
    // the source.
    std::memcpy(out.pose, FakeLib().pose, sizeof(out.pose));
    for (int v = 0; v < 2459; ++v) {
        // Each coordinate gets its own value, so a swapped vertex or axis shows: vertex 10 is (30,
        // 31, 32), and the last value is 3 * 2458 + 2 = 7376, which a float holds exactly.
        for (int k = 0; k < 3; ++k) out.mesh[v][k] = static_cast<float>(3 * v + k);
    }
    return 0;
}

int FakeMeshFit(void*&, const std::vector<cv::Point2f>& points, int width, int height, float fov, int,
                vq_face_shape_3d& out, VQFace3DExpressionLevel, int, const std::vector<std::pair<int, float>>&, bool) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().fit_calls;
    // The deep fit is given no frame size, so these two keep the values of the latest mesh fit.
    FakeLib().last_fit_width = width;
    FakeLib().last_fit_height = height;
    return FakeFitOutcome(points, fov, out);
}

int FakeDeepFit(void*&, const std::vector<cv::Point2f>& points, const cv::Mat&, float fov, int,
                vq_face_shape_3d& out, int) {
    std::lock_guard<std::mutex> lock(FakeLib().mutex);
    ++FakeLib().deep_calls;
    return FakeFitOutcome(points, fov, out);
}

int FakeExpressDetect(void*&, bool& result, BlendshapeExpressionType) {
    result = true;
    return 1;
}

}  // namespace

// saved_ is copied in the initialiser list, before the body overwrites the table; a later copy
// would save the fakes themselves.
FakeFaceLibraries::FakeFaceLibraries() : saved_(vqailib::FaceLibraries()) {
    g_fake_libraries = this;
    vqailib::FaceLibraryCalls& c = vqailib::FaceLibraries();
    c.align_create = FakeAlignCreate;
    c.align_destroy = FakeAlignDestroy;
    c.align_version = FakeAlignVersion;
    c.align_set_mode = FakeAlignSetMode;
    c.align_set_merge_mode = FakeAlignSetMergeMode;
    c.align = FakeAlign;
    c.align_track = FakeAlignTrack;
    c.align_reset = FakeAlignReset;
    c.face3d_create = FakeCreate3d;
    c.face3d_destroy = FakeDestroy3d;
    c.face3d_version = FakeVersion3d;
    c.face3d_reset = FakeReset3d;
    c.face3d_config_smooth = FakeSmooth3d;
    c.face3d_names_enum = FakeNamesEnum;
    c.face3d_names_str = FakeNamesStr;
    c.face3d_mesh_fit = FakeMeshFit;
    c.face3d_deep_fit = FakeDeepFit;
    c.face3d_express_detect = FakeExpressDetect;
}

FakeFaceLibraries::~FakeFaceLibraries() {
    // The table goes back before the pointer is cleared; the other way round, the table would
    // briefly lead to fakes without an object. Threads still inside a fake must have finished by
    // now.
    vqailib::FaceLibraries() = saved_;
    g_fake_libraries = nullptr;
}

// The counter comes by reference so that it is read under the lock; passed by value, it would be
// read at the call site before the lock is taken.
int FakeFaceLibraries::Count(const int& field) {
    std::lock_guard<std::mutex> lock(mutex);
    return field;
}

jx_face_shape_t FakeFaceLibraries::ShapeInRect(const jx_rect_t& rect, float visibility) {
    jx_face_shape_t shape{};
    for (int i = 0; i < 7; ++i) shape.counts[i] = kDenseShapeCounts[i];
    // Bit 0 of k picks the left or right edge and bit 1 the top or bottom. For a rectangle at (10,
    // 20) of size 100 x 50, points 0 to 3 are (10, 20), (110, 20), (10, 70) and (110, 70), and
    // then they repeat.
    for (int k = 0; k < 256; ++k) {
        // The four corners in turn: every group spans the whole rectangle,
        // so a tracked face keeps its size.
        shape.points[k][0] = static_cast<float>(rect.x + ((k & 1) != 0 ? rect.width : 0));
        shape.points[k][1] = static_cast<float>(rect.y + ((k & 2) != 0 ? rect.height : 0));
        shape.visibility[k] = visibility;
    }
    return shape;
}

}  // namespace nimbo_test
