/*
 * Takes one small graph through parsing, writing back and shape inference. The text becomes a net,
 * then each layer in turn has its param saved and its shapes inferred. The dims found for a
 * layer's outputs are kept by blob name and feed the layers that read them, so an early mistake
 * spreads to the shapes that depend on it.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/krn/model_interpreter.h"
#include "support/layer_harness.h"
#include "support/own_model.h"

namespace krni {
namespace {

// A description in the own format whose layers only move data around: it
// reads, every record writes back its own tokens, and the layers give every
// blob its shape in graph order.
TEST(ShapeModelTest, LoadsWritesBackAndInfersEveryBlob) {
    struct Line {
        const char* head;
        const char* params;
    };
    // Padding 4 by 1 on each side gives 6, and 3 * 6 * 6 = 108 is the extent the later layers
    // carry along. The params end in a space because the text written back is compared character
    // for character.
    const Line lines[] = {
        {"Pad pad 1 1 data p", "0 0 1 1 1 1 0 0 0 0 "},
        {"Reshape r 1 1 p r", "0 -1 2 0 -1 0 "},
        {"Unsqueeze u 1 1 r u", "1 1 "},
        {"Concat c 2 1 u u c", "1 "},
        {"Permute pm 1 1 c pm", "3 0 2 1 "},
        {"SplitV s 1 2 pm s0 s1", "2 0 "},
        {"Squeeze sq 1 1 s0 sq", "1 2 "},
        {"Tile t 1 1 sq out", "2 1 "},
    };
    std::vector<std::string> layers;
    for (const Line& line : lines) {
        layers.push_back(std::string(line.head) + " " + line.params);
    }
    ModelInterpreter reader;
    std::string proto = nimbo_test::OwnDescription("1 3 1 4206624772", "data 4 1 3 4 4 0", "out", layers);
    ASSERT_EQ(reader.InterpretProto(proto), KRN_OK);
    const NetStructure& net = *reader.GetNetStructure();
    // Guards the loop below, which holds layer i against lines[i].
    ASSERT_EQ(net.layers.size(), std::size(lines));

    std::map<std::string, DimsVector> shapes = {{"data", {1, 3, 4, 4}}};
    auto& coders = ModelInterpreter::GetLayerInterpreterMap();
    for (size_t i = 0; i < net.layers.size(); ++i) {
        const LayerInfo& layer = *net.layers[i];
        SCOPED_TRACE(layer.name);
        std::ostringstream saved;
        // Saving comes before the harness receives the same param, so nothing the shape step might
        // do to it can reach the text.
        ASSERT_EQ(coders.at(layer.type)->SaveProto(saved, layer.param.get()), KRN_OK);
        EXPECT_EQ(saved.str(), lines[i].params);

        nimbo_test::LayerHarness harness(layer.type, layer.param);
        for (const std::string& input : layer.inputs) {
            // The lookup throws if a layer reads a blob that no earlier layer produced, which
            // makes graph order a requirement.
            harness.AddInput(shapes.at(input), DATA_TYPE_FLOAT, {}, input);
        }
        for (const std::string& output : layer.outputs) {
            harness.AddOutput(output);
        }
        ASSERT_EQ(harness.InferShapes(), KRN_OK);
        for (size_t o = 0; o < layer.outputs.size(); ++o) {
            shapes[layer.outputs[o]] = harness.output(o)->GetBlobDesc().dims;
        }
    }
    const std::map<std::string, DimsVector> expected = {
        {"data", {1, 3, 4, 4}}, {"p", {1, 3, 6, 6}}, {"r", {1, 108}},     {"u", {1, 1, 108}}, {"c", {1, 2, 108}},
        {"pm", {1, 108, 2}},    {"s0", {1, 108, 1}}, {"s1", {1, 108, 1}}, {"sq", {1, 108}},   {"out", {2, 108}},
    };
    EXPECT_EQ(shapes, expected);
}

}  // namespace
}  // namespace krni
