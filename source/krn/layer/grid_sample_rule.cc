/*
 * Tests a sampling record and its dims against the one supported combination and returns the text
 * of the first mismatch, with the record's modes tested ahead of the dims.
 */
#include "krn/layer/grid_sample_rule.h"

#include "krn/utils/string_format.h"

namespace krni {

std::string GridSampleRefusal(const GridSampleLayerParam& param, const DimsVector& data, const DimsVector& grid) {
    if (param.mode != 2) {
        return "mode " + std::to_string(param.mode) + " is not supported: the sampling is bilinear (mode 2)";
    }
    if (param.pad_type != 0) {
        return "pad type " + std::to_string(param.pad_type) +
               " is not supported: a tap outside the data reads zero (pad type 0)";
    }
    if (param.align_corners != 0) {
        return "align_corners " + std::to_string(param.align_corners) +
               " is not supported: -1 and 1 are the outer edges of the border pixels (align_corners 0)";
    }
    if (data.size() != 4) {
        return "data of dims " + DimsToString(data) + " is not supported: the data is (N, C, H, W)";
    }
    // The rank tests come first so that data[0], grid[0] and grid[3] exist when read. Data
    // {2,3,8,8} with a grid {1,5,6,2} is refused, as batch 1 differs from 2.
    if (grid.size() != 4 || grid[0] != data[0] || grid[3] != 2) {
        return "a grid of dims " + DimsToString(grid) + " does not fit data of dims " + DimsToString(data) +
               ": the grid is (N, Hg, Wg, 2)";
    }
    return "";
}

}  // namespace krni
