// Who this process is, as a board claim records it for the program that
// finds the board taken: the process id and the program's file name.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

std::uint64_t own_process_id();

// The running program's file name without folder or ".exe" ("adapterctl");
// empty when the system does not say.
std::string own_program_name();

// True while a process with id `pid` runs (also one this process may not
// signal or open); false once it is gone.
bool process_is_running(std::uint64_t pid);

}  // namespace cv
