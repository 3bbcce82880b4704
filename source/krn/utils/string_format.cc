/*
 * Turns numbers, mat types, dimension lists and raw bytes into display text, and orders named
 * lists of numbers for listing. Nothing is carried over from one call to the next. Table lays out
 * cells that are already strings, so values go through a converter first; it measures all the
 * cells, then writes the lines, padding through FormatRow.
 */
#include "krn/utils/string_format.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

namespace krni {

std::string DoubleToString(double value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << value;
    return out.str();
}

std::string DoubleToStringFilter(double value) {
    // Only an exact zero is blank: 0.0001 still gives "0.000", because the test comes before the
    // rounding.
    return value == 0.0 ? "" : DoubleToString(value);
}

std::string IntToString(int value) {
    return std::to_string(value);
}

std::string MatTypeToString(MatType type) {
    switch (type) {
        case N8UC3:
            return "N8UC3";
        case N8UC4:
            return "N8UC4";
        case NGRAY:
            return "NGRAY";
        case NNV21:
            return "NNV21";
        case NNV12:
            return "NNV12";
        case NCHW_FLOAT:
            return "NCHW_FLOAT";
        case NC_INT32:
            return "NC_INT32";
        case RESERVED_BFP16_TEST:
            return "RESERVED_BFP16_TEST";
        case RESERVED_FP16_TEST:
            return "RESERVED_FP16_TEST";
        case RESERVED_INT8_TEST:
            return "RESERVED_INT8_TEST";
        default:
            return "INVALID Mat Type";
    }
}

std::string DimsToString(std::vector<int> dims) {
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += std::to_string(dims[i]);
    }
    return text + "]";
}

std::vector<std::pair<std::string, std::vector<float>>> SortMapByValue(std::map<std::string, std::vector<float>> map) {
    // The map is this function's own copy, so its lists can be moved out; the keys are const
    // inside a map and are copied.
    std::vector<std::pair<std::string, std::vector<float>>> entries(std::make_move_iterator(map.begin()),
                                                                    std::make_move_iterator(map.end()));
    // Rank 0: a number, 1: NaN, 2: no number. A NaN compared directly would
    // break the strict weak order the sort relies on.
    auto rank = [](const std::vector<float>& v) { return v.empty() ? 2 : (std::isnan(v[0]) ? 1 : 0); };
    // Stability keeps ties in key order: a:[1], b:[], c:[3], d:[NaN], e:[1] comes out as c, a, e,
    // d, b.
    std::stable_sort(entries.begin(), entries.end(), [&rank](const auto& a, const auto& b) {
        const int ra = rank(a.second), rb = rank(b.second);
        if (ra != rb) {
            return ra < rb;
        }
        // Testing the rank first keeps an empty list from being indexed, and leaves two NaN
        // entries or two empty ones equal.
        return ra == 0 && a.second[0] > b.second[0];
    });
    return entries;
}

std::ostream& FormatRow(std::ostream& out, int width) {
    // The width lasts for one output only, while the right alignment stays set on the stream.
    // Longer text is not cut.
    return out << std::right << std::setw(width);
}

std::string UcharToString(const unsigned char* data, int length) {
    if (data == nullptr || length <= 0) {
        return "";
    }
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
}

template <>
std::string ToString<float>(float value) {
    std::ostringstream out;
    out << std::showpoint << value;
    return out.str();
}

std::string StringFormatter::Table(const std::string& title, const std::vector<std::string>& header,
                                   const std::vector<std::vector<std::string>>& rows) {
    if (header.empty()) {
        return "";
    }
    const size_t columns = header.size();
    std::vector<size_t> widths(columns);
    for (size_t i = 0; i < columns; ++i) {
        widths[i] = header[i].size();
        for (const auto& row : rows) {
            if (i < row.size()) {
                widths[i] = std::max(widths[i], row[i].size());
            }
        }
    }
    // A column takes its width plus a space before and " |" after; the 1 is the leading bar.
    // Widths 4 and 2 give 3 * 2 + 1 + 6 = 13.
    size_t rule_length = 3 * columns + 1;
    for (size_t w : widths) {
        rule_length += w;
    }
    const std::string rule(rule_length, '-');

    static const std::string kEmpty;
    std::ostringstream out;
    auto write_row = [&](const std::vector<std::string>& cells) {
        out << "|";
        for (size_t i = 0; i < columns; ++i) {
            out << " ";
            // The cell must be the first output after FormatRow, or the bar would take the
            // padding.
            FormatRow(out, static_cast<int>(widths[i])) << (i < cells.size() ? cells[i] : kEmpty) << " |";
        }
        out << "\n";
    };

    out << rule << "\n";
    // The field ends half a title past the middle: rule 13 and title 4 give 6 + 2 = 8, so 4 blanks
    // precede the title.
    FormatRow(out, static_cast<int>(rule_length / 2 + title.size() / 2)) << title << "\n";
    out << rule << "\n";
    write_row(header);
    out << rule << "\n";
    for (const auto& row : rows) {
        write_row(row);
    }
    out << rule << "\n";
    return out.str();
}

}  // namespace krni
