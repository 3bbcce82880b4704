/*
 * Pairs one integer target with a JSON array of node indices, mapped as numbers.
 */
#ifndef TEMPLATE_MODEL_ZUF_SOFT_ANCHOR_DATA_H_
#define TEMPLATE_MODEL_ZUF_SOFT_ANCHOR_DATA_H_

// Soft-body nodes anchored to a target; target -1 is none.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "template/model/zuf_serializable.h"

// The trailing underscores belong to the stored names. Only a newly made object starts at -1:
// decoding an archive without anchor_target_ leaves it at 0.
#define ZUF_SOFT_ANCHOR_DATA_PROPERTIES(P) \
    P(std::int64_t, anchor_target_, Anchor_target_, -1)                                                                                          \
    P(nlohmann::json, anchor_node_indices_, Anchor_node_indices_, nlohmann::json::array(), jsonmodel::numberArray())

class ZUFSoftAnchorData : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SOFT_ANCHOR_DATA_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SOFT_ANCHOR_DATA_H_
