// Reads arbitrary bytes as one line of an --apply catalogue. A line read
// without problems is set against a header of each kind (16 and 256 colours,
// with and without a user line and palette); where that too has no
// problems, the edited header is encoded and read back, as the save and a
// later listing would: it must read whole, hold every text the line gave,
// and an edit that changes nothing must encode to the header as it was.
#include <cstdint>
#include <cstdio>   // fprintf
#include <cstdlib>  // abort
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pi/catalogue.h"
#include "pi/edit.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"

namespace {

using namespace kelvo;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "catalogue_fuzz: %s\n", what);
    std::abort();
}

pi::Header read_back(const std::vector<std::uint8_t>& bytes, pi::ReadEnd& end) {
    pi::Header header;
    platform::ByteStream input{std::span<const std::uint8_t>(bytes)};
    end = pi::read_pi_header(header, "FUZZ.PI", input).end;
    return header;
}

// The headers the line is set against.
std::vector<pi::Header> headers() {
    std::vector<pi::Header> all;
    for (const std::int16_t planes : {std::int16_t{4}, std::int16_t{8}}) {
        for (const bool plain : {false, true}) {
            pi::Header h;
            h.file_name = "FUZZ.PI";
            h.planes = planes;
            h.width = 640;
            h.height = 400;
            h.saver = {'T', 'E', 'S', 'T', '\0'};
            h.comment = "hello";
            if (plain) {
                h.mode_byte = pi::NO_PALETTE_BIT;
            } else {
                h.user_name = "ME";
                h.palette_length = planes == 4 ? 48 : 768;
                h.machine_info = {0x01, 0x00, 0x20, 0x00, 0x10};
                h.machine_info_length = 5;
                h.machine_info_kind = pi::MachineInfoKind::MACHINE_INFO_START;
            }
            h.data_offset = static_cast<std::int64_t>(h.written_size());
            all.push_back(h);
        }
    }
    return all;
}

void check_text(const std::optional<pi::GivenText>& given, const std::string& stored) {
    if (given && given->bytes != stored) fail("a text given is not what the header holds");
}

void set_against(const pi::CatalogueEntry& entry, const pi::Header& header) {
    const pi::EntryEdit edit = pi::edit_for_entry(entry, header);
    if (!edit.problems.empty()) return;
    const fault::Result<pi::Edited> edited = pi::edit_header(header, edit.request);
    if (!edited) return;  // a palette that does not fit the picture
    const std::vector<std::uint8_t> bytes = pi::encode_header(edited->header);
    if (bytes.size() != edited->header.written_size()) fail("written_size differs from the bytes");
    pi::ReadEnd end = pi::ReadEnd::READ_OK;
    const pi::Header again = read_back(bytes, end);
    if (end != pi::ReadEnd::READ_OK) fail("the edited header does not read back whole");
    if (edit.changed.empty() && bytes != pi::encode_header(header)) {
        fail("an edit that changes nothing changed the header");
    }
    check_text(entry.comment, again.comment);
    check_text(entry.hidden_comment, again.hidden_comment);
    if (entry.dot_ratio && (again.ratio_v != entry.dot_ratio->v || again.ratio_h != entry.dot_ratio->h)) {
        fail("the dot ratio given is not the header's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const pi::ParsedLine parsed = pi::parse_catalogue_line(line, 1);
    for (const pi::CatalogueProblem& problem : parsed.problems) {
        if (problem.line != 1) fail("a problem names another line");
    }
    if (!parsed.entry || !parsed.problems.empty()) return 0;
    static const std::vector<pi::Header> all = headers();
    for (const pi::Header& header : all) set_against(*parsed.entry, header);
    return 0;
}
