#ifndef PLATFORM_FOUNDATION_NS_BUNDLE_H_
#define PLATFORM_FOUNDATION_NS_BUNDLE_H_

// Stand-in for the application bundle's localised strings. There are no
// string tables here, so every lookup misses and answers as a miss does.

#include <string>
#include <string_view>

namespace foundation {

class NSBundle {
public:
    // The bundle of the running program.
    static const NSBundle& mainBundle();

    // The translation of `key` in `table` (empty: the default table). On a
    // miss: `value` when it is not empty, else the key itself.
    std::string localizedString(std::string_view key, std::string_view value, std::string_view table) const;

private:
    NSBundle() = default;
};

}  // namespace foundation

#endif  // PLATFORM_FOUNDATION_NS_BUNDLE_H_
