// Reading a Pi header: the record, the problems met on the way, and how the
// read ended.
#pragma once

#include <string>
#include <vector>

#include "pi/header.h"
#include "platform/byte_stream.h"

namespace kelvo::pi {

// How a read ended.
enum class ReadEnd : std::int16_t {
    READ_NOT_PI = -1,     // nothing but the signature was read
    READ_OK = 0,          // read whole; the header may be edited
    READ_FLAWED = 1,      // read whole, but a problem forbids an edit
    READ_EARLY_END = 2,   // the data ended (or could not be read) inside the header
};

// A problem of one header, in the order the reader met it.
enum class Diagnostic {
    not_pi,                 // the first two bytes are not "Pi"
    zero_in_comment,        // a zero byte inside the comment, left out
    comment_too_long,       // 4,096 comment bytes or more
    hidden_too_long,        // 512 hidden-comment bytes or more
    odd_planes,             // a plane count other than 4 and 8
    machine_info_too_long,  // 1,536 bytes of machine-dependent information or more
};

struct ReadResult {
    ReadEnd end = ReadEnd::READ_OK;
    std::vector<Diagnostic> diagnostics;
};

// Fills the header from the stream standing at the file's first byte and
// says what was found on the way.
ReadResult read_pi_header(Header& header, const std::string& name, platform::ByteStream& input);

}  // namespace kelvo::pi
