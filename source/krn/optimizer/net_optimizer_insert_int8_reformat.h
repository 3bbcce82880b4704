#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_INT8_REFORMAT_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_INT8_REFORMAT_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/optimizer/net_optimizer.h"

namespace krni {

class AbstractDevice;
struct LayerInfo;

namespace optimizer {

class LayerEdits;

// In a network that mixes int8 and float layers, inserts a Reformat layer
// wherever a blob crosses from one kind to the other. Afterwards a converted
// blob's old name carries the int8 data and the name + "_int8_reformat" the
// float data.
class NetOptimizerInsertInt8Reformat : public NetOptimizer {
public:
    std::string Strategy() override;
    // Records the device of the type; true for 0x0, 0x10, 0x20 and 0x1070.
    bool IsSupported(const NetworkConfig& config) override;
    // Changes nothing in a network without quantized layers.
    Status Optimize(NetStructure* structure, NetResource* resource) override;

    // A Reformat layer from int8 to float (src_is_int8) or back; packed
    // formats (int8 2, float 4) on a device of type 0x20, automatic elsewhere.
    std::shared_ptr<LayerInfo> CreateReformat(const std::string& name, bool src_is_int8);

private:
    // Wires the Reformat layer for the producer's listed outputs and
    // redirects the readers in layers(index, count) that need the other kind.
    void AdjustLayer(const std::vector<std::shared_ptr<LayerInfo>>& layers, LayerEdits& edits,
                     const std::shared_ptr<LayerInfo>& producer, LayerInfo& reformat,
                     const std::vector<std::string>& names, int index, int count);

    AbstractDevice* device_ = nullptr;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_INT8_REFORMAT_H_
