// The JSON form of the reports (--json): one JSON object per file, on one
// line, always UTF-8. Every text from a header is converted from code page
// 932; one that holds bytes that are no valid code page 932 also comes with
// its exact bytes in hex, in a sibling field named after it with "_hex", so
// nothing is lost. The README and the manual page list the fields.
#pragma once

#include <memory>
#include <string>

#include "formats/mag.h"
#include "pi/header.h"
#include "pi/reader.h"

namespace kelvo::report {

// Writes the lines. It keeps one document of each kind and overwrites its
// values for every file, so that a listing of thousands of files does not
// build and tear down a tree of values for each of them.
class JsonWriter {
public:
    JsonWriter();
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // The object for the Pi file found under `path`, as the read left the
    // header and ended, followed by a line feed. A file that is no Pi file
    // or that ends inside its header has null for every header field.
    std::string header_line(const std::string& path, const pi::Header& header,
                            const pi::ReadResult& result);

    // The object for the MAG header read from the file `path`, followed by a
    // line feed.
    std::string mag_line(const std::string& path, const formats::MagHeader& mag);

private:
    struct Documents;
    std::unique_ptr<Documents> documents_;
};

}  // namespace kelvo::report
