/*
 * Fills a table of function pointers with the linked library functions and shares one mutable copy
 * of it.
 */
#include "sdk/detectors/face_library_calls.h"

namespace vqailib {

FaceLibraryCalls DefaultFaceLibraryCalls() {
    // The struct has no default initialisers, so a slot added to it but not assigned here would
    // hold an indeterminate pointer.
    FaceLibraryCalls calls;
    calls.align_create = jx_face_alignment_create_handle;
    calls.align_destroy = jx_face_alignment_destroy_handle;
    calls.align_version = jx_face_alignment_get_version;
    calls.align_set_mode = jx_face_alignment_set_mode;
    calls.align_set_merge_mode = jx_face_alignment_set_merge_mode;
    calls.align = jx_face_alignment_align;
    calls.align_track = jx_face_alignment_track;
    calls.align_reset = jx_face_alignment_reset;
    calls.face3d_create = dko_dl_face3D_create_V3;
    calls.face3d_destroy = dko_dl_face3D_destroy;
    calls.face3d_version = dko_dl_get_version;
    calls.face3d_reset = dko_dl_face3d_reset_face;
    calls.face3d_config_smooth = dko_dl_face3d_config_smooth;
    calls.face3d_names_enum = dko_dl_set_blendshapenames_enum;
    calls.face3d_names_str = dko_dl_set_blendshapenames_str;
    calls.face3d_mesh_fit = dko_dl_face3D_mesh_fitting_V3;
    calls.face3d_deep_fit = dko_dl_face3D_deep_fitting;
    calls.face3d_express_detect = dko_dl_face3D_express_detect;
    return calls;
}

FaceLibraryCalls& FaceLibraries() {
    // Built on the first call, which C++ makes thread-safe; later writes through the returned
    // reference have no lock.
    static FaceLibraryCalls calls = DefaultFaceLibraryCalls();
    return calls;
}

}  // namespace vqailib
