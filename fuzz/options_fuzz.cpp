// Hands arbitrary text to the option parser as one option argument (without
// its '-'). The input up to its first zero byte is the option, as argv gives
// it; the bytes behind that zero byte become the file COMMENT.TXT in a
// directory of this process's own under /tmp, and the name of a "-c" option
// is taken inside that directory, so that "-cCOMMENT.TXT" (and
// "-ccomment.txt", through the letter-case fallback) reads arbitrary comment
// files too.
#include <unistd.h>  // getpid, unlink

#include <algorithm>  // find
#include <cstdint>
#include <cstdio>   // fopen, fwrite, fclose, freopen, fprintf
#include <cstdlib>  // abort, mkdtemp
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace {

using namespace kelvo;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "options_fuzz: %s\n", what);
    std::abort();
}

std::string& directory() {
    static std::string dir;
    return dir;
}

void remove_directory() { std::filesystem::remove_all(directory()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The usage text goes to standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    std::string pattern = "/tmp/kelvo_options_fuzz." + std::to_string(::getpid()) + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a directory under /tmp");
    directory() = pattern;
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    std::string option(input.substr(0, zero));
    // "-c" reads the file it names: keep it to names inside our directory,
    // so that no input makes it read a device or a file that never ends.
    if (!option.empty() && (option[0] == 'c' || option[0] == 'C') && option.size() > 1) {
        if (option.find('/') != std::string::npos) return 0;
        option.insert(1, directory() + "/");
    }
    const std::string comment_file = directory() + "/COMMENT.TXT";
    // Without a zero byte there is no comment file, as in a fresh directory.
    if (zero == std::string_view::npos) {
        ::unlink(comment_file.c_str());
    } else {
        const std::string_view contents = input.substr(zero + 1);
        // A new file each time: truncating the old one in place makes the file
        // system write it back to disk, which slows every run down.
        ::unlink(comment_file.c_str());
        std::FILE* file = std::fopen(comment_file.c_str(), "wb");
        if (file == nullptr) fail("cannot write the comment file");
        if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size() ||
            std::fclose(file) != 0) {
            fail("cannot write the comment file");
        }
    }
    cli::RunSettings settings;
    pi::EditPlan plan;
    if (const std::optional<cli::Stop> stop = cli::parse_option(option, settings, plan)) {
        if (stop->status < 0) fail("a negative exit status");
        if (stop->messages.empty()) fail("a run that ends without a word");
        return 0;
    }
    if (settings.mode < cli::Mode::MODE_NONE || settings.mode > cli::Mode::MODE_COMMENTS) {
        fail("odd mode");
    }
    const pi::EditRequest& request = plan.request;
    // A saver name is padded with blanks, never with zero bytes.
    if (const pi::SaverName* saver = pi::set_value(request.saver);
        saver && std::find(saver->bytes.begin(), saver->bytes.end(), '\0') != saver->bytes.end()) {
        fail("the saver name holds a zero byte");
    }
    const std::string* comment = pi::set_value(request.comment);
    if (comment && comment->size() > cli::COMMENT_FILE_ROOM) {
        fail("a comment file gave more than its room");
    }
    return 0;
}
