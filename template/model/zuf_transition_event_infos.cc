/*
 * Defines the record whose instances ZUFTransitionEventTrigger keeps in its list.
 */
#include "template/model/zuf_transition_event_infos.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFTransitionEventInfos, ZUFSerializable, ZUF_TRANSITION_EVENT_INFOS_PROPERTIES)
