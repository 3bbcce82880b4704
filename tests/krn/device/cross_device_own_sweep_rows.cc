#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

// Own-format models the own-format sweep (nimbo_own_sweep) found made on some
// device and then failing, or computed otherwise than on the CPU device.
std::vector<NetRow> OwnSweepRows() {
    // A binary layer's stored constant is one operand and its input the
    // other: with a second input blob besides, the CPU device left that input
    // out and the packed device read it in the constant's place.
    const auto stored = [](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "Sub", "op");
        nimbo_test::PutFloatBuffer(s, {0.5f, -1.0f, 2.0f}, {});
    };
    return {
        OwnModelRow("binary layer of a stored constant and two inputs", "data 4 1 3 2 2 0 : y 4 1 3 2 2 0", "out",
                    {"Sub op 2 1 data y out 1"}, {}, 1, stored)
            .Refused(KRNERR_PARAM_ERR,
                     "MultidirBroadcastLayer op: a binary layer with a stored constant reads one input, not 2"),
        OwnModelRow("binary layer of a stored constant and one input", "data 4 1 3 2 2 0", "out",
                    {"Sub op 1 1 data out 1"}, {}, 1, stored),
    };
}

}  // namespace cross_device
}  // namespace krni
