/*
 * Describes one slice of a buffer as an attribute name, a data type name, an offset and a length.
 */
#ifndef TEMPLATE_MODEL_ZUF_ATRRIBUTE_BUFFER_VIEW_H_
#define TEMPLATE_MODEL_ZUF_ATRRIBUTE_BUFFER_VIEW_H_

// Where one vertex attribute lies in a mesh buffer.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

// Offset and length both start at 0, so a new view covers nothing.
#define ZUF_ATRRIBUTE_BUFFER_VIEW_PROPERTIES(P) \
    P(std::string, attributeName, AttributeName, "")          \
    P(std::string, attributeDataType, AttributeDataType, "")  \
    P(std::int64_t, bufferOffset, BufferOffset, 0)            \
    P(std::int64_t, bufferLength, BufferLength, 0)

class ZUFAtrributeBufferView : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_ATRRIBUTE_BUFFER_VIEW_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_ATRRIBUTE_BUFFER_VIEW_H_
