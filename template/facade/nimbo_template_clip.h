/*
 * Stores a nested template as a clip, with its clip list and its asset filled in separately;
 * nothing here keeps the two in step.
 */
#ifndef TEMPLATE_FACADE_NIMBO_TEMPLATE_CLIP_H_
#define TEMPLATE_FACADE_NIMBO_TEMPLATE_CLIP_H_

// A clip that is itself a template (type 2): its own clips and asset.

#include <memory>
#include <utility>

#include "template/facade/nimbo_clip_asset.h"
#include "template/facade/nimbo_facade_types.h"

// A forward declaration is enough to hold and move a shared_ptr; code that looks inside the asset
// needs the full type.
class NimboAsset;

class NimboTemplateClip : public NimboClipAsset {
public:
    // Runs after the base is built, so 2 replaces whatever type the base started with.
    NimboTemplateClip() { setType(2); }

    const NimboArray& clipAssets() const { return clipAssets_; }
    void setClipAssets(NimboArray clipAssets) { clipAssets_ = std::move(clipAssets); }
    const std::shared_ptr<NimboAsset>& nimboAsset() const { return nimboAsset_; }
    void setNimboAsset(std::shared_ptr<NimboAsset> nimboAsset) { nimboAsset_ = std::move(nimboAsset); }

private:
    NimboArray clipAssets_;
    std::shared_ptr<NimboAsset> nimboAsset_;
};

#endif  // TEMPLATE_FACADE_NIMBO_TEMPLATE_CLIP_H_
