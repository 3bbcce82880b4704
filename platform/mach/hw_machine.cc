#include "platform/mach/hw_machine.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>

int MachHardwareMachine(std::string* machine) {
    struct utsname names;
    if (uname(&names) != 0) {
        return errno ? errno : EINVAL;
    }
    // The field is NUL-terminated by uname; strnlen guards a kernel that fills it.
    machine->assign(names.machine, strnlen(names.machine, sizeof(names.machine)));
    return 0;
}
