#ifndef TEMPLATE_MODEL_ZUF_NIMBO_AGENT_CONFIGS_H_
#define TEMPLATE_MODEL_ZUF_NIMBO_AGENT_CONFIGS_H_

// Marker: the template carries agent configurations.

#include "template/model/zuf_component.h"

class ZUFNimboAgentConfigs : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(JSONMODEL_NO_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_NIMBO_AGENT_CONFIGS_H_
