/*
 * Fills the network structure and resource objects directly, in place of parsing a model file.
 * Each call adds to the graph held by the interpreter, and layers keep the order in which they
 * were added. Names are not checked against each other, so a test must itself make layer inputs
 * match earlier outputs, inputs or constants.
 */
#include "test_graph.h"


namespace nimbo_test {

krni::Status TestGraphInterpreter::Interpret(std::vector<std::string>& params) {
    return krni::Status();
}

std::shared_ptr<krni::AbstractModelInterpreter> TestGraphInterpreter::Copy() {
    return std::make_shared<TestGraphInterpreter>(*this);
}

void TestGraphInterpreter::AddInput(const std::string& name, const krni::DimsVector& dims) {
    net_structure_->input_shapes[name] = dims;
    net_structure_->blobs.insert(name);
}

krni::LayerInfo& TestGraphInterpreter::AddLayer(krni::LayerType type, const std::string& name,
                                                const std::vector<std::string>& inputs,
                                                const std::vector<std::string>& outputs,
                                                std::shared_ptr<krni::LayerParam> param,
                                                const std::string& type_str) {
    auto layer = std::make_shared<krni::LayerInfo>();
    layer->type = type;
    layer->type_str = type_str;
    layer->name = name;
    layer->inputs = inputs;
    layer->outputs = outputs;
    // A given param is shared, not cloned, and its type and name are overwritten below; one param
    // passed to two layers would end up with the second layer's name.
    layer->param = param ? param : std::make_shared<krni::LayerParam>();
    layer->param->type = type_str;
    layer->param->name = name;
    net_structure_->blobs.insert(inputs.begin(), inputs.end());
    net_structure_->blobs.insert(outputs.begin(), outputs.end());
    net_structure_->layers.push_back(layer);
    // The layer lives behind a shared pointer, so this reference stays valid when later additions
    // make the list grow.
    return *layer;
}

void TestGraphInterpreter::AddOutput(const std::string& name) {
    net_structure_->outputs.insert(name);
}

void TestGraphInterpreter::AddConstant(const std::string& name, const krni::DimsVector& dims,
                                       const std::vector<float>& values) {
    // The buffer constructor takes a non-const char pointer, which the const argument cannot
    // supply.
    std::vector<float> copy = values;
    // The size is in bytes, so six values give 24. Nothing compares the dims with the number of
    // values; the caller must keep them in step.
    auto buffer = std::make_shared<krni::RawBuffer>(static_cast<int>(copy.size() * sizeof(float)),
                                                    reinterpret_cast<char*>(copy.data()), dims);
    buffer->SetDataType(krni::DATA_TYPE_FLOAT);
    net_resource_->constants[name] = buffer;
}

}  // namespace nimbo_test
