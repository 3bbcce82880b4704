#include "template/facade/nimbo_debug_utils.h"

void NimboDebugUtils::SetImageDebugInfo(bool /*enable*/, const std::shared_ptr<NSObject>& /*resultDir*/,
                                        bool /*fileNameIncludeTimestamp*/, bool /*debugAllImage*/, bool /*debugParam*/,
                                        bool /*debugTree*/) {}
