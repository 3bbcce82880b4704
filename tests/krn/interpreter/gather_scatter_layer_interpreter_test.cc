/*
 * Checks the token lines of the gather, scatter and one-hot layers and the flagged weight streams
 * of gather and scatter. In those streams a flag in front of each buffer says whether a record
 * follows, so a misread flag makes the reader take record bytes for flags or the reverse. Gather
 * writes its flags as ints and takes them from the param, while scatter writes one byte and
 * decides by whether the buffer holds data. Expected streams are put together from Int and Records
 * and compared byte for byte.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using testing_coders::Buffer;
using testing_coders::ReadParam;
using testing_coders::Records;
using testing_coders::ResourceReading;
using testing_coders::SameBytes;
using testing_coders::SavedLine;
using testing_coders::SavedResource;

// Gives the bytes that the Serializer itself writes for one int, so the tests can build streams
// without assuming a width or byte order.
std::string Int(int value) {
    std::ostringstream out;
    Serializer(out).PutInt(value);
    return out.str();
}

TEST(GatherScatterLayerInterpreterTest, ParameterLines) {
    auto gather = ReadParam<GatherLayerParam>(LAYER_GATHER, "");
    ASSERT_NE(gather, nullptr);
    EXPECT_EQ(gather->axis, 0);
    EXPECT_FALSE(gather->data_in_resource);
    EXPECT_TRUE(gather->indices_in_resource);
    // In the token line any non-zero value sets a flag, so the 7 is saved as 1. The flags in the
    // weight stream follow a stricter rule, tested below.
    gather = ReadParam<GatherLayerParam>(LAYER_GATHER, "1 7 0");
    EXPECT_EQ(SavedLine(LAYER_GATHER, gather.get()), "1 1 0 ");

    EXPECT_EQ(SavedLine(LAYER_GATHERND, ReadParam<GatherNDLayerParam>(LAYER_GATHERND, "").get()), "0 ");
    EXPECT_EQ(SavedLine(LAYER_SCATTER, ReadParam<ScatterLayerParam>(LAYER_SCATTER, "2").get()), "2 ");
    // The line has just the axis; the missing op is read as 0.
    auto elements = ReadParam<ScatterElementsLayerParam>(LAYER_SCATTER_ELEMENTS, "2");
    EXPECT_EQ(elements->axis, 2);
    EXPECT_EQ(elements->op, 0);

    auto onehot = ReadParam<OneHotLayerParam>(LAYER_ONEHOT, "0 10");
    // The two values missing from the line are saved as 0 and 1, so the output is longer than the
    // input.
    EXPECT_EQ(SavedLine(LAYER_ONEHOT, onehot.get()), "0 10 0 1 ");
    EXPECT_EQ(SavedLine(LAYER_ONEHOT, ReadParam<OneHotLayerParam>(LAYER_ONEHOT, "").get()), "-1 -1 0 1 ");

    std::shared_ptr<LayerParam> none;
    EXPECT_EQ(testing_coders::ReadLine(LAYER_SCATTER_ND, "3", none), KRN_OK);
    EXPECT_EQ(none, nullptr);

    ::testing::internal::CaptureStderr();
    ScatterLayerParam foreign;
    // LAYER_SCATTER is left out of this list because ScatterLayerParam is its own record.
    for (LayerType type : {LAYER_GATHER, LAYER_GATHERND, LAYER_SCATTER_ELEMENTS, LAYER_ONEHOT}) {
        EXPECT_EQ(SavedLine(type, &foreign), "<refused>") << type;
    }
    EXPECT_EQ(SavedLine(LAYER_SCATTER, nullptr), "<refused>");
    ::testing::internal::GetCapturedStderr();
}

TEST(GatherScatterLayerInterpreterTest, GatherResourceFollowsTheFlagsInTheStream) {
    const RawBuffer data = Buffer(DATA_TYPE_FLOAT, 8, {2});
    const RawBuffer indices = Buffer(DATA_TYPE_INT32, 12, {3});

    // Two zero flags mean that no record follows. The read still succeeds and creates a resource,
    // with both buffers empty.
    ResourceReading zeros(Int(0) + Int(0));
    ASSERT_EQ(zeros.Read(LAYER_GATHER), KRN_OK);
    auto* read = dynamic_cast<GatherLayerResource*>(zeros.resource.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->data.GetBytesSize(), 0);
    EXPECT_EQ(read->indices.GetBytesSize(), 0);

    // Only 1 is set: after a flag of 2 the next int is the indices flag.
    ResourceReading two(Int(2) + Int(1) + Records({indices}));
    // If the 2 counted as set, the reader would look for a data record at Int(1) and lose its
    // place.
    ASSERT_EQ(two.Read(LAYER_GATHER), KRN_OK);
    read = dynamic_cast<GatherLayerResource*>(two.resource.get());
    EXPECT_EQ(read->data.GetBytesSize(), 0);
    EXPECT_TRUE(SameBytes(read->indices, indices));

    GatherLayerParam param;
    GatherLayerResource resource;
    resource.data = data;
    resource.indices = indices;
    // indices_in_resource is already true by default, so with this line both buffers are written.
    param.data_in_resource = true;
    const std::string bytes = SavedResource(LAYER_GATHER, &param, &resource);
    // Each flag stands directly before its own record: data flag, data, indices flag, indices.
    EXPECT_EQ(bytes, Int(1) + Records({data}) + Int(1) + Records({indices}));
    ResourceReading back(bytes);
    ASSERT_EQ(back.Read(LAYER_GATHER), KRN_OK);
    read = dynamic_cast<GatherLayerResource*>(back.resource.get());
    EXPECT_TRUE(SameBytes(read->data, data));
    EXPECT_TRUE(SameBytes(read->indices, indices));

    // The flags decide and not the buffers: both are filled here, yet two zero flags are all that
    // is written.
    param.data_in_resource = param.indices_in_resource = false;
    EXPECT_EQ(SavedResource(LAYER_GATHER, &param, &resource), Int(0) + Int(0));

    ::testing::internal::CaptureStderr();
    // With a null resource not even the flags may be written, so the stream is checked to be
    // empty.
    std::ostringstream out;
    Serializer serializer(out);
    const Status refused = testing_coders::Coder(LAYER_GATHER)->SaveResource(serializer, &param, nullptr);
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("Interpreter Gather: layer param or layer resource is null"),
        std::string::npos);
    EXPECT_EQ(static_cast<int>(refused), KRNERR_ILLEGAL_MODEL);
    EXPECT_EQ(out.str(), "");
}

// Runs the same checks for both scatter resources, which is possible because each has members
// called indices and updates. The stream holds a one-byte flag and, if it is set, a record, first
// for indices and then for updates.
template <typename Resource>
void CheckScatterResource(LayerType type) {
    SCOPED_TRACE(type);
    const RawBuffer indices = Buffer(DATA_TYPE_INT32, 8, {2, 1});
    Resource resource;
    resource.indices = indices;
    ScatterLayerParam param;
    std::string bytes = SavedResource(type, &param, &resource);
    // The explicit length of 1 is needed for the zero byte: a string built from "\x00" without it
    // would end at once and be empty.
    EXPECT_EQ(bytes, std::string("\x01", 1) + Records({indices}) + std::string("\x00", 1));
    ResourceReading back(bytes);
    ASSERT_EQ(back.Read(type), KRN_OK);
    auto* read = dynamic_cast<Resource*>(back.resource.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(SameBytes(read->indices, indices));
    EXPECT_EQ(read->updates.GetBytesSize(), 0);

    // Data without dims (older records) is still written.
    const RawBuffer updates = Buffer(DATA_TYPE_FLOAT, 8);
    resource.updates = updates;
    bytes = SavedResource(type, &param, &resource);
    ResourceReading again(bytes);
    ASSERT_EQ(again.Read(type), KRN_OK);
    EXPECT_TRUE(SameBytes(dynamic_cast<Resource*>(again.resource.get())->updates, updates));

    ResourceReading at_end("");
    // A stream that is already at its end is read as if both flags were unset: success, with a
    // resource whose buffers are empty.
    ASSERT_EQ(at_end.Read(type), KRN_OK);
    read = dynamic_cast<Resource*>(at_end.resource.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->indices.GetBytesSize() + read->updates.GetBytesSize(), 0);

    // A null resource counts as nothing to save and succeeds with no bytes, whereas gather refuses
    // it. A null param is still refused, although no field of it appears in the stream.
    EXPECT_EQ(SavedResource(type, &param, nullptr), "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SavedResource(type, nullptr, &resource), "<refused>");
    ::testing::internal::GetCapturedStderr();
}

TEST(GatherScatterLayerInterpreterTest, ScatterResourcesWriteEveryBufferWithBytes) {
    CheckScatterResource<ScatterLayerResource>(LAYER_SCATTER);
    CheckScatterResource<ScatterNDLayerResource>(LAYER_SCATTER_ND);
}

}  // namespace
}  // namespace krni
