/*
 * Declares a component that only carries switches and camera position numbers, all generated from
 * one property list.
 */
#ifndef TEMPLATE_MODEL_ZUF_EXTRA_SETTING_H_
#define TEMPLATE_MODEL_ZUF_EXTRA_SETTING_H_

// Template-wide switches: rotation, recording reset, camera positions, 3D
// render sync, voice level, automatic beauty and asset downgrading.

#include <cstdint>

#include "template/model/zuf_component.h"

// The defaults are mixed: rotation, reset on record start and asset downgrading begin true, the
// other four switches false. Both camera positions are plain integers starting at 0, with no name
// converter.
#define ZUF_EXTRA_SETTING_PROPERTIES(P)                               \
    P(bool, enableRotation, EnableRotation, true)                     \
    P(bool, resetWhenStartRecord, ResetWhenStartRecord, true)         \
    P(bool, useMetal, UseMetal, false)                                \
    P(std::int64_t, supportCameraPosition, SupportCameraPosition, 0)  \
    P(bool, sync3dRenderEnable, Sync3dRenderEnable, false)            \
    P(std::int64_t, defaultCameraPosition, DefaultCameraPosition, 0)  \
    P(bool, needVoiceDecibel, NeedVoiceDecibel, false)                \
    P(bool, needAutoBeauty, NeedAutoBeauty, false)                    \
    P(bool, enableDowngradeAsset, EnableDowngradeAsset, true)

class ZUFExtraSetting : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_EXTRA_SETTING_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_EXTRA_SETTING_H_
