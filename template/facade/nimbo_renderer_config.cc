/*
 * Looks up the caches directory at each construction, so each config holds its own copy.
 */
#include "template/facade/nimbo_renderer_config.h"

#include "platform/foundation/ns_search_path.h"

NimboRendererConfig::NimboRendererConfig() : nimboCacheRootPath_(getDefaultFileCacheRootPath()) {}

std::string NimboRendererConfig::getDefaultFileCacheRootPath() {
    return foundation::UserCachesDirectory();
}
