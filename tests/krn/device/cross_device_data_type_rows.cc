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
    return rows;
}

}  // namespace cross_device
}  // namespace krni
