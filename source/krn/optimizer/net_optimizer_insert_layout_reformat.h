#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_LAYOUT_REFORMAT_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_LAYOUT_REFORMAT_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/optimizer/net_optimizer.h"

namespace krni {

class AbstractDevice;
struct ImplementedLayout;
struct LayerInfo;

namespace optimizer {

class LayerEdits;

// For devices with packed layouts: chooses one data format per layer among
// those the device implements for its type, and inserts a Reformat layer
// wherever a blob is produced in one format and read in another. The
// Reformat for a blob B into format f writes B + "_<f>_layout_reformat".
class NetOptimizerInsertLayoutReformat : public NetOptimizer {
public:
    std::string Strategy() override;
    // Records the configuration's device type and data format, its device and the fallback device (the
    // first of 0x20 and 0x10 that exists); true for 0x20, 0x1000 and 0x1010.
    bool IsSupported(const NetworkConfig& config) override;
    // Quantized networks are left alone. 0x3000 "layer norm1 (LRN) has no
    // implementation on device 0x20" for a layer whose type has no formats
    // (the type as read, else the type's own-format text),
    // "... layout of cur layer not choosen" for a layer no blob reached and
    // "... layout of next layer not choosen" for an unchosen reader; the
    // structure is unchanged on failure.
    Status Optimize(NetStructure* structure, NetResource* resource) override;

    // The device's formats for the type; else, when the fallback device has
    // some, format 8 on 0x1000 or NC4HW4 on 0x1010 (nothing elsewhere); else
    // an empty list (logged).
    std::shared_ptr<ImplementedLayout> GetLayoutsByLayerType(LayerType type);

private:
    // Whether `layer` needs a blob in `format` converted, and into which
    // format; the layer's choice is recorded either way.
    bool ApplyConsumerRule(DataFormat format, const std::vector<DataFormat>& layouts, const LayerInfo& layer,
                           DataFormat* target);
    // Wires the Reformat layer for the listed blobs and redirects the readers
    // in layers(index, count) that chose `target_format`.
    Status AdjustLayer(const std::vector<std::shared_ptr<LayerInfo>>& layers, LayerEdits& edits,
                       const NetResource& resource, DataFormat producer_format, DataFormat target_format,
                       LayerInfo& reformat, const std::vector<std::string>& blob_names, int index, int count);
    // Step over one blob producer: the Reformat layers it needs, in
    // ascending target order.
    Status InsertForProducer(const std::vector<std::shared_ptr<LayerInfo>>& layers, LayerEdits& edits,
                             const NetResource& resource, int index,
                             std::vector<std::shared_ptr<LayerInfo>>& new_layers);
    Status InsertForModelInput(const std::vector<std::shared_ptr<LayerInfo>>& layers, LayerEdits& edits,
                               const NetResource& resource, const std::string& input, DataFormat input_format,
                               std::vector<std::shared_ptr<LayerInfo>>& new_layers);
    DataFormat ModelInputFormat() const;

    AbstractDevice* device_ = nullptr;
    AbstractDevice* adaptor_device_ = nullptr;
    // What the pass reads of the configuration, copied: the caller's record
    // need not outlive IsSupported.
    DeviceType device_type_ = DEVICE_NAIVE;
    DataFormat config_format_ = DATA_FORMAT_AUTO;
    std::map<std::string, DataFormat> chosen_layouts_;
};

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_INSERT_LAYOUT_REFORMAT_H_
