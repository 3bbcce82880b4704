/*
 * Finds at most one gesture box in a four-channel frame with a CenterNet-style network. Forward
 * calls detect, which letterboxes the frame to the square input, runs the pass and hands the
 * output maps to DecodeBoxes; processOutput then copies the box into the caller's items.
 * DecodeBoxes has to undo exactly the scaling and centring that Letterbox applied, so the two must
 * change together. The free functions beside the class compute box overlap and sort row indices by
 * score.
 */
#include "sdk/detectors/gesture_detect_centernet.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "krn/core/macro.h"
#include "sdk/foundation/detect_common_item_params.h"

namespace vqailib {

namespace {

// A heat logit of at least this scores at least 0.4 after the sigmoid.
constexpr float kCenternetMinLogit = -0.405465f;
constexpr double kCenternetMinScore = 0.4;
// Both codes come from DecodeBoxes. detect passes the first on unchanged, but logs the second and
// returns -1 for it, so its callers see -1 in both cases.
constexpr int kCenternetNoBox = -1;
constexpr int kCenternetShortOutput = -2;

// Gives null for an output that is absent or shorter than needed, so the decoder can index up to
// needed without further checks.
const std::vector<float>* FindCenternetOutput(const std::map<std::string, std::vector<float>>& outputs,
                                              const char* name, size_t needed) {
    const auto found = outputs.find(name);
    return found != outputs.end() && found->second.size() >= needed ? &found->second : nullptr;
}

}  // namespace

float mySigmoid(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

// Corners are inclusive, hence the + 1 on each side. For (0, 0, 9, 9) and (5, 0, 14, 9) the areas
// are 100 each, the overlap is 5 x 10 = 50 and the result is 50 / 150, about 0.33. Boxes apart
// from each other give 0 through the clamped width or height.
float iou(VQBbox a, VQBbox b) {
    const float area_a = static_cast<float>(a.x2 - a.x1 + 1) * static_cast<float>(a.y2 - a.y1 + 1);
    const float area_b = static_cast<float>(b.x2 - b.x1 + 1) * static_cast<float>(b.y2 - b.y1 + 1);
    const float w = std::max(0.0f, static_cast<float>(std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1));
    const float h = std::max(0.0f, static_cast<float>(std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1));
    const float inter = w * h;
    const float uni = area_a + area_b - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

// Sorts indices, not rows, ascending by column 4. The pivot's place is a hole that is filled from
// the high end, then from the low end, until both meet. Scores 0.5, 0.9, 0.2 with order {0, 1, 2}
// become {2, 0, 1}, and 1, the pivot's final position, is returned.
int partition(std::vector<int>* order, const float (*rows)[6], int low, int high) {
    std::vector<int>& o = *order;
    const int pivot = o[static_cast<size_t>(low)];
    const float pivot_score = rows[pivot][4];
    while (low < high) {
        while (low < high && rows[o[static_cast<size_t>(high)]][4] >= pivot_score) {
            --high;
        }
        o[static_cast<size_t>(low)] = o[static_cast<size_t>(high)];
        while (low < high && rows[o[static_cast<size_t>(low)]][4] < pivot_score) {
            ++low;
        }
        o[static_cast<size_t>(high)] = o[static_cast<size_t>(low)];
    }
    o[static_cast<size_t>(low)] = pivot;
    return low;
}

// Recurses into the left part and loops over the right one. The bounds check covers positions in
// order only; the indices stored there must be valid rows.
void quickSort(std::vector<int>* order, const float (*rows)[6], int low, int high) {
    if (order == nullptr || rows == nullptr || low < 0 || high >= static_cast<int>(order->size())) {
        return;
    }
    while (low < high) {
        const int mid = partition(order, rows, low, high);
        quickSort(order, rows, low, mid - 1);
        low = mid + 1;
    }
}

GestureDetectCenternet::GestureDetectCenternet() {
    input_convert_param_.scale = {0.013569f, 0.014312f, 0.014106f, 0.0f};
    input_convert_param_.bias = {-1.411764f, -1.631386f, -1.690647f, 1.0f};
}

GestureDetectCenternet::~GestureDetectCenternet() = default;

// detect fills boxes only on success, so after a failure or without a find the caller's items stay
// unchanged and only the code tells.
int GestureDetectCenternet::Forward(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items, int) {
    std::vector<VQBbox> boxes;
    const int code = detect(frame, &boxes);
    if (items != nullptr) {
        processOutput(items, &boxes);
    }
    return code;
}

int GestureDetectCenternet::Letterbox(const cv::Mat& frame, cv::Mat* input) {
    // The long side is scaled to the input side and the short side follows: a 1280 x 720 frame
    // gets scale 0.1 and becomes 128 x 72, with 28 black rows above and below.
    const double scale = static_cast<double>(kInputSide) / std::max(frame.rows, frame.cols);
    const double new_rows = std::round(frame.rows * scale);
    const double new_cols = std::round(frame.cols * scale);
    // Very narrow frames end here: 1000 x 3 scales the short side to 0.384, which rounds to 0 and
    // could not be resized.
    if (new_rows < 1 || new_rows > kInputSide + 1 || new_cols < 1 || new_cols > kInputSide + 1) {
        return -110;
    }
    const int rows = static_cast<int>(new_rows);
    const int cols = static_cast<int>(new_cols);
    cv::Mat scaled;
    cv::resize(frame, scaled, cv::Size(cols, rows), 0, 0, cv::INTER_LINEAR);
    // Negative halves (a 129 side) add no border; the last resize absorbs it.
    const int pad_rows = std::max(0, (kInputSide - rows) / 2);
    const int pad_cols = std::max(0, (kInputSide - cols) / 2);
    cv::Mat bordered;
    cv::copyMakeBorder(scaled, bordered, pad_rows, pad_rows, pad_cols, pad_cols, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
    if (bordered.rows == kInputSide && bordered.cols == kInputSide) {
        *input = std::move(bordered);
    } else {
        // An odd remainder leaves the image one short: 71 rows get 28 on each side, making 127,
        // and this resize stretches them to 128.
        cv::resize(bordered, *input, cv::Size(kInputSide, kInputSide), 0, 0, cv::INTER_LINEAR);
    }
    return 0;
}

int GestureDetectCenternet::DecodeBoxes(const std::map<std::string, std::vector<float>>& outputs, int grid_h,
                                        int grid_w, int rows, int cols, std::vector<VQBbox>* boxes) {
    if (grid_h <= 0 || grid_w <= 0 || rows <= 0 || cols <= 0) {
        return kCenternetShortOutput;
    }
    const size_t area = static_cast<size_t>(grid_h) * static_cast<size_t>(grid_w);
    const std::vector<float>* heat = FindCenternetOutput(outputs, "output", area);
    // "wh" and "reg" hold two planes of area values each: the x part first, the y part starting at
    // index area.
    const std::vector<float>* size = FindCenternetOutput(outputs, "wh", 2 * area);
    const std::vector<float>* offset = FindCenternetOutput(outputs, "reg", 2 * area);
    const std::vector<float>* pooled = FindCenternetOutput(outputs, "mphm", area);
    if (!heat || !size || !offset || !pooled) {
        return kCenternetShortOutput;
    }
    // The best candidate; a later one replaces it only with a higher score.
    bool found = false;
    float best[5] = {0, 0, 0, 0, 0};
    for (int y = 0; y < grid_h; ++y) {
        for (int x = 0; x < grid_w; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(grid_w) + static_cast<size_t>(x);
            const float v = (*heat)[at];
            // A cell stays only if its heat equals the pooled value exactly, the usual CenterNet
            // test for a local peak. The negated comparison also drops NaN. Testing the logit
            // first spares the exponential for weak cells.
            if (!(v >= kCenternetMinLogit) || v != (*pooled)[at]) {
                continue;
            }
            const float score = mySigmoid(v);
            // On equal scores the earlier cell in row order wins.
            if (!(static_cast<double>(score) > kCenternetMinScore) || (found && !(score > best[4]))) {
                continue;
            }
            const float w = (*size)[at];
            const float h = (*size)[area + at];
            // The centre is the cell position plus its offset, in cells: x = 16 with offset 0.5
            // and width 8 spans 12.5 to 20.5.
            const float cx = static_cast<float>(x) + (*offset)[at];
            const float cy = static_cast<float>(y) + (*offset)[area + at];
            best[0] = static_cast<float>(cx - w * 0.5);
            best[1] = static_cast<float>(cy - h * 0.5);
            best[2] = static_cast<float>(cx + w * 0.5);
            best[3] = static_cast<float>(cy + h * 0.5);
            best[4] = score;
            found = true;
        }
    }
    if (!found) {
        return kCenternetNoBox;
    }
    // The letterbox centred the short side: its border, in cells, comes off
    // before cells become frame pixels.
    const int long_side = std::max(rows, cols);
    const int short_side = std::min(rows, cols);
    const double grid = grid_w;
    // For a 1280 x 720 frame on a 32-cell grid the image covers 18 rows of cells, so pad is 7 and
    // per_cell is 40; a y of 12.5 becomes (12.5 - 7) x 40 = 220. A square frame has pad 0. grid_w
    // serves both axes, so the grid is taken as square.
    const double pad = (grid - static_cast<double>(short_side) * grid / long_side) * 0.5;
    const double pad_x = cols <= rows ? pad : 0.0;
    const double pad_y = cols <= rows ? 0.0 : pad;
    const double per_cell = static_cast<double>(long_side) / grid;
    // Truncates toward zero and does not clip to the frame, so a box near an edge can have
    // negative or too large corners.
    auto to_pixels = [per_cell](float value, double pad_axis) {
        const double v = (value - pad_axis) * per_cell;
        // A model's NaN sizes give 0; huge ones the int limits.
        return v == v ? static_cast<int>(std::min(std::max(v, -2147483648.0), 2147483647.0)) : 0;
    };
    VQBbox box;
    box.x1 = to_pixels(best[0], pad_x);
    box.y1 = to_pixels(best[1], pad_y);
    box.x2 = to_pixels(best[2], pad_x);
    box.y2 = to_pixels(best[3], pad_y);
    box.score = best[4];
    // Replaces whatever the list held, so a successful decode leaves exactly one box.
    boxes->assign(1, box);
    return 0;
}

int GestureDetectCenternet::detect(const cv::Mat& frame, std::vector<VQBbox>* boxes) {
    if (boxes == nullptr || frame.empty() || frame.type() != CV_8UC4) {
        return -101;
    }
    cv::Mat input;
    const int letterboxed = Letterbox(frame, &input);
    if (letterboxed != 0) {
        return letterboxed;
    }
    // Starts as a failure, so when the pass is skipped dims stays empty, the null outputs pointer
    // is not dereferenced and the error path below is taken.
    int status = -33;
    std::map<std::string, std::vector<float>>* outputs = nullptr;
    // The pixels are read as an input of the network's size: anything but
    // a 128 x 128 input would be read past them.
    if (instance_ && input_shape_[2] == kInputSide && input_shape_[3] == kInputSide) {
        outputs = ForwardBaseMulti({{"input", input.data}}, &status);
    }
    // The grid's height and width come from dimensions 2 and 3 of "output"; any shape without four
    // dimensions counts as a failed pass.
    const std::vector<int> dims = status == 0 ? GetAllOutputDimsInner()["output"] : std::vector<int>();
    const int code = dims.size() == 4 ? DecodeBoxes(*outputs, dims[2], dims[3], frame.rows, frame.cols, boxes)
                                      : kCenternetShortOutput;
    if (code == kCenternetShortOutput) {
        LOGE("gesture tracking forward fail image1:\n");
        return -1;
    }
    return code;
}

// Overwrites items by position and appends only past their end: with three items and one box, the
// first is replaced and the other two stay.
int GestureDetectCenternet::processOutput(std::vector<VQDetectCommonItemParams>* items, std::vector<VQBbox>* boxes) {
    if (items == nullptr || boxes == nullptr) {
        return 0;
    }
    for (size_t k = 0; k < boxes->size(); ++k) {
        const VQBbox& box = (*boxes)[k];
        VQDetectCommonItemParams item;
        item.frame.x = static_cast<float>(box.x1);
        item.frame.y = static_cast<float>(box.y1);
        // Each corner becomes a float before the subtraction, because corners clamped to the int
        // limits would overflow an int difference.
        item.frame.w = static_cast<float>(box.x2) - static_cast<float>(box.x1);
        item.frame.h = static_cast<float>(box.y2) - static_cast<float>(box.y1);
        item.frame.confidence = box.score;
        if (k < items->size()) {
            (*items)[k] = std::move(item);
        } else {
            items->push_back(std::move(item));
        }
    }
    return 0;
}

// Turns corners into origin and size: (10, 20, 50, 80) is stored as 10, 20, 40, 60. Each call adds
// an entry and leaves the earlier ones in place.
void GestureDetectCenternet::setFaceBox(float x1, float y1, float x2, float y2) {
    face_boxes_.push_back(FaceBox{x1, y1, x2 - x1, y2 - y1, {0.0f, 0.0f}});
}

}  // namespace vqailib
