/*
 * Answers string lookups from the arguments alone, through one shared instance that is built on
 * first use.
 */
#include "platform/foundation/ns_bundle.h"

namespace foundation {

const NSBundle& NSBundle::mainBundle() {
    static const NSBundle bundle;
    return bundle;
}

std::string NSBundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
    (void)table;  // no tables to look in
    return std::string(value.empty() ? key : value);
}

}  // namespace foundation
