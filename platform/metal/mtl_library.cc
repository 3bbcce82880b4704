/*
 * Turns a text list of kernel names into a library and finds functions in it by name. FromFile
 * checks the file's kind and size, then parses it line by line and gives up at the first bad name,
 * so a caller gets the full list or nothing. Whether a kernel exists is not checked at load:
 * newFunctionWithName looks it up on each request, so a listed name without a kernel loads and
 * gives null later.
 */
#include "platform/metal/mtl_library.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include <sys/stat.h>

#include "platform/foundation/ns_error.h"

namespace {

constexpr std::streamoff kMaxLibraryBytes = 1 << 20;
constexpr size_t kMaxNameLength = 255;

// Compares with plain character ranges, so the locale plays no part. For example blur_3x3 passes,
// while 3x3 and blur-3 do not.
bool IsKernelName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    auto word = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!word(name[0])) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [&](char c) { return word(c) || (c >= '0' && c <= '9'); });
}

std::string Trimmed(const std::string& line) {
    // The carriage return is included because getline removes only the newline, and files with
    // CRLF line ends would otherwise fail the name check.
    const char* space = " \t\r";
    const size_t first = line.find_first_not_of(space);
    if (first == std::string::npos) {
        return "";
    }
    // For two spaces, "blur" and a trailing space, first is 2 and the last kept position is 5, so
    // the length is 5 - 2 + 1 = 4.
    return line.substr(first, line.find_last_not_of(space) - first + 1);
}

void SetError(std::shared_ptr<NSError>* error, int64_t code, const std::string& description) {
    if (error) {
        *error = NSError::errorWithDescription(MTLLibraryErrorDomain, code, description);
    }
}

}  // namespace

MTLFunction::MTLFunction(std::shared_ptr<MTLDevice> device, std::string name, mtl_standin::Kernel kernel)
    : device_(std::move(device)), name_(std::move(name)), kernel_(kernel) {}

MTLLibrary::MTLLibrary(std::shared_ptr<MTLDevice> device, std::vector<std::string> names)
    : device_(std::move(device)), names_(std::move(names)) {}

std::shared_ptr<MTLLibrary> MTLLibrary::FromFile(std::shared_ptr<MTLDevice> device, const std::string& path,
                                                 std::shared_ptr<NSError>* error) {
    struct stat info;
    std::ifstream file;
    // Only regular files are opened, so a directory is reported as not found, and a named pipe
    // cannot block the open.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // Opening at the end lets tellg below give the file size.
        file.open(path, std::ios::binary | std::ios::ate);
    }
    if (!file.is_open()) {
        SetError(error, MTLLibraryErrorFileNotFound, "library file not found: " + path);
        return nullptr;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxLibraryBytes) {
        SetError(error, MTLLibraryErrorCompileFailure, "library file is larger than 1 MiB: " + path);
        return nullptr;
    }
    // Back to the start; the first getline would otherwise meet the end of the file.
    file.seekg(0);
    std::vector<std::string> names;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Counts blank and comment lines too, so the number in an error matches the line in the
        // file.
        ++number;
        const std::string name = Trimmed(line);
        if (name.empty() || name[0] == '#') {
            continue;
        }
        if (!IsKernelName(name)) {
            SetError(error, MTLLibraryErrorCompileFailure,
                     "line " + std::to_string(number) + " of " + path + " is not a kernel name");
            return nullptr;
        }
        // A repeated name is dropped and keeps its first position.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    // The loop stops both at the end of the file and on a read error; bad() tells the error apart,
    // so a partly read list is not returned.
    if (file.bad()) {
        SetError(error, MTLLibraryErrorFileNotFound, "library file not readable: " + path);
        return nullptr;
    }
    return std::make_shared<MTLLibrary>(std::move(device), std::move(names));
}

std::shared_ptr<MTLFunction> MTLLibrary::newFunctionWithName(const std::string& name) const {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
        return nullptr;
    }
    mtl_standin::Kernel kernel = mtl_standin::FindKernel(name);
    if (!kernel) {
        return nullptr;
    }
    return std::make_shared<MTLFunction>(device_, name, kernel);
}
