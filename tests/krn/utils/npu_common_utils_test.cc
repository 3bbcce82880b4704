/*
 * Tests the helpers that prepare a model for an NPU: working out broadcast shapes for constants,
 * hashing model bytes, applying changed input sizes, probing files and inferring the output shapes
 * of a single layer. Several of them return results through their arguments, so the tests check
 * the arguments as well as the status, also after a refusal. The output shape test depends on
 * order: layers are registered first, blobs created next, and the blobs released at the end.
 */
#include "krn/utils/npu_common_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "support/scratch_dir.h"
#include "support/test_layers.h"

namespace krni {
namespace {

// Reserves four bytes per element, so the size of the buffer agrees with the count that the tests
// pass as the shape.
EltwiseLayerResource ConstantOf(int count) {
    EltwiseLayerResource resource;
    resource.constant = RawBuffer(count * 4);
    return resource;
}

TEST(NpuCommonUtilsTest, BroadcastShapeFollowsTheFirstMatchingCount) {
    struct Case {
        DimsVector input;
        int count;
        DimsVector shape;
    };
    // A count is tried against one element, the channels, the whole of C * H * W and the width.
    // For {1, 3, 4, 5}, 60 = 3 * 4 * 5 keeps all three dims, while 5 fits the width alone.
    const Case cases[] = {
        {{1, 8, 8, 8}, 1, {1, 1, 1, 1}},
        // The channel count wins over the width of the same size.
        {{1, 8, 8, 8}, 8, {1, 8, 1, 1}},
        {{1, 3, 4, 5}, 60, {1, 3, 4, 5}},
        {{1, 3, 4, 5}, 5, {1, 1, 1, 5}},
        // Dims missing from a shorter input count as 1.
        {{1, 2, 3}, 6, {1, 2, 3, 1}},
        {{1, 2}, 2, {1, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        EltwiseLayerResource resource = ConstantOf(c.count);
        // The shape is both input and output: it enters as a bare count and leaves with four dims,
        // which the resource records too.
        DimsVector shape = {c.count};
        ASSERT_EQ(NpuCommonUtils::CalculateBroadcastSize(shape, &resource, c.input), KRN_OK) << c.count;
        EXPECT_EQ(shape, c.shape) << c.count;
        EXPECT_EQ(resource.constant_shape, c.shape) << c.count;
    }
}

TEST(NpuCommonUtilsTest, BroadcastShapeRefusesOtherCountsAndKeepsFullShapes) {
    EltwiseLayerResource resource = ConstantOf(5);
    DimsVector shape = {5};
    Status status = NpuCommonUtils::CalculateBroadcastSize(shape, &resource, {1, 8, 8, 8});
    EXPECT_EQ(status, 0x3000);
    EXPECT_EQ(status.message(), "Error: unsupported broadcast type");
    // On refusal the shape has already been overwritten with ones while the resource is untouched,
    // so a caller that still needs the count must keep its own copy.
    EXPECT_EQ(shape, DimsVector({1, 1, 1, 1}));
    EXPECT_TRUE(resource.constant_shape.empty());

    // Four dims are taken as they are, without a check against the input: 2 and 7 do not match {1,
    // 8, 8, 8} and still pass.
    DimsVector full = {2, 1, 1, 7};
    EXPECT_EQ(NpuCommonUtils::CalculateBroadcastSize(full, &resource, {1, 8, 8, 8}), KRN_OK);
    EXPECT_EQ(full, DimsVector({2, 1, 1, 7}));
    EXPECT_TRUE(resource.constant_shape.empty());

    DimsVector short_shape;
    EXPECT_EQ(NpuCommonUtils::CalculateBroadcastSize(short_shape, nullptr, {1, 8, 8, 8}), 0x1004);
}

TEST(NpuCommonUtilsTest, FileHashOfTheModelBytes) {
    ModelConfig config;
    config.params = {"proto"};
    // The hash is taken over params[1], so a config with the first entry alone gives a fixed text,
    // whereas empty model bytes give 0.
    EXPECT_EQ(NpuCommonUtils::GetFileHash(config), "empty_model_config");
    config.params.push_back("");
    EXPECT_EQ(NpuCommonUtils::GetFileHash(config), "0");
    config.params[1] = "abc";
    // Each step multiplies by 65599 and adds the byte: 97 * 65599 + 98 = 6363201, and the next
    // step wraps to 0x3025F862. XOR with its upper half, 0x3025, gives 0x3025C847 = 807782471.
    EXPECT_EQ(NpuCommonUtils::GetFileHash(config), "807782471");
    // Bytes above 127 enter as negative values, and the accumulator wraps:
    // 0xFF is -1, then -1 * 65599 - 1 = -65600 = 0xFFFEFFC0, and
    // 0xFFFEFFC0 ^ (0xFFFEFFC0 >> 16 arithmetic = 0xFFFFFFFE) = 0x0001003E.
    config.params[1] = std::string("\xFF\xFF", 2);
    EXPECT_EQ(NpuCommonUtils::GetFileHash(config), "65598");
    // A long model wraps many times without any undefined step.
    config.params[1] = std::string(100000, '\x9C');
    EXPECT_FALSE(NpuCommonUtils::GetFileHash(config).empty());
}

TEST(NpuCommonUtilsTest, ModifiedInputSizesAreDescribedAndApplied) {
    InputShapesMap source = {{"data", {1, 3, 320, 240}}, {"only_here", {1}}, {"same", {1, 2}}};
    InputShapesMap target = {{"data", {1, 3, 224, 224}}, {"same", {1, 2}}};
    // The source dims replace those in the target, and just the entries that changed are named in
    // the result. A name that the target lacks is skipped, not added.
    EXPECT_EQ(NpuCommonUtils::modifyModelInputSize(source, target), "_data[1x3x320x240]");
    EXPECT_EQ(target["data"], DimsVector({1, 3, 320, 240}));
    EXPECT_EQ(target.count("only_here"), 0u);

    // Entries in name order; a different length is a change too.
    source = {{"b", {2}}, {"a", {1, 1}}};
    target = {{"a", {1}}, {"b", {3}}};
    EXPECT_EQ(NpuCommonUtils::modifyModelInputSize(source, target), "_a[1x1]_b[2]");

    InputShapesMap copy = target;
    // The call before already brought the target in line, so a second pass finds nothing to
    // change.
    EXPECT_EQ(NpuCommonUtils::modifyModelInputSize(copy, target), "");
    EXPECT_EQ(target, copy);
}

TEST(NpuCommonUtilsTest, FileExistsWhenItOpens) {
    nimbo_test::ScratchDir dir;
    EXPECT_TRUE(NpuCommonUtils::FileExits(dir.Write("model.bin", "x")));
    EXPECT_FALSE(NpuCommonUtils::FileExits(dir.File("missing.bin")));
}

TEST(NpuCommonUtilsTest, OutputShapesOfOneLayerOutsideANetwork) {
    nimbo_test::RegisterTestLayers();
    BlobDesc desc;
    desc.dims = {1, 3, 5, 7};
    std::vector<Blob*> inputs, outputs;
    ASSERT_EQ(NpuCommonUtils::CreateBlobs({desc}, inputs), KRN_OK);
    // The output dims start empty, so the shape expected below can come only from inference.
    desc.dims = {};
    ASSERT_EQ(NpuCommonUtils::CreateBlobs({desc, desc}, outputs), KRN_OK);
    ASSERT_EQ(outputs.size(), 2u);

    std::vector<std::string> names = {"out"};
    std::vector<DimsVector> shapes;
    // Two outputs but one name: the names decide how many shapes come back.
    ASSERT_EQ(NpuCommonUtils::CalculateOutputShape(nimbo_test::kAddOneLayerType, inputs, outputs, nullptr, nullptr,
                                                   names, shapes),
              KRN_OK);
    EXPECT_EQ(shapes, std::vector<DimsVector>({{1, 3, 5, 7}}));

    // An unregistered type, more names than outputs, and a failed inference
    // (pixel shuffle without its param) are refused, nothing appended.
    shapes.clear();
    Status status = NpuCommonUtils::CalculateOutputShape(static_cast<LayerType>(9999), inputs, outputs, nullptr,
                                                         nullptr, names, shapes);
    EXPECT_EQ(status, 0x1000);
    EXPECT_EQ(status.message(), "CreateLayer failed");
    std::vector<std::string> three = {"a", "b", "c"};
    EXPECT_EQ(NpuCommonUtils::CalculateOutputShape(nimbo_test::kAddOneLayerType, inputs, outputs, nullptr, nullptr,
                                                   three, shapes),
              0x1000);
    status =
        NpuCommonUtils::CalculateOutputShape(LAYER_PIXEL_SHUFFLE, inputs, outputs, nullptr, nullptr, names, shapes);
    EXPECT_EQ(status, 0x1000);
    // The three refusals share the code 0x1000, so the message is what tells a failed inference
    // from an unknown type.
    EXPECT_EQ(status.message(), "Error: param is nil");
    EXPECT_TRUE(shapes.empty());

    // Releasing also empties both vectors, which leaves no stale pointers behind.
    EXPECT_EQ(NpuCommonUtils::ReleaseBlobs(inputs, outputs), KRN_OK);
    EXPECT_TRUE(inputs.empty());
    EXPECT_TRUE(outputs.empty());
}

}  // namespace
}  // namespace krni
