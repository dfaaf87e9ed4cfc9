// Child programs run directly from an argument vector: no shell ever sees the
// arguments, so a file name cannot turn into a command.
#pragma once

#include <string>
#include <vector>

namespace zarel {

// Runs arguments[0] with the arguments and waits for it; its exit code, or
// -1 when it could not be started or did not exit normally.
int run_child_process(const std::vector<std::string>& arguments);

// Whether the path names a program this process may run.
bool child_program_exists(const char* path);

}  // namespace zarel
