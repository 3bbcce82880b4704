#ifndef PLATFORM_MACH_HW_MACHINE_H_
#define PLATFORM_MACH_HW_MACHINE_H_

// Stand-in for the kernel's "hw.machine" value: the machine identifier of
// the hardware, here the machine field of uname ("x86_64", "aarch64").

#include <string>

// Returns 0 and stores the identifier, or returns a non-zero errno value.
int MachHardwareMachine(std::string* machine);

#endif  // PLATFORM_MACH_HW_MACHINE_H_
