/*
 * Reads the operating system version from the running kernel through one shared, stateless object.
 */
#include "platform/uikit/ui_device.h"

#include <sys/utsname.h>

#include <cstring>

const UIDevice& UIDevice::currentDevice() {
    static const UIDevice device;
    return device;
}

std::string UIDevice::systemVersion() const {
    struct utsname names;
    if (uname(&names) != 0) {
        return std::string();
    }
    // strnlen stops at the array's end even if no terminator is found.
    return std::string(names.release, strnlen(names.release, sizeof(names.release)));
}
