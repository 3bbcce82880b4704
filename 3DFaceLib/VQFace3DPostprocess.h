#ifndef NIMBO_3DFACELIB_VQFACE3DPOSTPROCESS_H_
#define NIMBO_3DFACELIB_VQFACE3DPOSTPROCESS_H_

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "3DFaceLib/TemporalFilter.h"
#include "3DFaceLib/VQFace3DEyeInfo.h"
#include "3DFaceLib/VQFace3DSmoothLRU.h"

// Temporal post-processing of the 52 output weights of a face: eye-roll
// adjustment, a per-face temporal filter, then a per-slot curve, gain and
// clamp. Driven by a table of 52 rows (the bundle's "configVEE.txt"): slot,
// window, strength, curve gain, curve steepness, curve threshold, output
// gain, upper clamp. Not thread-safe: one owner.
class VQFace3DPostprocess {
public:
    // Loads the table and sizes the per-slot lists; on success drops every
    // filter and sets the LRU capacity. Returns 0, or −4 (nothing reset) when
    // the table does not hold 52 rows of eight values.
    int init(const char* config, int capacity);
    // Appends rows to the table: from the default table for null, from the
    // file when config ends in ".txt" ('#' lines dropped; the default table
    // after printing "vee_open the file is error!" when it cannot be
    // opened), else from config as text. Returns 0.
    int loadConfig(const char* config);
    // Appends the 52 rows of the built-in table. Returns 0.
    int defaultConfig();
    // Appends one row per line that yields a number: blank-separated floats,
    // a token starting with '#' ending the line. Returns 0.
    int parseString(const std::string& text);
    // windows and strengths from table columns 1 and 2; −4 unless the table
    // has exactly 52 rows of at least eight values.
    int initByConfig();
    int SetLRUCapacity(int capacity);
    // Drops every face's filter.
    void reset();
    // Processes 52 weights in place for a face (points: 83-point layout).
    // use_filter 0 skips the temporal filter but still counts the frame.
    // false, with weights and state unchanged, for null weights, fewer than
    // 83 points, or before a successful init.
    bool nextFrame(float* weights, const std::vector<cv::Point2f>& points83, int face_id, int use_filter);
    // Clamp pairs (slot, limit) of table row index + 58; nothing when absent.
    void setSomeMouthCoeZeros(float* weights, int index);
    TemporalFilter CreateTemporal() const;
    // A copy of the face's filter, or a new one.
    TemporalFilter GetTemporalFromMap(int face_id) const;
    // Stores the filter and counts the frame in the LRU; an evicted face
    // (other than id 0) loses its filter. Returns 0.
    int SetTemporalToMap(int face_id, const TemporalFilter& filter);

    // The text of the built-in table.
    static std::string DefaultConfigText();

    VQFace3DSmoothLRU lru;
    std::vector<int> windows;
    std::vector<float> strengths;
    int frameCounter = 0;
    int frameCounterLimit = 10000;
    std::map<int, TemporalFilter> filters;
    std::vector<std::vector<float>> table;
    VQFace3DEyeInfo eyeInfo;

private:
    void CountFrame(int face_id);
};

// Pieces of text between matches of the regular expression separator
// (ECMAScript), empty pieces included.
std::vector<std::string> strSplit(const std::string& text, const std::string& separator);

#endif  // NIMBO_3DFACELIB_VQFACE3DPOSTPROCESS_H_
