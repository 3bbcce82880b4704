/*
 * Holds the settings of body tracking and reshaping in one component, as file names, strengths,
 * targets and switches taken from a single list. The strengths cover waist, leg and arm shaping,
 * with each one present both as a plain entry and as an entry ending in _mesh.
 */
#ifndef TEMPLATE_MODEL_ZUF_BODY_SKELETON_TRACKING_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_BODY_SKELETON_TRACKING_COMPONENT_H_

// Body skeleton tracking with body reshaping: configuration and model files,
// eight reshaping strengths, mask and render targets, offsets and processing
// options. The keys mix naming styles as the documents do; `render_type` is a
// float there.

#include <cstdint>
#include <string>

#include "template/model/zuf_component.h"

// All eight strengths start at 1, not 0, and the two offset scales at 20, so a zeroed object
// differs from a new one. The three switches start on and the target names empty. Capitalising
// changes only the first letter, as in slim_waist and Slim_waist; the underscores stay as they
// are.
#define ZUF_BODY_SKELETON_TRACKING_COMPONENT_PROPERTIES(P)              \
    P(std::string, config_file, Config_file, "KEY_0.config.pr")         \
    P(std::string, smpl_model_file, Smpl_model_file, "spider_n_qs.bin") \
    P(float, slim_waist_mesh, Slim_waist_mesh, 1.0f)                    \
    P(float, long_leg_mesh, Long_leg_mesh, 1.0f)                        \
    P(float, slim_arm_mesh, Slim_arm_mesh, 1.0f)                        \
    P(float, slim_leg_mesh, Slim_leg_mesh, 1.0f)                        \
    P(float, slim_waist, Slim_waist, 1.0f)                              \
    P(float, long_leg, Long_leg, 1.0f)                                  \
    P(float, slim_arm, Slim_arm, 1.0f)                                  \
    P(float, slim_leg, Slim_leg, 1.0f)                                  \
    P(std::string, maskResource, MaskResource, "")                      \
    P(std::string, renderTarget, RenderTarget, "")                      \
    P(std::string, fireRenderTarget, FireRenderTarget, "")              \
    P(bool, enable_cut_body_index, Enable_cut_body_index, true)         \
    P(float, x_offset_scale, X_offset_scale, 20.0f)                     \
    P(float, y_offset_scale, Y_offset_scale, 20.0f)                     \
    P(bool, use_gpu_inpainting, Use_gpu_inpainting, true)               \
    P(float, render_type, Render_type, 0.0f)                            \
    P(bool, use_head_alg, Use_head_alg, true)                           \
    P(std::int64_t, queue_size, Queue_size, 1)

class ZUFBodySkeletonTrackingComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_BODY_SKELETON_TRACKING_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_BODY_SKELETON_TRACKING_COMPONENT_H_
