/*
 * Computes upper bounds on the rows of the two detection kernels from input dims and parameters.
 * Both public functions validate the dims they read, multiply in 64 bits through SaturatedProduct
 * and let StoreRows turn a count too large for an int into an error.
 */
#include "krn/layer/detection_row_capacity.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace krni {

namespace {

// a x b x c of non-negative factors, saturated just past INT_MAX.
int64_t SaturatedProduct(int64_t a, int64_t b, int64_t c) {
    // One past INT_MAX is enough for StoreRows to see an overflow, and it keeps every intermediate
    // product small.
    const int64_t limit = static_cast<int64_t>(INT_MAX) + 1;
    int64_t product = 1;
    for (int64_t factor : {a, b, c}) {
        if (factor == 0) {
            return 0;
        }
        // Dividing first avoids an overflowing multiplication: 65536 x 65536 saturates because
        // 65536 exceeds 2^31 / 65536 = 32768. A later zero factor still returns 0.
        product = product > limit / factor ? limit : std::min(limit, product * factor);
    }
    return product;
}

Status StoreRows(int64_t count, const char* overflow_message, int* rows) {
    if (count > INT_MAX) {
        return Status(KRNERR_PARAM_ERR, overflow_message);
    }
    *rows = static_cast<int>(count);
    return Status();
}

}  // namespace

Status DetectionOutputRowCapacity(const DetectionOutputLayerParam& param, const DimsVector& location_dims,
                                  const DimsVector& prior_dims, int* rows) {
    if (location_dims.empty() || location_dims[0] < 0) {
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
    }
    const int64_t images = location_dims[0];
    int64_t per_image = std::max(param.keep_top_k, 1);
    if (param.keep_top_k < 0) {
        if (prior_dims.size() < 3 || prior_dims[2] < 0) {
            return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
        }
        int64_t per_class = prior_dims[2] / 4;
        if (param.top_k >= 0) {
            per_class = std::min<int64_t>(per_class, param.top_k);
        }
        // With 400 prior values, top_k 50 and 21 classes, per_class is min(100, 50) = 50 and an
        // image gets 1050 rows. The floor of 1 leaves room for the placeholder row.
        per_image = std::max<int64_t>(1, SaturatedProduct(std::max(param.num_classes, 0), per_class, 1));
    }
    return StoreRows(SaturatedProduct(images, per_image, 1), "DetectionOutputLayer output rows exceed the int range",
                     rows);
}

Status NonMaxSuppressionRowCapacity(const NonMaxSuppressionLayerParam& param, const DimsVector& box_dims,
                                    const DimsVector& score_dims, int* rows) {
    if (box_dims.size() < 2 || score_dims.size() < 2 || box_dims[0] < 0 || box_dims[1] < 0 || score_dims[1] < 0) {
        return Status(KRNERR_PARAM_ERR, "NonMaxSuppressionLayer has invalid inputs or outputs");
    }
    // The outer max turns a negative limit into 0, so SaturatedProduct receives no negative
    // factor.
    const int64_t per_class = std::max<int64_t>(0, std::min<int64_t>(param.max_output_boxes_per_class, box_dims[1]));
    return StoreRows(SaturatedProduct(box_dims[0], score_dims[1], per_class),
                     "NonMaxSuppressionLayer output rows exceed the int range", rows);
}

}  // namespace krni
