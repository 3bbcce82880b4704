/*
 * Collects one total and ten per-stage timings as plain floats, filled in from outside. Nothing is
 * measured or added up here, and the object records neither a unit nor which frame it belongs to,
 * so the code that fills it and the code that reads it must agree on both.
 */
#ifndef TEMPLATE_FACADE_NIMBO_PERFORMANCE_DATA_H_
#define TEMPLATE_FACADE_NIMBO_PERFORMANCE_DATA_H_

// Timings of one rendered frame, per stage of the renderer.

#include "platform/foundation/ns_object.h"

class NimboPerformanceData : public NSObject {
public:
    // Stored on its own and not summed from the stages: setting aiSystemTime to 4 and
    // scriptSystemTime to 3 leaves this at 0 until setFrameTime is called.
    float frameTime() const { return frameTime_; }
    void setFrameTime(float frameTime) { frameTime_ = frameTime; }
    float aiSystemTime() const { return aiSystemTime_; }
    void setAiSystemTime(float aiSystemTime) { aiSystemTime_ = aiSystemTime; }
    float scriptSystemTime() const { return scriptSystemTime_; }
    void setScriptSystemTime(float scriptSystemTime) { scriptSystemTime_ = scriptSystemTime; }
    float stickerRendererTime() const { return stickerRendererTime_; }
    void setStickerRendererTime(float stickerRendererTime) { stickerRendererTime_ = stickerRendererTime; }
    float rwVexRendererTime() const { return rwVexRendererTime_; }
    void setRwVexRendererTime(float rwVexRendererTime) { rwVexRendererTime_ = rwVexRendererTime; }
    float rwBasicBeautySystemTime() const { return rwBasicBeautySystemTime_; }
    void setRwBasicBeautySystemTime(float rwBasicBeautySystemTime) {
        rwBasicBeautySystemTime_ = rwBasicBeautySystemTime;
    }
    float rwLiquifyRenderChainTime() const { return rwLiquifyRenderChainTime_; }
    void setRwLiquifyRenderChainTime(float rwLiquifyRenderChainTime) {
        rwLiquifyRenderChainTime_ = rwLiquifyRenderChainTime;
    }
    float rwLutRendererTime() const { return rwLutRendererTime_; }
    void setRwLutRendererTime(float rwLutRendererTime) { rwLutRendererTime_ = rwLutRendererTime; }
    float rwPostEffectRendererTime() const { return rwPostEffectRendererTime_; }
    void setRwPostEffectRendererTime(float rwPostEffectRendererTime) {
        rwPostEffectRendererTime_ = rwPostEffectRendererTime;
    }
    float rwScene3dRendererTime() const { return rwScene3dRendererTime_; }
    void setRwScene3dRendererTime(float rwScene3dRendererTime) { rwScene3dRendererTime_ = rwScene3dRendererTime; }
    float ganRendererTime() const { return ganRendererTime_; }
    // Replaces the previous value and does not add to it; a stage that runs more than once in a
    // frame has to be summed before the call.
    void setGanRendererTime(float ganRendererTime) { ganRendererTime_ = ganRendererTime; }

private:
    // Zero means either that a stage took no time or that its setter was not called; the two
    // cannot be told apart. An object reused for another frame keeps the old timing of each stage
    // that is not set again.
    float frameTime_ = 0.0f;
    float aiSystemTime_ = 0.0f;
    float scriptSystemTime_ = 0.0f;
    float stickerRendererTime_ = 0.0f;
    float rwVexRendererTime_ = 0.0f;
    float rwBasicBeautySystemTime_ = 0.0f;
    float rwLiquifyRenderChainTime_ = 0.0f;
    float rwLutRendererTime_ = 0.0f;
    float rwPostEffectRendererTime_ = 0.0f;
    float rwScene3dRendererTime_ = 0.0f;
    float ganRendererTime_ = 0.0f;
};

#endif  // TEMPLATE_FACADE_NIMBO_PERFORMANCE_DATA_H_
