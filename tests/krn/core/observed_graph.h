#ifndef NIMBO_TESTS_KRN_CORE_OBSERVED_GRAPH_H_
#define NIMBO_TESTS_KRN_CORE_OBSERVED_GRAPH_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "support/test_graph.h"

namespace nimbo_test {

// A hand-built graph that remembers its last copy: an instance folds into a
// copy of its own, which the tests then inspect.
class ObservedGraph : public TestGraphInterpreter {
public:
    std::shared_ptr<krni::AbstractModelInterpreter> Copy() override {
        auto copy = std::make_shared<TestGraphInterpreter>(*this);
        last_copy = copy;
        return copy;
    }

    // The net resource of the last copy, or null.
    krni::NetResource* CopyResource() {
        auto copy = last_copy.lock();
        return copy ? copy->GetNetResource() : nullptr;
    }

    std::weak_ptr<TestGraphInterpreter> last_copy;
};

// The int32 values of a constant buffer.
inline std::vector<int32_t> Int32Values(const std::shared_ptr<krni::RawBuffer>& buffer) {
    if (!buffer) {
        return {};
    }
    const int32_t* data = buffer->data<int32_t>();
    return std::vector<int32_t>(data, data + buffer->GetBytesSize() / sizeof(int32_t));
}

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_KRN_CORE_OBSERVED_GRAPH_H_
