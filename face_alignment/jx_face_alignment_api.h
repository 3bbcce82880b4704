#ifndef FACE_ALIGNMENT_JX_FACE_ALIGNMENT_API_H_
#define FACE_ALIGNMENT_JX_FACE_ALIGNMENT_API_H_

/* The face alignment library's flat interface and its records. C-compatible.
 *
 * Every function but jx_face_alignment_get_version holds one process-wide
 * lock for its whole run, so calls on any handles from any threads are
 * serialised. Codes: 0 success; -1 a value refused or an alignment step
 * failed; -2 a mode other than 1 and 2; -10 a file of the model directory is
 * missing or unreadable; -12 a file is empty; -99 a null handle (or out
 * pointer); -110 an unsupported pixel format or landmark record; -111 null
 * pixel data; -10000 a tracked face was not kept; any other code is the
 * inference engine's, passed on unchanged (positive ones too). No function
 * lets an exception out: one is reported on standard output and gives -1. */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An image passed by value and borrowed for one call. Rows follow each other
 * without padding: width x height x bytes per pixel bytes, or
 * width x height x 3 / 2 for NV21 and NV12 (luma plane first). format: 0 BGR,
 * 1 RGB, 2 gray, 4 BGRA, 5 RGBA, 6 NV21, 7 NV12; 3 and any other value are
 * refused. reserved is not read. */
typedef struct jx_image_t {
    const uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t reserved;
    int32_t format;
} jx_image_t;

/* A face rectangle in image pixels: top-left corner and size. */
typedef struct jx_rect_t {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} jx_rect_t;

/* A point in image pixels. */
typedef struct jx_pointf_t {
    float x;
    float y;
} jx_pointf_t;

/* A point in model space. */
typedef struct jx_point3f_t {
    float x;
    float y;
    float z;
} jx_point3f_t;

/* Landmark result of align and track, owned by the caller. The 256 point
 * slots form nine groups, each filled from its first slot with as many points
 * as its part count: eyebrow 1 (slot 0, counts[1]), eyebrow 2 (16, counts[1]),
 * eye 1 (32, counts[0]), eye 2 (56, counts[0]), nose (80, counts[2]), mouth
 * (102, counts[3]), face contour (174, counts[4]), group 6 (215, counts[5]),
 * group 7 (222, counts[6]). A full result holds 256 points (counts 24, 16,
 * 22, 72, 41, 7, 34), a reduced one 130 (8, 8, 22, 22, 41, 7, 6). */
typedef struct jx_face_shape_t {
    int32_t counts[7];
    float points[256][2];  /* x, y in pixels of the caller's image */
    float visibility[256]; /* per slot, in [0, 1] */
    float score;           /* face score of the sparse network, in [0, 1] */
    float occlusion;       /* occlusion ratio of the result */
} jx_face_shape_t;

/* Head pose and 3D shape of one face, owned by the caller. */
typedef struct jx_face_shape_3d_t {
    float vertices[1000][3]; /* the first 1000 mesh vertices, model coordinates, not posed */
    float angles[3];         /* Euler angles about x, y and z; radians or degrees as asked */
    float pose_matrix[16];   /* 4 x 4 row by row: rotation, translation in the fourth column */
} jx_face_shape_3d_t;

/* The opaque handle: networks, modes, tracked faces. */
typedef struct jx_face_alignment_handle_t jx_face_alignment_handle_t;

/* "v3.9.0-nimbo.5"; needs no handle and takes no lock. */
const char* jx_face_alignment_get_version(void);

/* Creates a handle from the configuration file config_name in model_dir: the
 * five-point and sparse networks, and the dense one when "type" is "dense".
 * File names are relative to model_dir and must not contain "..". On 0 the
 * handle is stored through out; on failure nothing is stored and nothing is
 * kept: -99 for a null out, -10 for a null directory or name or a missing
 * file, -12 for an empty one, -1 for an unusable configuration, or the
 * engine's code of a network that cannot be set up. */
int jx_face_alignment_create_handle(jx_face_alignment_handle_t** out, const char* model_dir, const char* config_name);

/* Frees the handle with its networks and tracked faces; NULL is ignored. */
void jx_face_alignment_destroy_handle(jx_face_alignment_handle_t* handle);

/* Minimum score for keeping a known face in track, in [0, 1] (0.88 at
 * creation). */
int jx_face_alignment_set_threshold(jx_face_alignment_handle_t* handle, float threshold);

/* Alignment mode: 1 sparse, 2 dense (only for a handle created with the
 * dense network). A value other than the current one, also a refused one,
 * clears every tracked face's dense smoothing. */
int jx_face_alignment_set_mode(jx_face_alignment_handle_t* handle, int32_t mode);

/* How dense and sparse shapes are joined: 1 or 2; a change clears every
 * tracked face's dense smoothing. */
int jx_face_alignment_set_merge_mode(jx_face_alignment_handle_t* handle, int32_t merge_mode);

/* A tracked face's own mode, at most the handle's. */
int jx_face_alignment_set_face_mode(jx_face_alignment_handle_t* handle, int32_t face_id, int32_t mode);

/* Aligns one face from its rectangle; keeps no state. -99 for a null handle
 * or result, -111 for null pixel data, -110 for a width or height of 0 or
 * less, an odd width or height in NV21 or NV12, or a refused format; the
 * result is written only on 0. */
int jx_face_alignment_align(jx_face_alignment_handle_t* handle, jx_rect_t rect, jx_face_shape_t* result,
                            jx_image_t image);

/* Aligns a face tracked by id, with per-face smoothing; the rectangle is used
 * only for an id the handle does not track. Codes as align, and -10000 when
 * the face is not kept: the result holds its shape, its state is dropped and
 * the id starts again on its next call. A face not tracked during the last
 * 1024 track calls of its handle is released at the next one. */
int jx_face_alignment_track(jx_face_alignment_handle_t* handle, int32_t face_id, jx_rect_t rect,
                            jx_face_shape_t* result, jx_image_t image);

/* Forgets every tracked face; modes and threshold stay. */
int jx_face_alignment_reset(jx_face_alignment_handle_t* handle);

/* Head pose and 3D shape of a landmark record of 130 or 256 points, with a
 * pinhole camera of the focal length (both axes) and principal point. -99
 * for a null handle, a null result or a handle without a pose estimator
 * (every handle jx_face_alignment_create_handle makes), -110 for another
 * point count. The result is written only on 0. */
int jx_face_alignment_get_face_shape_3d(jx_face_alignment_handle_t* handle, bool in_degrees, jx_face_shape_3d_t* result,
                                        float focal_length, float principal_x, float principal_y,
                                        jx_face_shape_t shape);

#ifdef __cplusplus
}
#endif

#endif /* FACE_ALIGNMENT_JX_FACE_ALIGNMENT_API_H_ */
