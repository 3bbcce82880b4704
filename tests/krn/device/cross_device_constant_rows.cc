#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

// A model's constant of one dim read as an input blob by layers whose blobs
// the packed device keeps in four-channel blocks: it is laid out as an input
// of that dim is (one value in each block), at float and at bfloat16, else
// the kernels read the values after the first from other places.
std::vector<NetRow> ConstantRows() {
    const struct {
        const char* name;
        const char* inputs;
        std::vector<std::string> lines;
        int count;
        // The layer that reads the constant, and its kind.
        const char* reader;
    } cases[] = {
        {"constant of one dim added to an input of one dim", "data 1 3 0", {"Add op 2 1 data k out -1"}, 3, "op (Add)"},
        {"input of one dim subtracted from a constant of one dim", "data 1 3 0", {"Sub op 2 1 k data out 0"}, 3,
         "op (Sub)"},
        {"constant of one dim concatenated after inputs of one dim", "data 1 4 0 : in1 1 2 0",
         {"Concat cat 3 1 data in1 k out 0"}, 4, "cat (Concat)"},
        {"constant of one dim concatenated before an input of one dim", "data 1 5 0",
         {"Concat cat 2 1 k data out -1"}, 6, "cat (Concat)"},
    };
    std::vector<NetRow> rows;
    for (const auto& c : cases) {
        const RawBuffer k = nimbo_test::FloatBuffer(nimbo_test::RandomFloats(c.count, 211), {c.count});
        rows.push_back(OwnModelRow(c.name, c.inputs, "out", c.lines, {{"k", k}})
                           .DimsNotPacked(std::string("layer ") + c.reader + " reads the constant \"k\" of dims [" +
                                          std::to_string(c.count) + "]"));
    }
    return rows;
}

}  // namespace cross_device
}  // namespace krni
