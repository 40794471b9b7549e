// The JSON form of the reports (--json): one JSON object per file, on one
// line, always UTF-8. Every text from a header is converted from code page
// 932; one that holds bytes that are no valid code page 932 also comes with
// its exact bytes in hex, in a sibling field named after it with "_hex", so
// nothing is lost. The README and the manual page list the fields.
#pragma once

#include <string>

#include "formats/mag.h"
#include "pi/header.h"
#include "pi/reader.h"

namespace kelvo::report {

// The object for the Pi file found under `path`, as the read left the header
// and ended, followed by a line feed. A file that is no Pi file or that ends
// inside its header has null for every header field.
std::string header_json(const std::string& path, const pi::Header& header,
                        const pi::ReadResult& result);

// The object for the MAG header read from the file `path`, followed by a line
// feed.
std::string mag_json(const std::string& path, const formats::MagHeader& mag);

}  // namespace kelvo::report
