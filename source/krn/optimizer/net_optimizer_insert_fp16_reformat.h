#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_FP16_REFORMAT_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_FP16_REFORMAT_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/optimizer/net_optimizer.h"

namespace krni {

class AbstractDevice;
struct LayerInfo;

namespace optimizer {

class LayerEdits;

// Names of the layers whose outputs hold int32 values in the network being
// optimised; GenWhiteList_i32 fills it, each Optimize empties it first.
extern std::set<std::string> whitelist_i32;

// False for layers whose outputs never hold float values: ArgMax/ArgMin,
// whitelisted Gathers and Unsqueezes, Casts to a non-float type (or without
// their parameters).
bool IsLayerOutputFloat(const LayerInfo& layer);
// True for a Gather whose data is a float array in its resource: it runs in
// float whatever the device offers.
bool IsSpecialCase_fp32(const NetResource& resource, const LayerInfo& layer);
// When the layer reads an int32 blob, it joins the whitelist and its outputs
// join the int32 blobs.
void OutputSameAsInput(const LayerInfo& layer, std::set<std::string>& whitelist, std::set<std::string>& int32_blobs);
// Follows int32 values from int32 model inputs and int32 Gather data through
// Gathers and Unsqueezes. False for a Gather without its GatherLayerParam, or
// one with data in its resource but no GatherLayerResource.
bool GenWhiteList_i32(const NetStructure& structure, const NetResource& resource, std::set<std::string>& whitelist);

// For devices that run some layer types in a reduced float type: half at
// precision -1 and 0 (where the processor has half arithmetic), bfloat16 on
// the packed device at precision 2, each for the layer types whose device
// record implements it (fp16_implemented, bfp16_implemented). Inserts a
// Reformat between the reduced type and float wherever a float-valued blob
// crosses from a layer that runs in it to one that does not, or back, so
// that every layer reads the type it has kernels for. Reformats are named
// after the converted layer or input with "_fp16_reformat" (half) or
// "_bfp16_reformat" (bfloat16), in NC4HW4 on the packed device.
class NetOptimizerInsertFp16Reformat : public NetOptimizer {
public:
    std::string Strategy() override;
    // Records the device and the reduced type the precision asks of it
    // (RequestedReducedType); true on device types 0x0 and 0x20 when that is
    // half or bfloat16 and the processor computes it.
    bool IsSupported(const NetworkConfig& config) override;
    // 0x10005 "Can not generate whitelist_i32" when the int32 analysis fails;
    // the structure is unchanged then. Quantized networks are left alone.
    Status Optimize(NetStructure* structure, NetResource* resource) override;

private:
    std::shared_ptr<LayerInfo> CreateReformat(const std::string& name, bool src_is_reduced);
    // Wires the Reformat layer for the listed blobs and redirects the readers
    // in layers(index, count) that run in the other precision.
    void AdjustLayer(const std::vector<std::shared_ptr<LayerInfo>>& layers, LayerEdits& edits,
                     const NetResource& resource, bool src_is_reduced, LayerInfo& reformat,
                     const std::vector<std::string>& blob_names, int index, int count);
    bool IsReducedCapable(LayerType type);
    // Reduced-capable and not a float special case.
    bool RunsReduced(const NetResource& resource, const LayerInfo& layer);
    // The name suffix of the reduced type's reformats.
    const char* Suffix() const;

    AbstractDevice* device_ = nullptr;
    DeviceType device_type_ = DEVICE_NAIVE;
    // Half unless IsSupported recorded another precision.
    DataType reduced_type_ = DATA_TYPE_HALF;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_FP16_REFORMAT_H_
