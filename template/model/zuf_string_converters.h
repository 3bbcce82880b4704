#ifndef TEMPLATE_MODEL_ZUF_STRING_CONVERTERS_H_
#define TEMPLATE_MODEL_ZUF_STRING_CONVERTERS_H_

// The enum-name converters: one class per enumeration, never instantiated,
// each over its own value-to-name map (built on first use, read only after).
// A converted property is declared with jsonmodel::convertWith<Converter>():
// written and read as the name, reported by its setter as the name.

#include <cstdint>
#include <string>

#include "template/model/zuf_serialization_helper.h"

#define ZUF_STRING_CONVERTER_CLASS(Name)                                          \
    class Name {                                                                  \
    public:                                                                       \
        Name() = delete;                                                          \
        /* Builds the map; runs once, before the first conversion. */            \
        static void initialize();                                                 \
        /* The name of the value taken as int32, or its decimal text. */          \
        static std::string toString(std::int64_t value);                          \
        /* The value named, else the whole decimal read; 0 when neither. */      \
        static std::int64_t fromString(const std::string& name);                  \
        static const ZUFConversionMap& convertionMap();                           \
    };

ZUF_STRING_CONVERTER_CLASS(ZUFBlendModeTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFBrushRenderTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFBrushTriggerTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFCamera3DFovTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFCamera3DProjectionTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFCamera3DTargetBufferFlagsStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFFaceMorphingMethodTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFHairEffectTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFLipsDetailTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFLipsTextureTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFLipsTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFMaterialSupportRenderToTargetTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFParticleTriggerTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFSmoothSharpenTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFSticker3DMaterialTypeStringConverter)
ZUF_STRING_CONVERTER_CLASS(ZUFTrackingModeStringConverter)

#undef ZUF_STRING_CONVERTER_CLASS

#endif  // TEMPLATE_MODEL_ZUF_STRING_CONVERTERS_H_
