/*
 * Builds a net by hand in which a Reshape reads its target shape from arithmetic on the data's own
 * dims, with constants and one feed to match.
 */
#include "support/packed_lanes_net.h"

#include "support/own_model.h"

namespace nimbo_test {

OwnNet PackedLanesReshapeNet() {
    OwnNet net;
    net.description = OwnDescription(
        "1 3 1 4206624772", "data 3 1 1 4 0", "out",
        {"Shape f0 1 1 data s", "Gather f1 2 1 s k1 g 0 0 0", "Cast f2 1 1 g gf 0", "Mul f3 2 1 gf k2 m -1",
         "Add f4 2 1 m k3 a -1", "Cast f5 1 1 a f5_o 3", "Reshape l0 2 1 data f5_o l0_o0 1 -1 3 4 1 1 0",
         "Abs l1 1 1 l0_o0 out"});
    net.model = OwnModel(0, [](krni::Serializer& s) {
        // k1 reads dim 2 twice, so at d = 4 the chain gives {4, 4} * {3, -2} = {12, -8}, and
        // adding k3 makes {4, 1}.
        PutConstants(s, {{"k1", Int32Buffer({2, 2}, {2})},
                         {"k2", FloatBuffer({3.0f, -2.0f}, {2})},
                         {"k3", FloatBuffer({-8.0f, 9.0f}, {2})}});
    });
    net.shapes = {{"data", {1, 1, 4}}};
    net.inputs = {{"data", {1.0f, -2.0f, 3.0f, -4.0f}}};
    return net;
}

}  // namespace nimbo_test
