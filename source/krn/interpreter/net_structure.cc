/*
 * Collects the names a graph uses and makes new ones that do not clash; a set from NamesInUse can
 * seed FreshName, which keeps it current.
 */
#include "krn/interpreter/net_structure.h"

namespace krni {

std::set<std::string> NamesInUse(const NetStructure& structure) {
    std::set<std::string> names = structure.blobs;
    for (const auto& input : structure.input_shapes) {
        names.insert(input.first);
    }
    for (const auto& layer : structure.layers) {
        // Layer and blob names share one set, so a fresh name clashes with neither kind.
        names.insert(layer->name);
    }
    return names;
}

std::string FreshName(const std::string& base, std::set<std::string>* taken) {
    std::string name = base;
    // With "conv" and "conv_1" taken, base "conv" gives "conv_2".
    for (int n = 1; taken->count(name) > 0; ++n) {
        name = base + "_" + std::to_string(n);
    }
    // Recorded before returning, so the next call with the same base gets another name.
    taken->insert(name);
    return name;
}

}  // namespace krni
