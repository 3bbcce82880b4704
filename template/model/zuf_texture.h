#ifndef TEMPLATE_MODEL_ZUF_TEXTURE_H_
#define TEMPLATE_MODEL_ZUF_TEXTURE_H_

// A texture taken from a source texture id.

#include <string>

#include "template/model/zuf_component.h"

#define ZUF_TEXTURE_PROPERTIES(P) P(std::string, sourceTextureId, SourceTextureId, "")

class ZUFTexture : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TEXTURE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_TEXTURE_H_
