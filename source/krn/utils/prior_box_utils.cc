/*
 * Lays out detector anchor boxes over a feature map and writes them, with their variances, as two
 * planes of floats. GeneratePriorBox allocates the result and works out image size and steps from
 * the blobs and the record, while NaivePriorbox takes those figures and the buffer from its
 * caller; both then run FillPriorBoxes, in float and in double. PriorsPerPosition has to agree
 * with the loops of FillPriorBoxes, which compares that count with the room in the output before
 * writing.
 */
#include "krn/utils/prior_box_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Counting and filling both skip ratios through this test, so the two cannot disagree on which
// ratio is 1; the tolerance also takes in a float such as 1.0000005.
bool IsUnitRatio(float ratio) {
    return std::fabs(static_cast<double>(ratio) - 1.0) < 1e-6;
}

// Writes the boxes, clips them and writes the variances. Real is the precision
// of the half sides and corners: float for the generator, double for the
// buffer variant. box_values and variance_values are what each plane may take.
template <typename Real>
void FillPriorBoxes(const PriorBoxLayerParam& param, int layer_height, int layer_width, int img_height, int img_width,
                    float step_h, float step_w, float* boxes, int64_t box_values, float* variances,
                    int64_t variance_values) {
    const int64_t positions =
        layer_height > 0 && layer_width > 0 ? static_cast<int64_t>(layer_height) * layer_width : 0;
    // Four values make a box: a 2 x 3 map has 6 positions, so 96 box values leave room for 96 / 24
    // = 4 boxes each. An empty map gives 0 here instead of dividing by zero.
    const int64_t num_priors = positions > 0 ? box_values / (positions * 4) : 0;
    const int64_t generated = PriorsPerPosition(param);
    // A mismatch is only logged. Surplus boxes are then dropped by put_box, and a shortfall leaves
    // the end of the box plane without boxes.
    if (positions > 0 && generated != num_priors) {
        LOGE("prior box record makes %lld boxes per position, the output has room for %lld\n",
             static_cast<long long>(generated), static_cast<long long>(num_priors));
    }

    const Real image_w = static_cast<Real>(img_width);
    const Real image_h = static_cast<Real>(img_height);
    int64_t idx = 0;
    auto put_box = [&](float centre_x, float centre_y, Real half_w, Real half_h) {
        if (idx + 4 > box_values) {
            return;
        }
        boxes[idx++] = static_cast<float>((static_cast<Real>(centre_x) - half_w) / image_w);
        boxes[idx++] = static_cast<float>((static_cast<Real>(centre_y) - half_h) / image_h);
        boxes[idx++] = static_cast<float>((static_cast<Real>(centre_x) + half_w) / image_w);
        boxes[idx++] = static_cast<float>((static_cast<Real>(centre_y) + half_h) / image_h);
    };
    const Real half = static_cast<Real>(0.5);
    for (int h = 0; h < layer_height && positions > 0; ++h) {
        for (int w = 0; w < layer_width; ++w) {
            // With offset 0.5 and step 8, column 2 is centred at 2.5 * 8 = 20 image pixels.
            const float centre_x = (w + param.offset) * step_w;
            const float centre_y = (h + param.offset) * step_h;
            for (size_t i = 0; i < param.min_sizes.size(); ++i) {
                const int min_size = static_cast<int>(param.min_sizes[i]);
                const float m = static_cast<float>(min_size);
                put_box(centre_x, centre_y, static_cast<Real>(m) * half, static_cast<Real>(m) * half);
                // max_sizes pairs with min_sizes by index; sizes 30 and 60 give a square of side
                // sqrt(1800), about 42.4.
                if (i < param.max_sizes.size()) {
                    // Product of the truncated sizes, in 64 bits so large sizes stay defined.
                    const int64_t product = static_cast<int64_t>(param.max_sizes[i]) * min_size;
                    const float side = static_cast<float>(std::sqrt(static_cast<Real>(product)));
                    put_box(centre_x, centre_y, static_cast<Real>(side) * half, static_cast<Real>(side) * half);
                }
                for (float ratio : param.aspect_ratios) {
                    if (IsUnitRatio(ratio)) {
                        continue;
                    }
                    // Multiplying the width and dividing the height by the root keeps the area:
                    // size 30 with ratio 4 gives 60 x 15, which is again 900.
                    const float s = std::sqrt(ratio);
                    put_box(centre_x, centre_y, static_cast<Real>(s * m) * half, static_cast<Real>(m / s) * half);
                }
            }
        }
    }

    if (param.clip) {
        for (int64_t d = 0; d < box_values; ++d) {
            boxes[d] = std::min(std::max(boxes[d], 0.0f), 1.0f);
        }
    }

    // A single variance fills the whole plane, however many boxes were made; the length is capped
    // because priorbox_set_value counts in int.
    if (param.variances.size() == 1) {
        priorbox_set_value(static_cast<int>(std::min<int64_t>(variance_values, INT32_MAX)), param.variances[0],
                           variances);
        return;
    }
    // Four per box; entries the record lacks are written as 0.
    const int64_t variance_count = std::min<int64_t>(positions * num_priors * 4, variance_values);
    for (int64_t d = 0; d < variance_count; ++d) {
        const size_t j = static_cast<size_t>(d % 4);
        variances[d] = j < param.variances.size() ? param.variances[j] : 0.0f;
    }
}

}  // namespace

