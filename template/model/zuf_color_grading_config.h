/*
 * Declares the record that gathers a whole colour grading setup. Simple adjustments are stored
 * directly as numbers and switches, while the larger groups are nested records held by shared
 * pointer. One macro lists them all, and both the class declaration and the source file expand it,
 * so a property is added or changed in that list alone.
 */
#ifndef TEMPLATE_MODEL_ZUF_COLOR_GRADING_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_COLOR_GRADING_CONFIG_H_

// Colour grading: two switches, white balance, channel mixer, shadows-midtones-
// highlights, slope-offset-power ("cdl"), contrast, vibrance, saturation, curves
// and a tone-mapping choice. A record: its setters only store.

#include <cstdint>
#include <memory>

#include "template/model/zuf_channel_mixer_config.h"
#include "template/model/zuf_curves_config.h"
#include "template/model/zuf_serializable.h"
#include "template/model/zuf_shadows_midtones_highlights_config.h"
#include "template/model/zuf_slope_offset_power_confing.h"
#include "template/model/zuf_white_balance_config.h"

// The nested records default to newly made objects, not null. The two switches are separate fields
// with opposite defaults: colorGradingEnabled starts true and enable starts false, so code must
// not treat one as a copy of the other. The spelling ZUFSlopeOffsetPowerConfing is the real class
// name and has to match its header.
#define ZUF_COLOR_GRADING_CONFIG_PROPERTIES(P)                                                                       \
    P(bool, colorGradingEnabled, ColorGradingEnabled, true)                                                          \
    P(bool, enable, Enable, false)                                                                                   \
    P(std::shared_ptr<ZUFWhiteBalanceConfig>, whiteBalance, WhiteBalance, std::make_shared<ZUFWhiteBalanceConfig>()) \
    P(std::shared_ptr<ZUFChannelMixerConfig>, channelMixer, ChannelMixer, std::make_shared<ZUFChannelMixerConfig>()) \
    P(std::shared_ptr<ZUFShadowsMidtonesHighlightsConfig>, shadowMidHighlights, ShadowMidHighlights,                 \
      std::make_shared<ZUFShadowsMidtonesHighlightsConfig>())                                                        \
    P(std::shared_ptr<ZUFSlopeOffsetPowerConfing>, cdl, Cdl, std::make_shared<ZUFSlopeOffsetPowerConfing>())         \
    P(float, contrast, Contrast, 1.0f)                                                                               \
    P(float, vibrance, Vibrance, 1.0f)                                                                               \
    P(float, saturation, Saturation, 1.0f)                                                                           \
    P(std::shared_ptr<ZUFCurvesConfig>, curves, Curves, std::make_shared<ZUFCurvesConfig>())                         \
    P(std::int64_t, toneMapping, ToneMapping, 1)

class ZUFColorGradingConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_COLOR_GRADING_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_COLOR_GRADING_CONFIG_H_
