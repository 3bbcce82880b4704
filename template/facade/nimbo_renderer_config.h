/*
 * Gathers the renderer's paths and switches as plain values. Construction fills in the cache root
 * and leaves the bundle path empty, the switches off and the run mode 0. Setters only store, so no
 * directory is created and no path is checked here.
 */
#ifndef TEMPLATE_FACADE_NIMBO_RENDERER_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_RENDERER_CONFIG_H_

// Renderer settings. The cache root starts at the user's caches directory.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"

class NimboRendererConfig : public NSObject {
public:
    // nimboCacheRootPath() is getDefaultFileCacheRootPath().
    NimboRendererConfig();

    // The user's caches directory (absolute, no trailing '/'); empty when no
    // home directory can be found.
    static std::string getDefaultFileCacheRootPath();

    const std::string& bundlePath() const { return bundlePath_; }
    void setBundlePath(std::string bundlePath) { bundlePath_ = std::move(bundlePath); }
    const std::string& nimboCacheRootPath() const { return nimboCacheRootPath_; }
    // Replaces the default outright. An empty string is stored as empty and does not bring the
    // default back; pass getDefaultFileCacheRootPath() to restore it.
    void setNimboCacheRootPath(std::string nimboCacheRootPath) { nimboCacheRootPath_ = std::move(nimboCacheRootPath); }
    bool enablePerfReport() const { return enablePerfReport_; }
    void setEnablePerfReport(bool enablePerfReport) { enablePerfReport_ = enablePerfReport; }
    bool enablePerfVramTrace() const { return enablePerfVramTrace_; }
    // Independent of enablePerfReport: turning this on does not turn the report on.
    void setEnablePerfVramTrace(bool enablePerfVramTrace) { enablePerfVramTrace_ = enablePerfVramTrace; }
    bool englishPerfKey() const { return englishPerfKey_; }
    void setEnglishPerfKey(bool englishPerfKey) { englishPerfKey_ = englishPerfKey; }
    int32_t perfRunMode() const { return perfRunMode_; }
    // Any int32 is accepted, so a reader must cope with modes it does not know.
    void setPerfRunMode(int32_t perfRunMode) { perfRunMode_ = perfRunMode; }
    bool enableAsyncDecoder() const { return enableAsyncDecoder_; }
    void setEnableAsyncDecoder(bool enableAsyncDecoder) { enableAsyncDecoder_ = enableAsyncDecoder; }

private:
    std::string bundlePath_;
    // Has no initialiser here because the constructor supplies it; a new constructor must do the
    // same or the root starts empty.
    std::string nimboCacheRootPath_;
    bool enablePerfReport_ = false;
    bool enablePerfVramTrace_ = false;
    bool englishPerfKey_ = false;
    int32_t perfRunMode_ = 0;
    bool enableAsyncDecoder_ = false;
};

#endif  // TEMPLATE_FACADE_NIMBO_RENDERER_CONFIG_H_
