#ifndef TEMPLATE_MODEL_ZUF_REPLACE_ITEM_H_
#define TEMPLATE_MODEL_ZUF_REPLACE_ITEM_H_

// One replacement in a VEX asset: layer index (-1 for none) or name, source,
// replacement type, source index (-1 for none), text length limit, scale mode,
// interactivity and its own text style.

#include <cstdint>
#include <memory>
#include <string>

#include "template/model/zuf_serializable.h"
#include "template/model/zuf_text_replace_item.h"

#define ZUF_REPLACE_ITEM_PROPERTIES(P)                                                                               \
    P(std::int64_t, index, Index, -1)                                                                                \
    P(std::string, src, Src, "")                                                                                     \
    P(std::int64_t, replaceType, ReplaceType, 0)                                                                     \
    P(std::int64_t, sourceIndex, SourceIndex, -1)                                                                    \
    P(std::int64_t, textMaxLength, TextMaxLength, 0)                                                                 \
    P(std::int64_t, scaleMode, ScaleMode, 2)                                                                         \
    P(bool, interactive, Interactive, false)                                                                         \
    P(std::shared_ptr<ZUFTextReplaceItem>, textReplaceItem, TextReplaceItem, std::make_shared<ZUFTextReplaceItem>()) \
    P(std::string, layerName, LayerName, "")

class ZUFReplaceItem : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_REPLACE_ITEM_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_REPLACE_ITEM_H_
