// Reads arbitrary bytes as a MAG header and builds its information block.
// The reader takes a file name, so every input is written to one file in a
// directory of this process's own under /tmp.
#include <unistd.h>  // getpid, rmdir, unlink

#include <cstdint>
#include <cstdio>   // fopen, fwrite, fclose, fprintf
#include <cstdlib>  // abort, atexit, mkdtemp
#include <string>

#include "formats/mag.h"
#include "names/chars.h"
#include "report/reports.h"

namespace {

using namespace kelvo;

std::string& directory() {
    static std::string dir;
    return dir;
}
std::string input_path() { return directory() + "/INPUT.MAG"; }

void remove_directory() {
    ::unlink(input_path().c_str());
    ::rmdir(directory().c_str());
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "mag_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = "/tmp/kelvo_mag_fuzz." + std::to_string(::getpid()) + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a directory under /tmp");
    directory() = pattern;
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = input_path();
    // A new file each time: truncating the old one in place makes the file
    // system write it back to disk, which slows every run down.
    ::unlink(path.c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write the input file");
    if (std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        fail("cannot write the input file");
    }
    const fault::Result<formats::MagRead> result = formats::read_mag_header(path);
    if (!result) {
        const fault::Fault& failure = result.fault();
        if (!failure.is<fault::NotMag>() && !failure.is<fault::EarlyEnd>()) {
            fail("a MAG header failed otherwise than as no MAG file or an early end");
        }
        return 0;
    }
    const formats::MagRead& read = *result;
    const formats::MagHeader& mag = read.header;
    if (read.opened != path) fail("another file than the one named was opened");
    if (mag.colors != 16 && mag.colors != 256) fail("odd colour count");
    if (mag.comment.size() > formats::MAG_COMMENT_ROOM) fail("the comment is longer than its room");
    if (mag.user_name && mag.user_name->size() > 18) fail("the user name is too long");
    static_cast<void>(report::mag_info({}, read.opened, mag));
    const std::string utf8 = report::mag_info({text::Encoding::utf8, true}, read.opened, mag);
    if (!names::is_valid_utf8(utf8)) fail("the UTF-8 block is no valid UTF-8");
    return 0;
}
