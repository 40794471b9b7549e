// The usage text and the two command-line errors that name the program.
#pragma once

#include <string>

namespace kelvo::cli {

// The path by which the program was started, as the errors print it.
void set_program_name(std::string name);
const std::string& program_name();

// Prints the 22 usage lines and ends the run with status 0.
[[noreturn]] void show_usage();
// Prints the name and version and ends the run with status 0.
[[noreturn]] void show_version();
// Prints the option error and ends the run with status 1.
[[noreturn]] void bad_option();

}  // namespace kelvo::cli
