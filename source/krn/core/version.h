#ifndef KRN_CORE_VERSION_H_
#define KRN_CORE_VERSION_H_

namespace krni {

// Library version, "major.minor.patch".
const char* GetVersion();

}  // namespace krni

#endif
