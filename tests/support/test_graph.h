#ifndef NIMBO_TESTS_SUPPORT_TEST_GRAPH_H_
#define NIMBO_TESTS_SUPPORT_TEST_GRAPH_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/default_model_interpreter.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/utils/raw_buffer.h"

namespace nimbo_test {

// A model reader whose graph a test builds by hand: inputs, layers (with the
// test layers of test_layers.h, say), outputs, constants and digests. Copy
// gives an independent graph, as the real readers do.
class TestGraphInterpreter : public krni::DefaultModelInterpreter {
public:
    TestGraphInterpreter() = default;
    TestGraphInterpreter(const TestGraphInterpreter& other) = default;

    // Reads nothing: the graph is built through the calls below.
    krni::Status Interpret(std::vector<std::string>& params) override;
    std::shared_ptr<krni::AbstractModelInterpreter> Copy() override;

    void AddInput(const std::string& name, const krni::DimsVector& dims);
    // Blob names join the graph's blob set; a missing param becomes a bare
    // LayerParam carrying `type_str`.
    krni::LayerInfo& AddLayer(krni::LayerType type, const std::string& name, const std::vector<std::string>& inputs,
                              const std::vector<std::string>& outputs,
                              std::shared_ptr<krni::LayerParam> param = nullptr, const std::string& type_str = "");
    void AddOutput(const std::string& name);
    // A float constant (a model weight fed as a blob) under the blob name.
    void AddConstant(const std::string& name, const krni::DimsVector& dims, const std::vector<float>& values);
    void SetParamsMd5(const std::vector<std::string>& md5s) { params_md5_ = md5s; }

    krni::NetStructure& structure() { return *net_structure_; }
    krni::NetResource& resource() { return *net_resource_; }
};

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_TEST_GRAPH_H_
