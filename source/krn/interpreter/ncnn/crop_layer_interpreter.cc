#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0/1/2 w, h, c offsets, 3/4/5 output w, h, c, 6/7/8 w, h, c
// offsets from the far end, 9/10 starts and ends (int arrays, outermost
// first). Becomes a strided slice, whose lists are innermost first and hold
// four entries. No weights.
class CropLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override;

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

Status CropLayerInterpreter::InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type,
                                            LayerParam** param) {
    type = ConvertNCNNLayerType(type_name);
    auto* p = new StrideSliceLayerParam();
    *param = p;
    p->strides = {1, 1, 1, 1};
    // A crop to a given output size would need the input's extent to turn into
    // an end; ignoring it would keep the whole far side.
    if (GetInt(param_dict, 3, 0) != 0 || GetInt(param_dict, 4, 0) != 0 || GetInt(param_dict, 5, 0) != 0) {
        return Status(KRNERR_INVALID_NETCFG, "ncnn crop with output size is not supported now");
    }

    std::vector<int> starts = GetIntList(param_dict, 9);
    std::vector<int> ends = GetIntList(param_dict, 10);
    if (!starts.empty() || !ends.empty()) {
        std::reverse(starts.begin(), starts.end());
        std::reverse(ends.begin(), ends.end());
        p->begins = starts;
        p->ends = ends;
    } else {
        const int w = GetInt(param_dict, 0, 0);
        const int h = GetInt(param_dict, 1, 0);
        const int c = GetInt(param_dict, 2, 0);
        const int far_w = -GetInt(param_dict, 6, 0);
        const int far_h = -GetInt(param_dict, 7, 0);
        const int far_c = -GetInt(param_dict, 8, 0);
        const int given = HasField(param_dict, 0) + HasField(param_dict, 1) + HasField(param_dict, 2);
        // Blobs of fewer dims map as Reshape maps them: outermost ncnn dim on
        // the channel axis, so one dim (w) lies on channels and two (h rows of
        // w) put h on channels and w on height.
        if (given == 3) {
            p->begins = {w, h, c, 0};
            p->ends = {far_w, far_h, far_c, 0};
        } else if (given == 2) {
            p->begins = {0, w, h, 0};
            p->ends = {0, far_w, far_h, 0};
        } else if (given == 1) {
            p->begins = {0, 0, w, 0};
            p->ends = {0, 0, far_w, 0};
        } else {
            return Status(KRNERR_INVALID_NETCFG, "ncnn crop layer invalid dims.");
        }
    }
    if (p->begins.size() != 4 || p->ends.size() != 4) {
        return Status(KRNERR_INVALID_NETCFG, "ncnn crop layer not fully supported now");
    }
    return Status();
}

REGISTER_NCNN_LAYER_INTERPRETER(CropLayerInterpreter, Crop);

}  // namespace ncnn
}  // namespace krni
