/*
 * Smooths and shapes 52 weights per face, frame after frame, driven by a text table. init parses
 * the table, checks its shape and derives the window and strength lists; until it has succeeded
 * once, nextFrame refuses to run. A frame then passes through the eye-roll step, the face's own
 * temporal filter and the table's curve, gain and clamp. Counting each processed frame keeps the
 * filter map and the LRU in step, so a face pushed out of the LRU loses its filter. Rows apply by
 * their position in the table: column 0, the slot number, is not read.
 */
#include "3DFaceLib/VQFace3DPostprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

namespace {

constexpr int kRowCount = kVQFace3DSlotCount;
constexpr int kRowValues = 8;
constexpr int kLandmarks = 83;
constexpr int kBadTable = -4;

// Strength of the built-in table per slot: brows, nose and cheek puff 0.4,
// eyes 2.5, the rest 4.0.
const char* DefaultStrength(int slot) {
    static const int kSoft[] = {0, 4, 8, 13, 18, 40, 48, 50};
    static const int kEyes[] = {2, 3, 14, 22, 24, 25, 26, 30, 34, 37, 39, 42, 45, 51};
    if (std::find(std::begin(kSoft), std::end(kSoft), slot) != std::end(kSoft)) return "0.4";
    if (std::find(std::begin(kEyes), std::end(kEyes), slot) != std::end(kEyes)) return "2.5";
    return "4.0";
}

// Truncates like a cast, but saturates and maps NaN to 0 (which the filter
// refuses) instead of overflowing.
int ToWindow(float value) {
    if (std::isnan(value)) return 0;
    // Both limits fit in an int, whose maximum is 2147483647, so the later conversion cannot
    // overflow; within them 5.9 gives 5.
    if (value >= 2e9f) return 2000000000;
    if (value <= -2e9f) return -2000000000;
    return int(value);
}

bool EndsWithTxt(const char* text) {
    const size_t n = std::strlen(text);
    return n >= 4 && std::strcmp(text + n - 4, ".txt") == 0;
}

}  // namespace

std::vector<std::string> strSplit(const std::string& text, const std::string& separator) {
    try {
        // The token iterators keep a pointer to the regex, so it needs a name and must outlive
        // them. The separator is a pattern, so characters such as '.' need escaping.
        const std::regex pattern(separator, std::regex::ECMAScript);
        return {std::sregex_token_iterator(text.begin(), text.end(), pattern, -1), std::sregex_token_iterator()};
    } catch (const std::regex_error&) {
        // A malformed pattern yields the whole text as one piece instead of an exception.
        return {text};
    }
}

std::string VQFace3DPostprocess::DefaultConfigText() {
    std::string text = "\n    ## Version Internal52ex_v_0_0_8\n    # VQAppleBlendshapeName order\n";
    for (int slot = 0; slot < kRowCount; ++slot) {
        // Slot 5 becomes "5 5 4.0 1.0 1.0 0.0 1.0 1.0 #VQApple_" plus its name: exactly the eight
        // values initByConfig demands, since parseString stops at the '#' token.
        text += "    " + std::to_string(slot) + " 5 " + DefaultStrength(slot) + " 1.0 1.0 0.0 1.0 1.0 #VQApple_" +
                VQFace3D_slotName(slot) + "\n";
    }
    return text + "    ";
}

int VQFace3DPostprocess::init(const char* config, int capacity) {
    loadConfig(config);
    // loadConfig returns 0 even for text without usable rows, so the table is judged here. On
    // failure the filters, the LRU capacity and the counter keep their values.
    const int status = initByConfig();
    if (status != 0) return status;
    reset();
    lru.Init(capacity);
    frameCounter = 0;
    frameCounterLimit = 10000;
    return 0;
}

int VQFace3DPostprocess::loadConfig(const char* config) {
    if (!config) return defaultConfig();
    if (!EndsWithTxt(config)) return parseString(config);
    std::ifstream in(config);
    if (!in.is_open()) {
        std::printf("vee_open the file is error!\n");
        return defaultConfig();
    }
    std::string text, line;
    while (std::getline(in, line)) {
        // Catches '#' in the first column only; indented comment lines are left to parseString,
        // which ends them at the '#' token.
        if (!line.empty() && line[0] == '#') continue;
        text += line + "\n";
    }
    return parseString(text);
}

int VQFace3DPostprocess::defaultConfig() { return parseString(DefaultConfigText()); }

int VQFace3DPostprocess::parseString(const std::string& text) {
    for (const std::string& line : strSplit(text, "\n")) {
        if (line.empty()) continue;
        std::vector<float> row;
        for (const std::string& token : strSplit(line, " ")) {
            // Indentation and runs of blanks produce empty tokens. A word that is not a number
            // still takes a column, because atof gives 0 for it.
            if (token.empty()) continue;
            if (token[0] == '#') break;
            row.push_back(float(std::atof(token.c_str())));
        }
        if (!row.empty()) table.push_back(std::move(row));
    }
    return 0;
}

