// The tiny-network layers that need no GoogleTest, so that benchmarks can
// build networks too.

#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "support/tiny_network.h"

namespace nimbo_test {

void AddGlobalAveragePool(TestGraphInterpreter& graph, const std::string& name, const std::string& input,
                          const std::string& output) {
    auto pool = std::make_shared<krni::PoolingLayerParam>();
    pool->pool_type = 1;
    // No kernel size is given because is_global makes the pooling cover the whole plane, so the
    // same layer fits inputs of any height and width.
    pool->kernels = pool->kernels_declared = {0, 0};
    pool->strides = {1, 1};
    pool->pads = {0, 0, 0, 0};
    pool->kernel_dim_indices = {-1, -1};
    pool->pad_type = -1;
    pool->ceil_mode = 0;
    pool->is_global = 1;
    graph.AddLayer(krni::LAYER_POOLING, name, {input}, {output}, pool, "Pooling");
}

// The channels argument must match the number of values per batch entry: an {1, 8, 7, 7} input
// first goes through AddGlobalAveragePool, giving {1, 8, 1, 1} and channels 8.
void AddBiasInnerProduct(TestGraphInterpreter& graph, const std::string& input, int channels, const std::string& output,
                         const std::vector<float>& values) {
    const int count = static_cast<int>(values.size());
    auto param = std::make_shared<krni::InnerProductLayerParam>();
    param->num_output = count;
    param->has_bias = 1;
    param->axis = 1;
    // Zero weights cancel the input, leaving only the bias. Three values over 4 channels need 12
    // weights (48 bytes, dims {3, 4}) and a bias of 12 bytes.
    std::vector<float> weights(static_cast<size_t>(count) * static_cast<size_t>(channels), 0.0f);
    std::vector<float> bias = values;
    auto resource = std::make_shared<krni::InnerProductLayerResource>();
    resource->weight_handle = krni::RawBuffer(static_cast<int>(weights.size() * sizeof(float)),
                                              reinterpret_cast<char*>(weights.data()), {count, channels});
    resource->weight_handle.SetDataType(krni::DATA_TYPE_FLOAT);
    resource->bias_handle =
        krni::RawBuffer(static_cast<int>(bias.size() * sizeof(float)), reinterpret_cast<char*>(bias.data()), {count});
    resource->bias_handle.SetDataType(krni::DATA_TYPE_FLOAT);
    graph.AddLayer(krni::LAYER_INNER_PRODUCT, output, {input}, {output}, param, "InnerProduct");
    // The layer is named after its output blob, and the resource must use that same name for the
    // layer to find its weights.
    graph.resource().layer_resources[output] = resource;
    graph.AddOutput(output);
}

}  // namespace nimbo_test
