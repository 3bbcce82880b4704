#ifndef TEMPLATE_FACADE_NIMBO_FACADE_TYPES_H_
#define TEMPLATE_FACADE_NIMBO_FACADE_TYPES_H_

// Shapes in which the engine facade passes untyped collections and callbacks.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/ns_object.h"

// An array (or a set: order carries no meaning) of objects of any class;
// std::nullopt is nil, which a reader tells apart from an empty array.
using NimboArray = std::optional<std::vector<std::shared_ptr<NSObject>>>;

// A callback the host hands to the engine; it receives one object (or null).
using NimboBlock = std::function<void(std::shared_ptr<NSObject>)>;

#endif  // TEMPLATE_FACADE_NIMBO_FACADE_TYPES_H_
