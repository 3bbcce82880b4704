#ifndef KRN_CORE_CONSTANT_READER_BLOBS_H_
#define KRN_CORE_CONSTANT_READER_BLOBS_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "krn/core/blob.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {

class BlobManager;

// The blobs through which a network's layers read the model's constants. A
// device loads a constant input by pointing the reader's blob at a copy of
// its own, in the layout, data type and dims that reader computes with (an
// element-wise operand at its output's rank, packed or plain, bfloat16 or
// float). Readers of one blob would all read the copy of whichever loaded it
// last. So the first layer that reads a constant reads the network's blob,
// and every later one a blob of its own, made from the network's before any
// layer is.
class ConstantReaderBlobs {
public:
    // Forgets the blobs made before, then, for the layers `runs` accepts in
    // graph order, makes a blob for each constant a layer reads that an
    // earlier one reads too: the network's descriptor and flag, no memory.
    // A name the manager has no blob of is left to the layer's creation.
    void Make(const NetStructure& structure, const ConstantResource& constants, BlobManager* blobs,
              const std::function<bool(const LayerInfo&)>& runs);
    // The blob `layer` reads `name` through: its own, else `shared`.
    Blob* Of(const std::string& layer, const std::string& name, Blob* shared) const;
    void Clear();

private:
    // By layer name and blob name.
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Blob>> own_;
};

}  // namespace krni

#endif  // KRN_CORE_CONSTANT_READER_BLOBS_H_
