/*
 * Defines ZUFNimboAgentConfigs with the empty property list its header declares.
 */
#include "template/model/zuf_nimbo_agent_configs.h"

ZUF_COMPONENT_DEFINE(ZUFNimboAgentConfigs, ZUFComponent, JSONMODEL_NO_PROPERTIES)