int VQFace3DPostprocess::initByConfig() {
    // Both checks come before the lists are resized: nextFrame takes 52 windows as the sign of a
    // finished init.
    if (table.size() != size_t(kRowCount)) return kBadTable;
    for (const auto& row : table)
        if (row.size() < size_t(kRowValues)) return kBadTable;
    windows.resize(kRowCount);
    strengths.resize(kRowCount);
    for (int i = 0; i < kRowCount; ++i) {
        windows[size_t(i)] = ToWindow(table[size_t(i)][1]);
        strengths[size_t(i)] = table[size_t(i)][2];
    }
    return 0;
}

int VQFace3DPostprocess::SetLRUCapacity(int capacity) { return lru.SetCapacity(capacity); }

void VQFace3DPostprocess::reset() { filters.clear(); }

TemporalFilter VQFace3DPostprocess::CreateTemporal() const {
    TemporalFilter filter;
    filter.init(windows, kRowCount, strengths);
    return filter;
}

// Does not insert: a new filter is kept only once it is handed to SetTemporalToMap.
TemporalFilter VQFace3DPostprocess::GetTemporalFromMap(int face_id) const {
    const auto it = filters.find(face_id);
    return it != filters.end() ? it->second : CreateTemporal();
}

int VQFace3DPostprocess::SetTemporalToMap(int face_id, const TemporalFilter& filter) {
    filters[face_id] = filter;
    CountFrame(face_id);
    return 0;
}

void VQFace3DPostprocess::CountFrame(int face_id) {
    ++frameCounter;
    const int evicted = lru.Put(face_id, frameCounter);
    // Put returns −1 when nothing was evicted. The evicted id is never face_id itself, which has
    // just moved to the front.
    if (evicted > 0) filters.erase(evicted);
    // With the limit at 10000, a count of 10001 wraps to 1. The modulo is reached only for a
    // positive limit, so it cannot divide by zero.
    if (frameCounter > frameCounterLimit && frameCounterLimit > 0) frameCounter %= frameCounterLimit;
}

bool VQFace3DPostprocess::nextFrame(float* weights, const std::vector<cv::Point2f>& points83, int face_id,
                                    int use_filter) {
    if (!weights || points83.size() < size_t(kLandmarks) || windows.size() != size_t(kRowCount)) return false;
    float xy[2 * kLandmarks];
    for (int i = 0; i < kLandmarks; ++i) {
        xy[2 * i] = points83[size_t(i)].x;
        xy[2 * i + 1] = points83[size_t(i)].y;
    }
    // Runs before the temporal filter, which is therefore fed the weights as this step leaves
    // them.
    eyeInfo.getEyeRollInfo(xy, weights, 0.15f, -0.15f, 0.3f, -0.01f, 0.1f, -0.1f);

    // The face's filter is updated where it is stored.
    auto it = filters.find(face_id);
    if (it == filters.end()) it = filters.emplace(face_id, CreateTemporal()).first;
    TemporalFilter& filter = it->second;
    // A filter whose table windows it refused leaves the face unfiltered.
    if (use_filter != 0 && filter.ready()) {
        filter.push(weights);
        filter.feature.SetFacePoint(points83);
        float e0 = 0.f, e1 = 0.f;
        filter.feature.GetEyeFeature(e0, e1);
        filter.push_back_facefeature({e0, e1});
        filter.filter(weights, filter.calc_eye_weightByFaceFeature(1.0f));
    }
    const size_t rows = std::min(table.size(), size_t(kRowCount));
    for (size_t j = 0; j < rows; ++j) {
        const std::vector<float>& row = table[j];
        if (row.size() < size_t(kRowValues)) continue;
        float& w = weights[j];
        // The order matters: a curve result of 0.8 with gain 1.5 becomes 1.2, and clamp 1.0 then
        // cuts it to 1.0. The floor at 0 comes last, so it wins even over a negative upper clamp.
        VQFace3D_smoothUp3(w, row[3], row[4], 1.0f, row[5]);
        w *= row[6];
        w = std::min(w, row[7]);
        w = std::max(w, 0.f);
    }
    CountFrame(face_id);
    return true;
}

void VQFace3DPostprocess::setSomeMouthCoeZeros(float* weights, int index) {
    // Summed in 64 bits, so an index near the int maximum cannot overflow before the range check.
    const int64_t r = int64_t(index) + 58;
    if (!weights || r < 0 || r >= int64_t(table.size())) return;
    const std::vector<float>& row = table[size_t(r)];
    for (size_t k = 1; k + 1 < row.size(); k += 2) {
        // Written as a negated range test so that a NaN slot is skipped too, before the conversion
        // to int.
        if (!(row[k] >= 0.f && row[k] < float(kRowCount))) continue;
        const int slot = int(row[k]);
        const float limit = row[k + 1];
        // The sign picks the direction: limit 0.3 caps the weight at 0.3, while −0.3 raises it to
        // at least 0.3.
        weights[slot] = limit >= 0.f ? std::min(weights[slot], limit) : std::max(weights[slot], std::fabs(limit));
    }
}
