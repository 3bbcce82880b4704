/*
 * Runs the coders of the shape-related layers over sample parameter lines: a line is parsed into a
 * record, and the record is inspected field by field or written back as text. ReadLine, ReadParam
 * and SavedLine take a layer type and hide the coder behind it. The written line can differ from
 * the one read, because absent optional tokens are written out as their defaults. The remaining
 * tests cover refused saves, logged warnings and layers that have no record.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using testing_coders::ReadLine;
using testing_coders::ReadParam;
using testing_coders::SavedLine;

// A line read and written back. `saved` is what SaveProto writes of the
// record read ("<refused>" when it refuses); `code` is InterpretProto's status.
struct RoundTrip {
    LayerType type;
    const char* line;
    int code;
    const char* saved;
};

TEST(ShapeLayerInterpreterTest, LinesReadAndWriteBack) {
    // Counts decide how many tokens must follow. In PadV2 a count of 2 means 4 amounts, then type
    // and value, so "2 0 1 0 1 0 0" is complete while "2 0 1 0" has just 3 amounts and fails.
    // Upsample takes its two sizes as a pair: in "1 1 1 0 20" the lone 20 is dropped and the read
    // still succeeds.
    const RoundTrip rows[] = {
        {LAYER_RESHAPE, "0 4 4 0 0 -1 1 0", KRN_OK, "0 4 4 0 0 -1 1 0 "},
        {LAYER_RESHAPE, "1 -1 2 3", KRN_OK, "1 -1 2 3 0 0 "},
        {LAYER_RESHAPE, "0 0 0", KRN_OK, "0 0 0 0 "},
        {LAYER_RESHAPE, "0 0", KRNERR_PARAM_ERR, "0 0 0 0 "},
        {LAYER_RESHAPE, "0 0 -1 4", KRNERR_PARAM_ERR, "0 0 0 0 "},
        {LAYER_UNSQUEEZE, "", KRN_OK, "0 "},
        {LAYER_UNSQUEEZE, "2 0 3", KRN_OK, "2 0 3 "},
        {LAYER_FLATTEN, "2", KRN_OK, "2 "},
        {LAYER_FLATTEN, "", KRNERR_PARAM_ERR, "1 "},
        {LAYER_PERMUTE, "3 0 2 1", KRN_OK, "3 0 2 1 "},
        {LAYER_PERMUTE, "3 0 2", KRNERR_PARAM_ERR, "0 "},
        {LAYER_EXPAND, "2 3 1", KRN_OK, "2 3 1 "},
        {LAYER_REPEAT, "1 2 3 4", KRN_OK, "1 2 3 4 "},
        {LAYER_REFORMAT, "0 2", KRN_OK, "0 2 "},
        {LAYER_REFORMAT, "", KRN_OK, "0 0 "},
        {LAYER_PAD, "0 0 1 2 3 4 0 0 0 0.5", KRN_OK, "0 0 1 2 3 4 0 0 0 0.5 "},
        {LAYER_PADV2, "2 0 1 0 1 0 0", KRN_OK, "2 0 1 0 1 0 0 "},
        {LAYER_PADV2, "0 1 2.5", KRN_OK, "0 1 2.5 "},
        {LAYER_PADV2, "2 0 1 0", KRNERR_PARAM_ERR, "0 0 0 "},
        {LAYER_CONCAT, "", KRN_OK, "1 "},
        {LAYER_CONCAT, "-2", KRN_OK, "-2 "},
        {LAYER_SPLITV, "1 3 2 2 4", KRN_OK, "1 3 2 2 4 "},
        {LAYER_SPLITV, "", KRN_OK, "0 0 "},
        {LAYER_SHUFFLE_CHANNEL, "", KRN_OK, "1 "},
        {LAYER_SHUFFLE_CHANNEL, "4", KRN_OK, "4 "},
        {LAYER_SHUFFLE_CHANNEL, "0", KRN_OK, "0 "},
        // A reverse shuffle of 3 groups.
        {LAYER_SHUFFLE_CHANNEL, "-3", KRN_OK, "-3 "},
        {LAYER_UPSAMPLE, "2 2.0 3.0", KRN_OK, "2 2 3 0 "},
        {LAYER_UPSAMPLE, "1 1 1 0 20 30", KRN_OK, "1 1 1 0 20 30 "},
        {LAYER_UPSAMPLE, "1 1 1 0 20", KRN_OK, "1 1 1 0 "},
        {LAYER_UPSAMPLE, "1 1", KRNERR_PARAM_ERR, "0 0 "},
        {LAYER_PIXEL_SHUFFLE, "3", KRN_OK, "3 "},
        {LAYER_PIXEL_SHUFFLE, "", KRNERR_PARAM_ERR, "0 "},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + ": \"" + row.line + "\"");
        std::shared_ptr<LayerParam> param;
        EXPECT_EQ(static_cast<int>(ReadLine(row.type, row.line, param)), row.code);
        // A failed read leaves a record as well, which is why failing rows have a saved line:
        // permute "3 0 2" lacks its third value and saves as "0 ", an empty list.
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(SavedLine(row.type, param.get()), row.saved);
    }
}

TEST(ShapeLayerInterpreterTest, RecordsHoldTheFieldsInTheirOrder) {
    // The count 2 announces two shape values but the line holds one, so the second is filled with
    // 0. The absent reshape type becomes 0 too.
    auto reshape = ReadParam<ReshapeLayerParam>(LAYER_RESHAPE, "1 -1 2 3");
    ASSERT_NE(reshape, nullptr);
    EXPECT_EQ(reshape->axis, 1);
    EXPECT_EQ(reshape->num_axes, -1);
    EXPECT_EQ(reshape->shape, (std::vector<int>{3, 0}));
    EXPECT_EQ(reshape->reshape_type, 0);

    auto pad = ReadParam<PadLayerParam>(LAYER_PAD, "0 0 1 2 3 4 0 0 0 0.5");
    ASSERT_NE(pad, nullptr);
    // After the two leading zeros the line holds the pairs 1 2, 3 4 and 0 0. The record swaps the
    // first two pairs, and saving swaps them back.
    EXPECT_EQ(pad->pads, (std::vector<int>{3, 4, 1, 2, 0, 0}));
    EXPECT_EQ(pad->value, 0.5f);
    // Absent amounts keep their marker, so a short line round-trips.
    pad = ReadParam<PadLayerParam>(LAYER_PAD, "0 0");
    EXPECT_EQ(pad->pads, std::vector<int>(6, INT_MIN));
    EXPECT_EQ(SavedLine(LAYER_PAD, pad.get()),
              "0 0 -2147483648 -2147483648 -2147483648 -2147483648 -2147483648 "
              "-2147483648 0 0 ");

    // A count of 0 means no amounts, so the next token, 1, is already the pad type and 2.5 the
    // value.
    auto padv2 = ReadParam<PadLayerParam>(LAYER_PADV2, "0 1 2.5");
    EXPECT_TRUE(padv2->pads.empty());
    EXPECT_EQ(padv2->pad_type, 1);

    auto splitv = ReadParam<SplitVLayerParam>(LAYER_SPLITV, "1 3 2 2 4");
    EXPECT_EQ(splitv->slices, (std::vector<int>{2, 2, 4}));
    EXPECT_TRUE(splitv->slices_specified);
    // An empty line gives axis 0 although a fresh record starts with 1, so the reader's default is
    // not the record's own. Shuffle differs likewise: an empty line saves as "1 " while a fresh
    // group is 0.
    EXPECT_EQ(ReadParam<SplitVLayerParam>(LAYER_SPLITV, "")->axis, 0);
    EXPECT_EQ(SplitVLayerParam().axis, 1);
    EXPECT_EQ(ShuffleLayerParam().group, 0);
    // The sign of the token selects the direction. -3 sets both fields to 3, and the nonzero
    // reverse_group is what lets the writer restore the minus sign.
    auto reverse = ReadParam<ShuffleLayerParam>(LAYER_SHUFFLE_CHANNEL, "-3");
    EXPECT_EQ(reverse->reverse_group, 3);
    EXPECT_EQ(reverse->group, 3);
    EXPECT_EQ(ReadParam<ShuffleLayerParam>(LAYER_SHUFFLE_CHANNEL, "3")->reverse_group, 0);
    // Neither would read back as what it is: a negative forward group (a
    // reverse shuffle) and a reverse one (a forward shuffle).
    ShuffleLayerParam negative;
    negative.group = -2;
    EXPECT_EQ(SavedLine(LAYER_SHUFFLE_CHANNEL, &negative), "<refused>");
    negative.reverse_group = -2;
    EXPECT_EQ(SavedLine(LAYER_SHUFFLE_CHANNEL, &negative), "<refused>");
    EXPECT_EQ(FlattenLayerParam().axis, 1);

    auto upsample = ReadParam<UpsampleLayerParam>(LAYER_UPSAMPLE, "2 2.0 3.0");
    // The record keeps the scales in the opposite order to the line: 2.0 3.0 becomes {3.0, 2.0}.
    // The sizes below follow the same rule, with 20 30 stored as {30, 20}.
    EXPECT_EQ(upsample->scales, (std::vector<float>{3.0f, 2.0f}));
    EXPECT_TRUE(upsample->sizes.empty());
    upsample = ReadParam<UpsampleLayerParam>(LAYER_UPSAMPLE, "1 1 1 0 20 30");
    EXPECT_EQ(upsample->sizes, (std::vector<int>{30, 20}));
    // Sizes are written only as a pair.
    upsample->sizes = {30, 20, 10};
    // Three sizes are left out without an error, so the line ends after the align token.
    EXPECT_EQ(SavedLine(LAYER_UPSAMPLE, upsample.get()), "1 1 1 0 ");

    EXPECT_EQ(ReadParam<TileLayerParam>(LAYER_REPEAT, "1 2 3 4")->reps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ReadParam<UnsqueezeLayerParam>(LAYER_UNSQUEEZE, "2 0 3")->axes, (std::vector<int>{0, 3}));
}

TEST(ShapeLayerInterpreterTest, ReformatTakesOnlyConvertibleTypes) {
    auto reformat = ReadParam<ReformatLayerParam>(LAYER_REFORMAT, "0 2");
    EXPECT_EQ(reformat->src_type, DATA_TYPE_FLOAT);
    EXPECT_EQ(reformat->dst_type, DATA_TYPE_INT8);
    EXPECT_EQ(reformat->src_fmt, DATA_FORMAT_AUTO);
    EXPECT_EQ(reformat->reformat_type, 0);

    ::testing::internal::CaptureStderr();
    // Neither 5 nor -3 is accepted as a type. Both fields fall back to FLOAT and one message is
    // logged for each, which gives the two lines counted below.
    reformat = ReadParam<ReformatLayerParam>(LAYER_REFORMAT, "5 -3");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reformat->src_type, DATA_TYPE_FLOAT);
    EXPECT_EQ(reformat->dst_type, DATA_TYPE_FLOAT);
    size_t lines = 0;
    // Each search starts one character past the previous match; starting at the match itself would
    // find it again and never end.
    for (size_t at = log.find("do not support reformat src type"); at != std::string::npos;
         at = log.find("do not support reformat src type", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u);
}

TEST(ShapeLayerInterpreterTest, PadLogsChannelPaddingThatIsNotConstant) {
    ::testing::internal::CaptureStderr();
    std::shared_ptr<LayerParam> param;
    // The tokens 1 0 after the four border amounts are the channel pair, and the last 1 is a pad
    // type other than constant. This is logged only: the status stays KRN_OK.
    EXPECT_EQ(ReadLine(LAYER_PAD, "0 0 1 1 1 1 1 0 1", param), KRN_OK);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Pad (edge, reflect) do not support pad in channel!"),
              std::string::npos);
}

TEST(ShapeLayerInterpreterTest, SavesRefuseMissingOrForeignRecords) {
    struct Refusal {
        LayerType type;
        int code;
    };
    // Pixel shuffle is the exception here: it reports KRNERR_PARAM_ERR where the other coders
    // report KRNERR_NULL_PARAM.
    const Refusal rows[] = {
        {LAYER_RESHAPE, KRNERR_NULL_PARAM},  {LAYER_UNSQUEEZE, KRNERR_NULL_PARAM},
        {LAYER_FLATTEN, KRNERR_NULL_PARAM},  {LAYER_PERMUTE, KRNERR_NULL_PARAM},
        {LAYER_EXPAND, KRNERR_NULL_PARAM},   {LAYER_REPEAT, KRNERR_NULL_PARAM},
        {LAYER_REFORMAT, KRNERR_NULL_PARAM}, {LAYER_PAD, KRNERR_NULL_PARAM},
        {LAYER_PADV2, KRNERR_NULL_PARAM},    {LAYER_CONCAT, KRNERR_NULL_PARAM},
        {LAYER_SPLITV, KRNERR_NULL_PARAM},   {LAYER_SHUFFLE_CHANNEL, KRNERR_NULL_PARAM},
        {LAYER_UPSAMPLE, KRNERR_NULL_PARAM}, {LAYER_PIXEL_SHUFFLE, KRNERR_PARAM_ERR},
    };
    ConcatLayerParam foreign;
    PixelShuffleLayerParam other_foreign;
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.type);
        // The wrong record must be of a class the coder does not accept. A concat record serves
        // for the other types, but concat itself would take it, so that row gets a pixel shuffle
        // record.
        LayerParam* wrong = row.type == LAYER_CONCAT ? static_cast<LayerParam*>(&other_foreign) : &foreign;
        for (LayerParam* param : {static_cast<LayerParam*>(nullptr), wrong}) {
            std::ostringstream out;
            ::testing::internal::CaptureStderr();
            // Messages logged by the refusal are swallowed. A capture has to be ended before the
            // next one starts, because the test library permits one stderr capture at a time.
            EXPECT_EQ(static_cast<int>(testing_coders::Coder(row.type)->SaveProto(out, param)), row.code);
            ::testing::internal::GetCapturedStderr();
            // The refusal must come before the first character is written, otherwise a partial
            // line would remain in the output.
            EXPECT_EQ(out.str(), "");
        }
    }
    // A PadV2 record is shorter than Pad's six amounts.
    PadLayerParam padv2;
    // Four amounts are valid for PadV2 and the class is the right one, so here it is the length of
    // the list that makes Pad refuse.
    padv2.pads = {0, 1, 0, 1};
    EXPECT_EQ(SavedLine(LAYER_PAD, &padv2), "<refused>");
}

TEST(ShapeLayerInterpreterTest, ShapeAndSizeHaveNoRecordAndNoResources) {
    // The tokens are ignored and the pointer stays null. Unlike the coders above, these two accept
    // a null record and write an empty line.
    for (LayerType type : {LAYER_SHAPE, LAYER_SIZE}) {
        std::shared_ptr<LayerParam> param;
        EXPECT_EQ(ReadLine(type, "1 2 3", param), KRN_OK);
        EXPECT_EQ(param, nullptr);
        EXPECT_EQ(SavedLine(type, nullptr), "");
    }
    // Reshape has no weights, so the four bytes must stay unread: the position is still 0 and no
    // resource is created.
    testing_coders::ResourceReading reading("\x01\x02\x03\x04");
    EXPECT_EQ(reading.Read(LAYER_RESHAPE), KRN_OK);
    EXPECT_EQ(reading.resource, nullptr);
    EXPECT_EQ(reading.in.tellg(), 0);
}

}  // namespace
}  // namespace krni
