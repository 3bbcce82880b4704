/*
 * Walks the layers in graph order and gives the second and later readers of a constant a private
 * blob, while the first keeps the shared one. Of falls back to the shared blob when none is
 * stored, so Make has to run before layers ask for theirs.
 */
#include "krn/core/constant_reader_blobs.h"

#include <set>

#include "krn/core/blob_manager.h"

namespace krni {

void ConstantReaderBlobs::Make(const NetStructure& structure, const ConstantResource& constants, BlobManager* blobs,
                               const std::function<bool(const LayerInfo&)>& runs) {
    Clear();
    std::set<std::string> read;
    for (const auto& layer : structure.layers) {
        if (!layer || !runs(*layer)) {
            continue;
        }
        // A layer that names a constant twice reads it through one blob.
        std::set<std::string> first_here;
        for (const std::string& name : layer->inputs) {
            if (constants.count(name) == 0) {
                continue;
            }
            // Succeeds for the first reader in the whole network: with A(w, w) then B(w), A keeps
            // the shared blob for both inputs and B gets its own.
            if (read.insert(name).second) {
                first_here.insert(name);
                continue;
            }
            const auto key = std::make_pair(layer->name, name);
            Blob* shared = blobs->GetBlob(name);
            if (first_here.count(name) > 0 || own_.count(key) > 0 || !shared) {
                continue;
            }
            auto blob = std::make_unique<Blob>(shared->GetBlobDesc());
            blob->SetFlag(shared->GetFlag());
            own_[key] = std::move(blob);
        }
    }
}

Blob* ConstantReaderBlobs::Of(const std::string& layer, const std::string& name, Blob* shared) const {
    auto own = own_.find(std::make_pair(layer, name));
    return own == own_.end() ? shared : own->second.get();
}

void ConstantReaderBlobs::Clear() {
    // Destroys the blobs, so pointers Of returned to them dangle.
    own_.clear();
}

}  // namespace krni
