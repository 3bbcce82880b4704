/*
 * Codes 1-D pooling layers into the PoolingLayerParam that 3-D pooling also uses, so single values
 * are stored as lists. The file holds one pad and lists its dim indices in the reverse of the
 * stored order; reading expands and reorders, and saving undoes both.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"

namespace krni {

// 1-D pooling. Tokens, all optional: pool_type; kernel; stride; pad; two
// kernel dim indices, outermost first; pad_type; ceil_mode. No weights.
class Pooling1DLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PoolingLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->pool_type = reader.ReadInt(0);
        p->kernels = {reader.ReadInt(0)};
        // Keeps the kernel as the file gave it. SaveProto writes this copy, so a later change to
        // kernels does not reach the saved line.
        p->kernels_declared = p->kernels;
        p->strides = {reader.ReadInt(0)};
        const int pad = reader.ReadInt(0);
        // One token serves both ends: a pad of 1 is stored as 1, 1, and saving writes entry 0
        // only.
        p->pads = {pad, pad};
        // Read in separate statements to fix the token order: the tokens 0 1 give index_1 = 0 and
        // index_0 = 1, stored as 1, 0.
        const int index_1 = reader.ReadInt(-1);
        const int index_0 = reader.ReadInt(-1);
        p->kernel_dim_indices = {index_0, index_1};
        p->pad_type = reader.ReadInt(0);
        p->ceil_mode = reader.ReadInt(0);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PoolingLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->pool_type);
        // The fallbacks match those of InterpretProto, so a list too short for the entry is
        // written as the value an absent token reads as.
        WriteProtoToken(output_stream, EntryOr(p->kernels_declared, 0, 0));
        WriteProtoToken(output_stream, EntryOr(p->strides, 0, 0));
        WriteProtoToken(output_stream, EntryOr(p->pads, 0, 0));
        // Entry 1 goes first, restoring the outermost-first order of the file.
        WriteProtoToken(output_stream, EntryOr(p->kernel_dim_indices, 1, -1));
        WriteProtoToken(output_stream, EntryOr(p->kernel_dim_indices, 0, -1));
        WriteProtoToken(output_stream, p->pad_type);
        WriteProtoToken(output_stream, p->ceil_mode);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(Pooling1DLayerInterpreter, LAYER_POOLING_1D);

}  // namespace krni
