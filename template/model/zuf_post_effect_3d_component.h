#ifndef TEMPLATE_MODEL_ZUF_POST_EFFECT_3D_COMPONENT_H_
#define TEMPLATE_MODEL_ZUF_POST_EFFECT_3D_COMPONENT_H_

// 3D post-effect stack: switch, bloom, colour grading, vignette, dithering,
// multisample and fast approximate anti-aliasing switches, ambient occlusion.
// Each new component owns a whole new tree of records; changing a field inside
// one reports nothing.

#include <memory>

#include "template/model/zuf_bloom_config.h"
#include "template/model/zuf_color_grading_config.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_ssao_config.h"
#include "template/model/zuf_vignette_config.h"

#define ZUF_POST_EFFECT_3D_COMPONENT_PROPERTIES(P)                                                                   \
    P(bool, enable, Enable, true)                                                                                    \
    P(std::shared_ptr<ZUFBloomConfig>, bloom, Bloom, std::make_shared<ZUFBloomConfig>())                             \
    P(std::shared_ptr<ZUFColorGradingConfig>, colorGrading, ColorGrading, std::make_shared<ZUFColorGradingConfig>()) \
    P(std::shared_ptr<ZUFVignetteConfig>, vignette, Vignette, std::make_shared<ZUFVignetteConfig>())                 \
    P(bool, enableDithering, EnableDithering, false)                                                                 \
    P(bool, enableMSAA, EnableMSAA, false)                                                                           \
    P(bool, enableFXAA, EnableFXAA, true)                                                                            \
    P(std::shared_ptr<ZUFSSAOConfig>, ssao, Ssao, std::make_shared<ZUFSSAOConfig>())

class ZUFPostEffect3DComponent : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_POST_EFFECT_3D_COMPONENT_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_POST_EFFECT_3D_COMPONENT_H_
