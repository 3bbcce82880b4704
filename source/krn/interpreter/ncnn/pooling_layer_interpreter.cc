#include <map>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 kind, 1/11 kernel w/h, 2/12 stride w/h, 3/14/13/15 pads left,
// right, top, bottom, 4 global, 5 pad mode. No weights.
class PoolingLayerInterpreter : public AbstractLayerInterpreter {
public:
    // The table is built by the registrar that creates this coder.
    PoolingLayerInterpreter() : pad_types_{{0, -1}, {1, -1}, {2, 0}, {3, 0}} {}

    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override;

    Status InterpretResource(Deserializer&, std::shared_ptr<LayerInfo>, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }

private:
    // ncnn pad mode -> engine pad type; modes outside it give 0.
    const std::map<int, int> pad_types_;
};

Status PoolingLayerInterpreter::InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type,
                                               LayerParam** param) {
    type = ConvertNCNNLayerType(type_name);
    auto* p = new PoolingLayerParam();
    *param = p;

    const int kernel_w = GetInt(param_dict, 1, 0);
    const int kernel_h = GetInt(param_dict, 11, kernel_w);
    const int stride_w = GetInt(param_dict, 2, 1);
    const int stride_h = GetInt(param_dict, 12, stride_w);
    const int pad_left = GetInt(param_dict, 3, 0);
    const int pad_right = GetInt(param_dict, 14, pad_left);
    const int pad_top = GetInt(param_dict, 13, pad_left);
    const int pad_bottom = GetInt(param_dict, 15, pad_top);
    int pad_mode = GetInt(param_dict, 5, 0);

    p->pool_type = GetInt(param_dict, 0, 0);
    // A global pooling is expressed by zero kernel extents, not is_global.
    if (GetInt(param_dict, 4, 0) == 1) {
        p->kernels = {0, 0};
        p->pads = {0, 0, 0, 0};
        pad_mode = 1;
    } else {
        p->kernels = {kernel_w, kernel_h};
        p->pads = {pad_left, pad_right, pad_top, pad_bottom};
    }
    p->kernels_declared = p->kernels;
    p->strides = {stride_w, stride_h};
    p->kernel_dim_indices = {-1, -1};
    auto pad_type = pad_types_.find(pad_mode);
    p->pad_type = pad_type == pad_types_.end() ? 0 : pad_type->second;
    p->ceil_mode = pad_mode == 0 ? 1 : -1;

    if (pad_mode == 3) {
        return Status(KRNERR_INVALID_NETCFG, "ncnn pool mod 3 SAME_LOWER is not supported now");
    }
    return Status();
}

REGISTER_NCNN_LAYER_INTERPRETER(PoolingLayerInterpreter, Pooling);

}  // namespace ncnn
}  // namespace krni
