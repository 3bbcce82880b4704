#ifndef TEMPLATE_MODEL_ZUF_SKY_BOX_CONFIG_H_
#define TEMPLATE_MODEL_ZUF_SKY_BOX_CONFIG_H_

// Sky box of a light: switch and path. A record: its setters only store.

#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_SKY_BOX_CONFIG_PROPERTIES(P)       \
    P(bool, enableSkyBox, EnableSkyBox, false) \
    P(std::string, skyBoxPath, SkyBoxPath, "")

class ZUFSkyBoxConfig : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SKY_BOX_CONFIG_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SKY_BOX_CONFIG_H_
