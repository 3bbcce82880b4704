#ifndef SDK_DETECTORS_FACE_LIBRARY_CALLS_H_
#define SDK_DETECTORS_FACE_LIBRARY_CALLS_H_

#include <string>
#include <utility>
#include <vector>

#include "3DFaceLib/dko_face3D.h"
#include "face_alignment/jx_face_alignment_api.h"

namespace vqailib {

// The entry points of the face alignment and 3D face libraries that the face
// SDK calls, as one table, so a test can stand scripted libraries in for the
// real ones. Every slot defaults to the library function of the same name.
struct FaceLibraryCalls {
    int (*align_create)(jx_face_alignment_handle_t** out, const char* dir, const char* name);
    void (*align_destroy)(jx_face_alignment_handle_t* handle);
    const char* (*align_version)();
    int (*align_set_mode)(jx_face_alignment_handle_t* handle, int32_t mode);
    int (*align_set_merge_mode)(jx_face_alignment_handle_t* handle, int32_t mode);
    int (*align)(jx_face_alignment_handle_t* handle, jx_rect_t rect, jx_face_shape_t* out, jx_image_t image);
    int (*align_track)(jx_face_alignment_handle_t* handle, int32_t face_id, jx_rect_t rect, jx_face_shape_t* out,
                       jx_image_t image);
    int (*align_reset)(jx_face_alignment_handle_t* handle);

    int (*face3d_create)(const char* bundle_dir, void*& handle);
    int (*face3d_destroy)(void*& handle);
    int (*face3d_version)(void*& handle, std::string& out);
    int (*face3d_reset)(void*& handle);
    int (*face3d_config_smooth)(void*& handle, float strength, int window, VQFace3DSmoothType type);
    int (*face3d_names_enum)(void*& handle, const std::vector<int>& indices);
    int (*face3d_names_str)(void*& handle, const std::vector<std::string>& names);
    int (*face3d_mesh_fit)(void*& handle, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                           int face_id, vq_face_shape_3d& out, VQFace3DExpressionLevel level, int mesh_type,
                           const std::vector<std::pair<int, float>>& overrides, bool postprocess);
    int (*face3d_deep_fit)(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                           int face_id, vq_face_shape_3d& out, int mesh_type);
    int (*face3d_express_detect)(void*& handle, bool& result, BlendshapeExpressionType type);
};

// The real libraries' entry points.
FaceLibraryCalls DefaultFaceLibraryCalls();
// The table in use, process-wide. Replace it only while no face SDK object
// is working.
FaceLibraryCalls& FaceLibraries();

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_LIBRARY_CALLS_H_
