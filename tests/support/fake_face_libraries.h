#ifndef TESTS_SUPPORT_FAKE_FACE_LIBRARIES_H_
#define TESTS_SUPPORT_FAKE_FACE_LIBRARIES_H_

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/detectors/face_library_calls.h"

namespace nimbo_test {

// Scripted, recording stand-ins for the face alignment and 3D face libraries,
// installed into the face SDK's call table for the object's lifetime (one at
// a time). Handles are addresses inside the object. Every call is counted;
// the shape handed out is a dense record whose groups each span the face
// rectangle given. Guarded by one mutex, so the SDK's worker threads may
// call in.
struct FakeFaceLibraries {
    FakeFaceLibraries();
    ~FakeFaceLibraries();
    FakeFaceLibraries(const FakeFaceLibraries&) = delete;
    FakeFaceLibraries& operator=(const FakeFaceLibraries&) = delete;

    // Scripts.
    int create_align_result = 0;
    int create_3d_result = 0;
    int align_result = 0;
    std::deque<int> track_results;  // front first; empty: 0
    int track_default = 0;
    int fit_result = 0;              // mesh and deep fit
    std::deque<int> fit_results;     // front first; empty: fit_result
    float pose[6] = {10.0f, 20.0f, 30.0f, 4.0f, 5.0f, 6.0f};
    float visibility = 1.0f;  // every visibility value of the shapes handed out

    // Records.
    std::mutex mutex;
    int align_calls = 0;
    int track_calls = 0;
    int fit_calls = 0;
    int deep_calls = 0;
    int reset_calls = 0;
    int face3d_reset_calls = 0;
    int smooth_calls = 0;
    int set_mode_calls = 0;
    int last_mode = 0;
    int last_merge_mode = 0;
    float last_smooth = 0.0f;
    float last_fov = 0.0f;
    int last_fit_width = 0;
    int last_fit_height = 0;
    std::vector<cv::Point2f> last_fit_points;
    std::vector<int> track_ids;
    std::vector<std::string> created_align;  // "dir|name"
    std::vector<std::string> created_3d;
    jx_image_t last_image{};
    std::vector<unsigned char> last_image_pixels;  // copy of the first row
    jx_rect_t last_rect{};
    std::vector<jx_rect_t> rects_seen;  // of every align and track call

    // The counters under the mutex.
    int Count(const int& field);

    // The record a successful align or track writes for rect.
    static jx_face_shape_t ShapeInRect(const jx_rect_t& rect, float visibility);

    char align_handle_storage = 0;
    char face3d_handle_storage = 0;

private:
    vqailib::FaceLibraryCalls saved_;
};

}  // namespace nimbo_test

#endif  // TESTS_SUPPORT_FAKE_FACE_LIBRARIES_H_
