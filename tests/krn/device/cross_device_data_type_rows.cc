#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

// Blobs of integer values through the layers that only move data: an int32
// network input (ids) flattened, then permuted. No precision converts ids, and
// the kinds that move float data move them, at precision 0 as at the row's.
std::vector<NetRow> DataTypeRows() {
    const std::string proto = nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 2 2 3", "out",
                                                         {"Flatten flat 1 1 data f 1", "Permute perm 1 1 f out 2 1 0"});
    std::vector<float> ids(12);
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<float>(i * 7 % 12) - 5.0f;
    }
    std::vector<NetRow> rows;
    for (Precision precision : {PRECISION_HIGH, PRECISION_NORMAL}) {
        NetRow row(std::string("int32 input through flatten into permute at precision ") +
                       std::to_string(static_cast<int>(precision)),
                   proto, nimbo_test::OwnModel(0));
        row.model_type = MODEL_TYPE_KRN;
        rows.push_back(row.Input("data", ids).Precise(precision));
    }
    // A model's own casts of float values to an integer type and back: every
    // device truncates to int32 alike; int8 has a kernel on the CPU device only
    // (kKnownGaps), which the others refuse when the instance is made.
    const std::vector<float> values = {-300.7f, -2.5f, -0.4f, 0.0f, 0.6f, 1.5f, 7.9f, 127.2f, 250.0f, -3.9f, 2.1f, 9.5f};
    for (const char* type : {"3", "2"}) {
        const std::string through = type[0] == '3' ? "int32" : "int8";
        NetRow row("float cast to " + through + " and back",
                   nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 2 2 0", "out",
                                              {std::string("Cast to 1 1 data i ") + type, "Cast back 1 1 i out 0"}),
                   nimbo_test::OwnModel(0));
        row.model_type = MODEL_TYPE_KRN;
        rows.push_back(row.Input("data", values));
    }
    return rows;
}

}  // namespace cross_device
}  // namespace krni