// Two min sizes, one max size and ratios {1, 2, 0.5} give 2 * (1 + 2) + 1 = 7. A max size without
// a min size at its index adds nothing.
int64_t PriorsPerPosition(const PriorBoxLayerParam& param) {
    int64_t ratios = 0;
    for (float ratio : param.aspect_ratios) {
        ratios += IsUnitRatio(ratio) ? 0 : 1;
    }
    const int64_t min_count = static_cast<int64_t>(param.min_sizes.size());
    const int64_t paired = std::min<int64_t>(min_count, static_cast<int64_t>(param.max_sizes.size()));
    return min_count * (1 + ratios) + paired;
}

std::vector<float> GeneratePriorBox(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                    PriorBoxLayerParam* param) {
    if (outputs.empty() || !outputs[0]) {
        LOGE("prior box needs an output blob\n");
        return {};
    }
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    std::vector<float> output_data(std::max(DimsVectorUtils::Count(output_dims, 1), 0), 0.0f);

    // A zero in either image side discards both, so a side from the record is not mixed with one
    // from the blob. The null test comes first because the rest reads param.
    const bool image_from_input = !param || param->img_w == 0 || param->img_h == 0;
    const size_t needed_inputs = image_from_input ? 2 : 1;
    bool shapes_known = param && output_dims.size() >= 3 && inputs.size() >= needed_inputs;
    for (size_t i = 0; shapes_known && i < needed_inputs; ++i) {
        shapes_known = inputs[i] && inputs[i]->GetBlobDesc().dims.size() >= 4;
    }
    // The caller still gets a zeroed vector of the full output size, not an empty one.
    if (!shapes_known) {
        LOGE("prior box needs its record, a 4-dim feature map%s and an output of 3 or more dims\n",
             image_from_input ? " and a 4-dim image" : "");
        return output_data;
    }

    const DimsVector& layer_dims = inputs[0]->GetBlobDesc().dims;
    const int layer_height = layer_dims[2];
    const int layer_width = layer_dims[3];
    int img_height = param->img_h;
    int img_width = param->img_w;
    if (image_from_input) {
        const DimsVector& image_dims = inputs[1]->GetBlobDesc().dims;
        img_height = image_dims[2];
        img_width = image_dims[3];
    }
    float step_h = param->step_h;
    float step_w = param->step_w;
    // One zero step replaces both: a 304-pixel side over 38 cells gives a step of 8.
    if (step_h == 0 || step_w == 0) {
        step_h = static_cast<float>(img_height) / static_cast<float>(layer_height);
        step_w = static_cast<float>(img_width) / static_cast<float>(layer_width);
    }

    // Plane 1 starts one plane stride in; each plane holds dims[2] values.
    const int64_t total = static_cast<int64_t>(output_data.size());
    const int64_t plane = std::max(output_dims[2], 0);
    const int64_t stride = std::max(DimsVectorUtils::Count(output_dims, 2), 0);
    const int64_t box_values = std::min(plane, total);
    // An output with no second plane makes this 0, and the pointer passed below then stops at the
    // end of the vector.
    const int64_t variance_values = std::max<int64_t>(std::min(plane, total - stride), 0);
    FillPriorBoxes<float>(*param, layer_height, layer_width, img_height, img_width, step_h, step_w, output_data.data(),
                          box_values, output_data.data() + std::min(stride, total), variance_values);
    return output_data;
}

// Steps are used as given, with no fallback for zero, and output_data must already have room for
// both planes.
void NaivePriorbox(PriorBoxLayerParam* param, int output_h, int output_w, float* output_data, int layer_height,
                   int layer_width, int img_height, int img_width, float step_h, float step_w) {
    const int64_t plane = std::max(output_h, 0);
    float* variances = output_data + static_cast<int64_t>(output_h) * output_w;
    FillPriorBoxes<double>(*param, layer_height, layer_width, img_height, img_width, step_h, step_w, output_data, plane,
                           variances, plane);
}

void priorbox_set_value(int count, float value, float* data) {
    if (count <= 0) {
        return;
    }
    if (value == 0) {
        std::memset(data, 0, sizeof(float) * static_cast<size_t>(count));
        return;
    }
    std::fill(data, data + count, value);
}

}  // namespace krni
