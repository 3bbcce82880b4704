#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_REDUCED_PRECISION_REFORMAT_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_REDUCED_PRECISION_REFORMAT_H_

#include <memory>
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

// True for a Gather whose data is a float array in its resource: it runs in
// float whatever the device offers.
bool IsSpecialCase_fp32(const NetResource& resource, const LayerInfo& layer);

// For devices that run some layer types in a reduced float type: half at
// precision -1 and 0 (where the processor has half arithmetic), bfloat16 on
// the packed device at precision 2, each for the layer types whose device
// record implements it (fp16_implemented, bfp16_implemented). Inserts a
// Reformat between the reduced type and float wherever a float-valued blob
// crosses from a layer that runs in it to one that does not, or back, so
// that every layer reads the type it has kernels for. Reformats are named
// after the converted layer or input with "_fp16_reformat" (half) or
// "_bfp16_reformat" (bfloat16), in NC4HW4 on the packed device.
class NetOptimizerInsertReducedPrecisionReformat : public NetOptimizer {
public:
    std::string Strategy() override;
    // Records the device and the reduced type the precision asks of it
    // (RequestedReducedType); true on device types 0x0 and 0x20 when that is
    // half or bfloat16 and the processor computes it.
    bool IsSupported(const NetworkConfig& config) override;
    // Converts only blobs whose inferred type (InferBlobDataTypes) holds
    // float values. Quantized networks are left alone.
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

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_REDUCED_PRECISION_REFORMAT_H_
