/*
 * Defines the event trigger component from the rows in its header.
 */
#include "template/model/zuf_event_trigger.h"

ZUF_COMPONENT_DEFINE(ZUFEventTrigger, ZUFComponent, ZUF_EVENT_TRIGGER_PROPERTIES)
