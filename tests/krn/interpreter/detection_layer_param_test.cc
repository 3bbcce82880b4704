/*
 * Checks the parameter records on their own, with no coder involved: the values a new record
 * starts with and what Copy() carries over. Fields are set, the record is copied through its base
 * class, and the result is cast back to the concrete class before the fields are compared. A field
 * added to one of these records needs a line here too, or a Copy() that forgets it goes unnoticed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"

namespace krni {
namespace {

// Copy through the base pointer, as graph passes and instances do.
template <typename T>
std::shared_ptr<T> CopyAs(T& source) {
    LayerParam& base = source;
    std::shared_ptr<LayerParam> copy = base.Copy();
    // The cast gives null when Copy() returned some other class, for example a plain base record,
    // so callers assert on the result before using it.
    return std::dynamic_pointer_cast<T>(copy);
}

TEST(DetectionLayerParamTest, NewRecordsHoldTheirDefaults) {
    PriorBoxLayerParam prior;
    EXPECT_TRUE(prior.min_sizes.empty() && prior.max_sizes.empty() && prior.variances.empty());
    EXPECT_TRUE(prior.aspect_ratios.empty());
    EXPECT_FALSE(prior.clip);
    // Two defaults here are not zero: flip starts as true and offset as 0.5.
    EXPECT_TRUE(prior.flip);
    EXPECT_EQ(prior.img_w, 0);
    EXPECT_EQ(prior.step_h, 0.0f);
    EXPECT_EQ(prior.offset, 0.5f);

    DetectionPostProcessLayerParam post;
    // A new record has no scales at all, while one read from a token line has four. Code that
    // indexes the scales cannot rely on four entries in a record built by hand.
    EXPECT_TRUE(post.center_size_encoding.empty());
    EXPECT_FALSE(post.use_regular_nms);
    EXPECT_EQ(post.anchors_coord_num, 0);
    DetectionPostProcessLayerResource resource;
    EXPECT_EQ(resource.anchors_handle.GetBytesSize(), 0);
    EXPECT_TRUE(resource.name.empty());
}

TEST(DetectionLayerParamTest, CopyKeepsClassBaseAndOwnFields) {
    // The values differ from the defaults so that a field left out of the copy shows up: clip is
    // true, flip is false and offset is 0.25. Width and height differ as well, which exposes a
    // swap.
    PriorBoxLayerParam prior;
    // These two fields belong to the base record. A Copy() that handled just the fields of its own
    // class would lose them.
    prior.name = "prior";
    prior.extra_config.insert("opt");
    prior.min_sizes = {30.0f};
    prior.max_sizes = {60.0f};
    prior.clip = true;
    prior.flip = false;
    prior.variances = {0.1f, 0.1f, 0.2f, 0.2f};
    prior.aspect_ratios = {2.0f};
    prior.img_w = 300;
    prior.img_h = 200;
    prior.step_w = 8.0f;
    prior.step_h = 16.0f;
    prior.offset = 0.25f;
    auto prior_copy = CopyAs(prior);
    ASSERT_NE(prior_copy, nullptr);
    EXPECT_NE(prior_copy.get(), &prior);
    EXPECT_EQ(prior_copy->name, "prior");
    EXPECT_EQ(prior_copy->extra_config, prior.extra_config);
    EXPECT_EQ(prior_copy->max_sizes, prior.max_sizes);
    EXPECT_EQ(prior_copy->variances, prior.variances);
    EXPECT_EQ(prior_copy->aspect_ratios, prior.aspect_ratios);
    EXPECT_TRUE(prior_copy->clip);
    EXPECT_FALSE(prior_copy->flip);
    EXPECT_EQ(prior_copy->img_h, 200);
    EXPECT_EQ(prior_copy->step_h, 16.0f);
    EXPECT_EQ(prior_copy->offset, 0.25f);
    // The source is changed after the copy to show that the containers are not shared: the source
    // now has two min sizes and the copy still has one.
    prior.min_sizes.push_back(90.0f);
    prior.extra_config.insert("later");
    EXPECT_EQ(prior_copy->min_sizes.size(), 1u);
    EXPECT_EQ(prior_copy->extra_config.size(), 1u);

    DetectionOutputLayerParam output;
    output.num_classes = 21;
    output.share_location = true;
    output.background_label_id = 3;
    output.variance_encoded_in_target = true;
    output.code_type = 2;
    output.keep_top_k = 200;
    output.confidence_threshold = 0.01f;
    output.nms_threshold = 0.45f;
    output.top_k = 400;
    output.eta = 1.0f;
    auto output_copy = CopyAs(output);
    ASSERT_NE(output_copy, nullptr);
    EXPECT_EQ(output_copy->num_classes, 21);
    EXPECT_TRUE(output_copy->share_location);
    EXPECT_EQ(output_copy->background_label_id, 3);
    EXPECT_TRUE(output_copy->variance_encoded_in_target);
    EXPECT_EQ(output_copy->code_type, 2);
    EXPECT_EQ(output_copy->keep_top_k, 200);
    // Exact comparison is right even for 0.01f, because a copy involves no arithmetic and no
    // conversion to text that could round.
    EXPECT_EQ(output_copy->confidence_threshold, 0.01f);
    EXPECT_EQ(output_copy->nms_threshold, 0.45f);
    EXPECT_EQ(output_copy->top_k, 400);
    EXPECT_EQ(output_copy->eta, 1.0f);

    NonMaxSuppressionLayerParam nms;
    nms.center_point_box = 1;
    // This value exposes a copy that passes through 32 bits: 5000000000 would come out as
    // 705032704.
    nms.max_output_boxes_per_class = 5000000000LL;
    nms.iou_threshold = 0.5f;
    nms.score_threshold = 0.25f;
    auto nms_copy = CopyAs(nms);
    ASSERT_NE(nms_copy, nullptr);
    EXPECT_EQ(nms_copy->center_point_box, 1);
    EXPECT_EQ(nms_copy->max_output_boxes_per_class, 5000000000LL);
    EXPECT_EQ(nms_copy->iou_threshold, 0.5f);
    EXPECT_EQ(nms_copy->score_threshold, 0.25f);

    DetectionPostProcessLayerParam post;
    // The three limits 10, 2 and 100 all differ, so a copy that mixes them up fails.
    post.max_detections = 10;
    post.max_classes_per_detection = 2;
    post.detections_per_class = 100;
    post.use_regular_nms = true;
    post.nms_score_threshold = 0.3f;
    post.nms_iou_threshold = 0.6f;
    post.num_classes = 90;
    post.center_size_encoding = {10.0f, 10.0f, 5.0f, 5.0f};
    // The flag and the two anchor numbers are part of this record. The anchor data itself lives in
    // DetectionPostProcessLayerResource and is not copied here.
    post.has_anchors = true;
    post.num_anchors = 1917;
    post.anchors_coord_num = 4;
    auto post_copy = CopyAs(post);
    ASSERT_NE(post_copy, nullptr);
    EXPECT_EQ(post_copy->max_detections, 10);
    EXPECT_EQ(post_copy->max_classes_per_detection, 2);
    EXPECT_EQ(post_copy->detections_per_class, 100);
    EXPECT_TRUE(post_copy->use_regular_nms);
    EXPECT_EQ(post_copy->nms_score_threshold, 0.3f);
    EXPECT_EQ(post_copy->nms_iou_threshold, 0.6f);
    EXPECT_EQ(post_copy->num_classes, 90);
    EXPECT_EQ(post_copy->center_size_encoding, post.center_size_encoding);
    EXPECT_TRUE(post_copy->has_anchors);
    EXPECT_EQ(post_copy->num_anchors, 1917);
    EXPECT_EQ(post_copy->anchors_coord_num, 4);
}

}  // namespace
}  // namespace krni
