// Reading a Pi header, with a diagnostic line for each problem found.
#pragma once

#include <string>

#include "pi/byte_stream.h"
#include "pi/header.h"

namespace kelvo::pi {

inline constexpr int READ_NOT_PI = -1;   // nothing but the signature was read
inline constexpr int READ_OK = 0;
inline constexpr int READ_FLAWED = 1;    // read whole, but a problem forbids an edit

// Fills the header from the stream standing at the file's first byte. An end
// of the data inside the header ends the run (status 1).
int read_pi_header(Header& header, const std::string& name, ByteStream& input);

// Prints "NAME     : message" for the file being read.
void report_problem(const std::string& file_name, const char* message);

}  // namespace kelvo::pi
