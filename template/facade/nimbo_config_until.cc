/*
 * Returns null as the shared instance and creates no object.
 */
#include "template/facade/nimbo_config_until.h"

std::shared_ptr<NSObject> NimboConfigUntil::sharedInstance() {
    return nullptr;
}
