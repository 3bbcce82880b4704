#ifndef PLATFORM_METAL_MTL_LIBRARY_H_
#define PLATFORM_METAL_MTL_LIBRARY_H_

// Stand-in shader library. The library file is text: one kernel name per
// line; blank lines and lines starting with '#' are skipped, spaces around a
// name are ignored. A name is a C identifier of at most 255 characters, and a
// file is at most 1 MiB. A function exists for a name the file lists and the
// stand-in has a kernel for.

#include <memory>
#include <string>
#include <vector>

#include "platform/metal/mtl_standin_kernel.h"

class MTLDevice;
class NSError;

class MTLFunction {
public:
    MTLFunction(std::shared_ptr<MTLDevice> device, std::string name, mtl_standin::Kernel kernel);

    const std::string& name() const { return name_; }
    std::shared_ptr<MTLDevice> device() const { return device_; }
    // The registered kernel (stand-in only).
    mtl_standin::Kernel kernel() const { return kernel_; }

private:
    std::shared_ptr<MTLDevice> device_;
    std::string name_;
    mtl_standin::Kernel kernel_ = nullptr;
};

class MTLLibrary {
public:
    // Reads the file. Null when it is missing or unreadable
    // (MTLLibraryErrorFileNotFound) or not a kernel list
    // (MTLLibraryErrorCompileFailure); *error, when given, receives the reason.
    static std::shared_ptr<MTLLibrary> FromFile(std::shared_ptr<MTLDevice> device, const std::string& path,
                                                std::shared_ptr<NSError>* error);

    MTLLibrary(std::shared_ptr<MTLDevice> device, std::vector<std::string> names);

    // Null for a name the file does not list or that has no kernel.
    std::shared_ptr<MTLFunction> newFunctionWithName(const std::string& name) const;
    // The listed names in file order, each once.
    const std::vector<std::string>& functionNames() const { return names_; }
    std::shared_ptr<MTLDevice> device() const { return device_; }

private:
    std::shared_ptr<MTLDevice> device_;
    std::vector<std::string> names_;
};

#endif  // PLATFORM_METAL_MTL_LIBRARY_H_
