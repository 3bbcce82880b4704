/*
 * Reads an eight-entry pad list into named pads for the padding pass inherited from the base
 * class. The override of ReadPads turns the axis order of the list into fields, so the inherited
 * code need not know which order the layer used.
 */
#include "krn/device/metal/acc/metal_padv2_layer_acc.h"

#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"

namespace krni {

MetalPadV2LayerAcc::~MetalPadV2LayerAcc() = default;

bool MetalPadV2LayerAcc::ReadPads(const PadLayerParam& param, MetalPads* pads) const {
    // n, c, h, w begins, then their ends: another length pairs the wrong axes.
    const std::vector<int>& p = param.pads;
    if (p.size() != 8) {
        return false;
    }
    // The list {0, 0, 1, 2, 0, 0, 3, 4} gives h_begin 1, w_begin 2, h_end 3 and w_end 4.
    pads->n_begin = p[0];
    pads->c_begin = p[1];
    pads->h_begin = p[2];
    pads->w_begin = p[3];
    pads->n_end = p[4];
    pads->c_end = p[5];
    pads->h_end = p[6];
    pads->w_end = p[7];
    return true;
}

std::string MetalPadV2LayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return PadKernelName("padv2_", inputs);
}

bool MetalPadV2LayerAcc::UseNaiveConstantBlobs() {
    return true;
}

REGISTER_METAL_ACC(MetalPadV2LayerAcc, LAYER_PADV2);
REGISTER_METAL_LAYOUT(LAYER_PADV2, DATA_FORMAT_NC4HW4);

}  // namespace krni
