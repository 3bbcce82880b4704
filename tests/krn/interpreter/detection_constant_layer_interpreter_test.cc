/*
 * Checks how the detection, constant, range and constant-of-shape layers turn their parameters
 * into a token line and their weights into raw records. A test reads a line with ReadParam, checks
 * the fields, then compares SavedLine with the expected text, in which every token is followed by
 * a space. Weights take a similar path through Records, ResourceReading and SavedResource on byte
 * strings. The tokens carry no labels, so their order is the format: a field read or written out
 * of turn shifts everything behind it. A failed save appears as the marker <refused>.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/range_layer_param.h"
#include "krn/interpreter/layer_param/roi_align_layer_param.h"
#include "layer_coder_test_helper.h"

namespace krni {
namespace {

using namespace testing_coders;

TEST(DetectionLayerInterpreterTest, DetectionOutputReadsTenFieldsAndWritesThemBack) {
    auto p = ReadParam<DetectionOutputLayerParam>(LAYER_DETECTION_OUTPUT, "21 2 0 0 2 200 0.01 0.45 400 1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->num_classes, 21);
    EXPECT_TRUE(p->share_location);  // any non-zero int
    EXPECT_EQ(p->background_label_id, 0);
    EXPECT_FALSE(p->variance_encoded_in_target);
    EXPECT_EQ(p->code_type, 2);
    EXPECT_EQ(p->keep_top_k, 200);
    EXPECT_FLOAT_EQ(p->confidence_threshold, 0.01f);
    EXPECT_FLOAT_EQ(p->nms_threshold, 0.45f);
    EXPECT_EQ(p->top_k, 400);
    EXPECT_FLOAT_EQ(p->eta, 1.0f);
    // A bool is written as 0 or 1, so the 2 that was read for share_location comes back as 1. The
    // other nine tokens return unchanged.
    EXPECT_EQ(SavedLine(LAYER_DETECTION_OUTPUT, p.get()), "21 1 0 0 2 200 0.01 0.45 400 1 ");

    // Missing tokens are no error for this coder: the fields fall back to zero and false. PriorBox
    // below rejects the same empty line.
    auto empty = ReadParam<DetectionOutputLayerParam>(LAYER_DETECTION_OUTPUT, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->num_classes, 0);
    EXPECT_FALSE(empty->share_location);
    LayerParam foreign;
    EXPECT_EQ(SavedLine(LAYER_DETECTION_OUTPUT, &foreign), "<refused>");
}

TEST(DetectionLayerInterpreterTest, PostProcessTokensAndAnchors) {
    // Seven tokens end at num_classes. The four scales that should follow are then read as 0, so
    // the vector has four entries even after a short line, and has_anchors stays false.
    auto p = ReadParam<DetectionPostProcessLayerParam>(LAYER_DETECTION_POST_PROCESS, "10 1 100 0 0.3 0.6 90");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->max_detections, 10);
    EXPECT_EQ(p->detections_per_class, 100);
    EXPECT_FLOAT_EQ(p->nms_iou_threshold, 0.6f);
    EXPECT_EQ(p->num_classes, 90);
    EXPECT_EQ(p->center_size_encoding, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(p->has_anchors);

    // The full line goes on with four scales, then 1 for has_anchors, then num_anchors and
    // anchors_coord_num.
    p = ReadParam<DetectionPostProcessLayerParam>(LAYER_DETECTION_POST_PROCESS,
                                                  "10 1 100 1 0.3 0.6 90 10 10 5 5 1 1917 4");
    EXPECT_TRUE(p->use_regular_nms);
    EXPECT_EQ(p->center_size_encoding, (std::vector<float>{10, 10, 5, 5}));
    EXPECT_TRUE(p->has_anchors);
    EXPECT_EQ(p->num_anchors, 1917);
    EXPECT_EQ(p->anchors_coord_num, 4);
    EXPECT_EQ(SavedLine(LAYER_DETECTION_POST_PROCESS, p.get()), "10 1 100 1 0.3 0.6 90 10 10 5 5 1 1917 4 ");
    // A record built with three scales still writes the four the reader takes.
    p->center_size_encoding = {1, 2, 3};
    // The missing fourth scale is written as 0. Without that padding the reader would take the
    // anchors flag 1 as the fourth scale and 1917 as the flag.
    EXPECT_EQ(SavedLine(LAYER_DETECTION_POST_PROCESS, p.get()), "10 1 100 1 0.3 0.6 90 1 2 3 0 1 1917 4 ");

    DetectionPostProcessLayerResource anchors;
    anchors.name = "post";
    anchors.anchors_handle = Buffer(DATA_TYPE_FLOAT, 32, {2, 4});
    const std::string bytes = SavedResource(LAYER_DETECTION_POST_PROCESS, p.get(), &anchors);
    // The extra int8 record behind the anchors shows that trailing bytes do not disturb the read.
    ResourceReading reading(bytes + Records({Buffer(DATA_TYPE_INT8, 3)}));
    ASSERT_EQ(reading.Read(LAYER_DETECTION_POST_PROCESS), KRN_OK);
    auto* read = dynamic_cast<DetectionPostProcessLayerResource*>(reading.resource.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(SameBytes(read->anchors_handle, anchors.anchors_handle));
    // The name "post" was set before saving but is not part of the stream, so it does not come
    // back.
    EXPECT_TRUE(read->name.empty());

    LayerParam foreign;
    // Saving needs both halves to fit: a param of another class, a resource of another class and a
    // null resource are each refused.
    EXPECT_EQ(SavedResource(LAYER_DETECTION_POST_PROCESS, &foreign, &anchors), "<refused>");
    LayerResource other;
    EXPECT_EQ(SavedResource(LAYER_DETECTION_POST_PROCESS, p.get(), &other), "<refused>");
    EXPECT_EQ(SavedResource(LAYER_DETECTION_POST_PROCESS, p.get(), nullptr), "<refused>");
}

TEST(DetectionLayerInterpreterTest, PriorBoxListsAndFloatSteps) {
    // Each list is a count followed by its values: "1 30" is one min size, "0" is no max size, "4
    // 0.1 0.1 0.2 0.2" the variances and "1 2" one aspect ratio. The clip and flip tokens, here 2
    // and 1, sit between the max sizes and the variances.
    auto p = ReadParam<PriorBoxLayerParam>(LAYER_PRIOR_BOX, "1 30 0 2 1 4 0.1 0.1 0.2 0.2 1 2 300 300 8 8 0.5");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->min_sizes, (std::vector<float>{30}));
    EXPECT_TRUE(p->max_sizes.empty());
    EXPECT_FALSE(p->clip);  // only exactly 1 sets it
    EXPECT_TRUE(p->flip);
    EXPECT_EQ(p->variances, (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
    EXPECT_EQ(p->aspect_ratios, (std::vector<float>{2}));
    EXPECT_EQ(p->img_w, 300);
    EXPECT_EQ(p->img_h, 300);
    EXPECT_EQ(p->step_w, 8.0f);
    EXPECT_EQ(p->step_h, 8.0f);
    EXPECT_EQ(p->offset, 0.5f);
    // The clip token 2 was read as false and is therefore saved as 0, whereas share_location above
    // turned a 2 into 1.
    EXPECT_EQ(SavedLine(LAYER_PRIOR_BOX, p.get()), "1 30 0 0 1 4 0.1 0.1 0.2 0.2 1 2 300 300 8 8 0.5 ");

    // Steps are floats both ways, so packing keeps 8.5.
    p->step_w = 8.5f;
    const std::string line = SavedLine(LAYER_PRIOR_BOX, p.get());
    auto again = ReadParam<PriorBoxLayerParam>(LAYER_PRIOR_BOX, line);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->step_w, 8.5f);

    // Lines that end early or promise more values than follow.
    for (const char* bad : {"", "1", "3 30 60", "1 30 0 0", "1 30 0 0 1 4 0.1 0.1 0.2 0.2 1 2 300 300 8 8",
                            "1 30 0 0 1 2000000000 0.1"}) {
        // The lines break at different points: "3 30 60" promises three sizes and has two, the
        // fifth lacks just the offset, and the last claims two billion variances with one value
        // behind it. All must end in the same error.
        std::shared_ptr<LayerParam> param;
        Status status = ReadLine(LAYER_PRIOR_BOX, bad, param);
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << bad;
        EXPECT_EQ(status.message(), "PriorBoxLayerInterpreter: invalid layer param") << bad;
        // The record is handed out even when reading fails, so a caller must go by the status and
        // not by whether param is set.
        EXPECT_NE(std::dynamic_pointer_cast<PriorBoxLayerParam>(param), nullptr) << bad;
    }
}

TEST(DetectionLayerInterpreterTest, RoiAlignAndNonMaxSuppression) {
    auto align = ReadParam<RoiAlignLayerParam>(LAYER_ROIALIGN, "");
    ASSERT_NE(align, nullptr);
    // An empty line leaves mode at 1, so the explicit 0 in the next line proves that the token is
    // really read.
    EXPECT_EQ(align->mode, 1);
    EXPECT_EQ(align->output_height, 0);
    // Height comes before width: 7 is output_height and 6 is output_width.
    align = ReadParam<RoiAlignLayerParam>(LAYER_ROIALIGN, "0 7 6 2 0.0625");
    EXPECT_EQ(align->mode, 0);
    EXPECT_EQ(align->output_width, 6);
    EXPECT_EQ(align->sampling_ratio, 2);
    EXPECT_EQ(SavedLine(LAYER_ROIALIGN, align.get()), "0 7 6 2 0.0625 ");
    auto align_copy = std::dynamic_pointer_cast<RoiAlignLayerParam>(align->Copy());
    ASSERT_NE(align_copy, nullptr);
    EXPECT_EQ(align_copy->output_height, 7);

    // 5000000000 does not fit in 32 bits, so this token has to be parsed, stored and written as a
    // 64-bit integer.
    auto nms = ReadParam<NonMaxSuppressionLayerParam>(LAYER_NON_MAX_SUPPRESSION, "1 5000000000 0.5 0.05");
    ASSERT_NE(nms, nullptr);
    EXPECT_EQ(nms->center_point_box, 1);
    EXPECT_EQ(nms->max_output_boxes_per_class, 5000000000LL);
    EXPECT_FLOAT_EQ(nms->score_threshold, 0.05f);
    EXPECT_EQ(SavedLine(LAYER_NON_MAX_SUPPRESSION, nms.get()), "1 5000000000 0.5 0.05 ");
    // A number below the 64-bit range is clamped to INT64_MIN instead of wrapping. The line also
    // stops before both thresholds and is still accepted.
    EXPECT_EQ(ReadParam<NonMaxSuppressionLayerParam>(LAYER_NON_MAX_SUPPRESSION, "0 -99999999999999999999")
                  ->max_output_boxes_per_class,
              INT64_MIN);
    EXPECT_EQ(SavedLine(LAYER_NON_MAX_SUPPRESSION, align.get()), "<refused>");
    EXPECT_EQ(SavedLine(LAYER_NON_MAX_SUPPRESSION, nullptr), "<refused>");
}

TEST(ConstantLayerInterpreterTest, ConstDimsTokens) {
    struct Case {
        const char* tokens;
        DimsVector dims;
        const char* saved;
    };
    // The first token counts the dims that follow. An absent, zero or negative count gives no dims
    // and is saved as 0, and values beyond the count are dropped, so "2 7 8 9" keeps 7 and 8.
    const Case cases[] = {{"4 1 3 224 224", {1, 3, 224, 224}, "4 1 3 224 224 "},
                          {"", {}, "0 "},
                          {"0", {}, "0 "},
                          {"-2 5", {}, "0 "},
                          {"2 7 8 9", {7, 8}, "2 7 8 "}};
    for (const Case& c : cases) {
        auto p = ReadParam<ConstLayerParam>(LAYER_CONST, c.tokens);
        ASSERT_NE(p, nullptr) << c.tokens;
        EXPECT_EQ(p->dims, c.dims) << c.tokens;
        EXPECT_EQ(SavedLine(LAYER_CONST, p.get()), c.saved);
    }
    std::shared_ptr<LayerParam> param;
    Status status = ReadLine(LAYER_CONST, "5 1 2", param);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "ConstLayerInterpreter: invalid layer param");
    auto* truncated = dynamic_cast<ConstLayerParam*>(param.get());
    ASSERT_NE(truncated, nullptr);
    // The count of five had two values behind it. Those two are not kept: dims stays empty after a
    // failed read.
    EXPECT_TRUE(truncated->dims.empty());
    LayerParam foreign;
    EXPECT_EQ(SavedLine(LAYER_CONST, &foreign), "<refused>");
    EXPECT_EQ(SavedLine(LAYER_CONST, nullptr), "<refused>");
}

TEST(ConstantLayerInterpreterTest, ConstAndConstantOfShapeResourcesRoundTrip) {
    const RawBuffer tensor = Buffer(DATA_TYPE_INT32, 24, {2, 3});
    const RawBuffer next = Buffer(DATA_TYPE_FLOAT, 8);
    const std::string bytes = Records({tensor, next});

    // The same bytes are decoded under two layer types. Both take one raw record, stored as
    // constant in one resource and as value in the other.
    ResourceReading as_const(bytes);
    ASSERT_EQ(as_const.Read(LAYER_CONST), KRN_OK);
    auto* constant = dynamic_cast<ConstLayerResource*>(as_const.resource.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(SameBytes(constant->constant, tensor));
    EXPECT_TRUE(constant->name.empty());
    // Exactly one record was consumed.
    RawBuffer rest;
    as_const.deserializer.GetRaw(rest);
    EXPECT_TRUE(SameBytes(rest, next));
    // No param is needed to save these weights, so null is passed. The output is the first record
    // alone.
    EXPECT_EQ(SavedResource(LAYER_CONST, nullptr, constant), Records({tensor}));

    ResourceReading as_fill(bytes);
    ASSERT_EQ(as_fill.Read(LAYER_CONSTANT_OF_SHAPE), KRN_OK);
    auto* fill = dynamic_cast<ConstantOfShapeLayerResource*>(as_fill.resource.get());
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(SameBytes(fill->value, tensor));
    EXPECT_EQ(SavedResource(LAYER_CONSTANT_OF_SHAPE, nullptr, fill), Records({tensor}));

    // Foreign records are refused and nothing is written.
    EXPECT_EQ(SavedResource(LAYER_CONST, nullptr, fill), "<refused>");
    // The coder is called directly here because the status, its message and the untouched output
    // stream are all checked, and SavedResource returns just a string.
    std::ostringstream out;
    Serializer serializer(out);
    Status status = Coder(LAYER_CONSTANT_OF_SHAPE)->SaveResource(serializer, nullptr, constant);
    EXPECT_EQ(status, KRNERR_ILLEGAL_MODEL);
    EXPECT_EQ(status.message(), "ConstantOfShape value is empty\n");
    EXPECT_TRUE(out.str().empty());
}

TEST(ConstantLayerInterpreterTest, RangeAndConstantOfShapeCarryNoTokens) {
    auto range = ReadParam<RangeLayerParam>(LAYER_RANGE, "3 4 5");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->data_type, DATA_TYPE_FLOAT);
    // The tokens 3 4 5 are ignored: start, limit and delta keep their defaults 0, 0 and 1, and
    // saving writes an empty line.
    EXPECT_EQ(range->start.i, 0);
    EXPECT_EQ(range->limit.i, 0);
    EXPECT_EQ(range->delta.i, 1);
    EXPECT_EQ(SavedLine(LAYER_RANGE, range.get()), "");

    std::shared_ptr<LayerParam> none;
    EXPECT_EQ(ReadLine(LAYER_CONSTANT_OF_SHAPE, "1 2", none), KRN_OK);
    // Success with a null param is a normal result for this layer type, so code that uses the
    // param must allow for it.
    EXPECT_EQ(none, nullptr);
    ResourceReading nothing(Records({Buffer(DATA_TYPE_FLOAT, 4)}));
    ASSERT_EQ(nothing.Read(LAYER_RANGE), KRN_OK);
    // A range has no weights, so no resource is created even though the stream holds a record.
    EXPECT_EQ(nothing.resource, nullptr);
}

}  // namespace
}  // namespace krni
