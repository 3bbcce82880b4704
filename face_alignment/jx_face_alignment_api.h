#ifndef FACE_ALIGNMENT_JX_FACE_ALIGNMENT_API_H_
#define FACE_ALIGNMENT_JX_FACE_ALIGNMENT_API_H_

/* Records of the face alignment library's flat interface. C-compatible. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif /* FACE_ALIGNMENT_JX_FACE_ALIGNMENT_API_H_ */
