#ifndef NIMBO_3DFACELIB_LISTFILE_H_
#define NIMBO_3DFACELIB_LISTFILE_H_

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Small text lists of the 3D face model bundle. Lines end at a line feed (a
// carriage return stays in the line). Numbers convert as atoi / atof do:
// leading blanks skipped, a token that does not start with a number is 0,
// trailing characters ignored; integers beyond the int range saturate.
// A file that cannot be opened gives an empty result unless said otherwise.

// Pairs "first<sep>second" per line into two parallel lists (both cleared
// first). Lines holding "#" anywhere or lacking the separator are skipped.
void getPairFromTxt(const std::string& path, std::vector<int>& first, std::vector<int>& second,
                    const std::string& separator);
// One integer per line, in file order; an empty line gives 0.
std::vector<int> getIdxFromTxt(const std::string& path);
// Skips two header lines, then one row of blank-separated integers per line
// until a line that is exactly "}" or the end of the file. Every blank
// separates, so two blanks in a row or a trailing blank give a 0. Throws
// std::runtime_error "Could not open landmark file: <path>" when the file
// cannot be opened.
std::vector<std::vector<int>> read_contour_landmarks(const std::string& path);
// One point per line from numbers each followed by one separator character
// (as a rule a comma), until the first empty line or the end of the file.
// A line with fewer than two numbers gives no point.
std::vector<cv::Point2f> read_landmarks_with_comma(const std::string& path);
// Every non-empty blank-separated token of every line as a float, in order.
std::vector<float> read_config(const std::string& path);

// The pieces of line between single blanks, empty pieces included (an empty
// line is one empty piece); only ' ' separates.
std::vector<std::string> VQFace3D_splitAtBlanks(const std::string& line);

#endif  // NIMBO_3DFACELIB_LISTFILE_H_
