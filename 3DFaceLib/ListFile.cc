/*
 * Reads small text lists of numbers line by line into vectors. Integers go through ToInt, and rows
 * are cut by VQFace3D_splitAtBlanks, which keeps empty pieces; read_contour_landmarks turns those
 * into zeros while read_config drops them. Each reader opens its own file and keeps no state
 * between calls, and read_contour_landmarks is the one that throws when the file cannot be opened.
 */
#include "3DFaceLib/ListFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// atoi without its undefined overflow: out-of-range values saturate.
int ToInt(const char* text) {
    // strtol saturates at the limits of long, and the two checks narrow that to int: "3000000000"
    // gives 2147483647.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

}  // namespace

std::vector<std::string> VQFace3D_splitAtBlanks(const std::string& line) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t blank = line.find(' ', start);
        // A trailing blank leaves start equal to the line length, which substr accepts and answers
        // with an empty piece: "4 5 " gives "4", "5" and "".
        pieces.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) return pieces;
        start = blank + 1;
    }
}

void getPairFromTxt(const std::string& path, std::vector<int>& first, std::vector<int>& second,
                    const std::string& separator) {
    first.clear();
    second.clear();
    // An empty separator would be found at position 0 of every line.
    if (separator.empty()) return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find('#') != std::string::npos) continue;
        const size_t at = line.find(separator);
        if (at == std::string::npos) continue;
        first.push_back(ToInt(line.substr(0, at).c_str()));
        second.push_back(ToInt(line.c_str() + at + 1));
    }
}

std::vector<int> getIdxFromTxt(const std::string& path) {
    std::vector<int> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) values.push_back(ToInt(line.c_str()));
    return values;
}

std::vector<std::vector<int>> read_contour_landmarks(const std::string& path) {
    std::ifstream in(path);
    if (!in.is_open()) throw std::runtime_error("Could not open landmark file: " + path);
    std::vector<std::vector<int>> rows;
    std::string line;
    // The count is tested before getline, so the third line is still unread afterwards.
    for (int header = 0; header < 2 && std::getline(in, line); ++header) {
    }
    while (std::getline(in, line) && line != "}") {
        std::vector<int> row;
        for (const std::string& token : VQFace3D_splitAtBlanks(line)) row.push_back(ToInt(token.c_str()));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<cv::Point2f> read_landmarks_with_comma(const std::string& path) {
    std::vector<cv::Point2f> points;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream numbers(line);
        std::vector<float> values;
        float value = 0.f;
        while (numbers >> value) {
            values.push_back(value);
            // Swallows the separator, which would otherwise stop the next extraction; after the
            // last number it meets the end of the line and the loop stops.
            numbers.get();
        }
        if (values.size() >= 2) points.emplace_back(values[0], values[1]);
    }
    return points;
}

std::vector<float> read_config(const std::string& path) {
    std::vector<float> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        for (const std::string& token : VQFace3D_splitAtBlanks(line))
            if (!token.empty()) values.push_back(float(std::atof(token.c_str())));
    }
    return values;
}
