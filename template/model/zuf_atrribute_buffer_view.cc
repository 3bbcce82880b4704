/*
 * Defines the buffer-view record from its header's list, over ZUFSerializable.
 */
#include "template/model/zuf_atrribute_buffer_view.h"

#include "template/model/zuf_macros.h"

ZUF_RECORD_DEFINE(ZUFAtrributeBufferView, ZUFSerializable, ZUF_ATRRIBUTE_BUFFER_VIEW_PROPERTIES)
