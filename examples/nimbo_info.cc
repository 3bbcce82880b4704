// Prints what this build of the library offers.
#include <cstdio>

#include "krn/core/version.h"

int main() {
    std::printf("nimbo %s\n", krni::GetVersion());
    return 0;
}
