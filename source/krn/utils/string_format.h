#ifndef KRN_UTILS_STRING_FORMAT_H_
#define KRN_UTILS_STRING_FORMAT_H_

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "krn/core/common.h"

namespace krni {

// Fixed notation, three decimals: 2.5 -> "2.500".
std::string DoubleToString(double value);
// "" for a zero of either sign, else DoubleToString.
std::string DoubleToStringFilter(double value);

std::string IntToString(int value);

// Name of a mat type; "INVALID Mat Type" for a value without one.
std::string MatTypeToString(MatType type);

// "[1, 3, 224, 224]"; "[]" when empty.
std::string DimsToString(std::vector<int> dims);

// Entries ordered by the first number of their lists, largest first; entries
// with a NaN first and then those with an empty list go last.
std::vector<std::pair<std::string, std::vector<float>>> SortMapByValue(std::map<std::string, std::vector<float>> map);

// Right alignment and field width for the next output on out.
std::ostream& FormatRow(std::ostream& out, int width);

// The bytes as a string, zero bytes included; "" for null data or length <= 0.
std::string UcharToString(const unsigned char* data, int length);

template <typename T>
std::string ToString(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Six significant digits, decimal point and trailing zeros always shown:
// 1 -> "1.00000", 1e-5 -> "1.00000e-05".
template <>
std::string ToString<float>(float value);

class StringFormatter {
public:
    // A text table: rule, centred title, rule, header row, rule, rows, rule.
    // Columns are as many as header cells; a row's extra cells are not shown
    // and its missing cells are blank. "" when header is empty.
    static std::string Table(const std::string& title, const std::vector<std::string>& header,
                             const std::vector<std::vector<std::string>>& rows);
};

}  // namespace krni

#endif  // KRN_UTILS_STRING_FORMAT_H_
