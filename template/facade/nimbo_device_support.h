#ifndef TEMPLATE_FACADE_NIMBO_DEVICE_SUPPORT_H_
#define TEMPLATE_FACADE_NIMBO_DEVICE_SUPPORT_H_

// Names of device-dependent features.
// Exported, immutable UTF-8 strings that hosts pass as the library's own keys.

extern const char* const NimboDeviceSupport_THREE_D_BOLU;
extern const char* const NimboDeviceSupport_AVATAR_2_D;

#endif  // TEMPLATE_FACADE_NIMBO_DEVICE_SUPPORT_H_
