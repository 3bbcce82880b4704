#ifndef PLATFORM_UIKIT_UI_DEVICE_H_
#define PLATFORM_UIKIT_UI_DEVICE_H_

// Stand-in for the platform's description of the device the process runs on.

#include <string>

class UIDevice {
public:
    // The one device object of the process.
    static const UIDevice& currentDevice();

    // Version text of the operating system: the kernel release from uname
    // ("6.1.0-13-amd64"), or "" when it cannot be read.
    std::string systemVersion() const;

private:
    UIDevice() = default;
};

#endif  // PLATFORM_UIKIT_UI_DEVICE_H_
