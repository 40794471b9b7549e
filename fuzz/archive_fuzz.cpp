// Walks arbitrary bytes as an archive from memory: every finding, and each
// picture member read as far as a listing reads it.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort

#include "archive/archive.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "archive_fuzz: %s\n", what);
    std::abort();
}

// Less than a listing reads, so that the fuzzer runs many inputs.
constexpr std::size_t ROOM = 64 * 1024;

// libarchive, loaded as the program loads it, once for the whole run.
const kelvo::platform::ArchiveFunctions& library() {
    static const auto loaded = kelvo::platform::ArchiveLibrary::load();
    if (!loaded) fail(loaded.fault().reason.c_str());
    return (*loaded)->functions();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvo::archive;
    const std::unique_ptr<Walk> walk = Walk::open(library(), std::span(data, size));
    if (!walk) return 0;
    while (std::optional<Finding> finding = walk->next()) {
        if (finding->member.names.size() > MAX_DEPTH) fail("a member deeper than the walk goes");
        if (finding->problem) continue;
        if (finding->member.names.empty()) fail("a member without a name");
        const std::string& name = finding->member.names.back();
        if (!is_picture_name(name)) fail("a member that is no picture");
        if (check_member_name(name)) fail("a member whose name is not safe");
        const kelvo::fault::Result<MemberBytes, Problem> read = walk->read(ROOM);
        if (read && read->bytes.size() > ROOM) fail("more bytes than asked for");
        if (read && !read->whole && read->bytes.size() != ROOM) fail("cut short before the room");
    }
    return 0;
}
