#include "cli/pictures.h"

#include <array>
#include <cerrno>  // EIO
#include <cstdint>
#include <vector>

#include "formats/mag.h"
#include "formats/mag_picture.h"
#include "names/names.h"
#include "names/open.h"
#include "pi/picture.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "report/picture_report.h"
#include "report/reports.h"
#include "text/encoding.h"

namespace kelvo::cli {

namespace {

// DIR/NAME.png: the image's own name, its extension replaced.
std::string png_path(const std::string& folder, const std::string& image) {
    std::string path = folder;
    if (!path.ends_with('/')) path += '/';
    return path + names::make_name(names::base_name(image), "png");
}

// The diagnostics that say why a picture cannot be decoded at all.
bool stops_decoding(pi::Diagnostic diagnostic) {
    return diagnostic == pi::Diagnostic::not_pi || diagnostic == pi::Diagnostic::odd_planes;
}

}  // namespace

// Where messages have a stream of their own, a picture that cannot be
// decoded gets its check line, with the damaged line's word and the reason
// on standard output, and the other diagnostics go to standard error as
// messages; a plain Shift-JIS run shows them all as a listing does.
void Pictures::show_check_diagnostics(const std::string& name, const pi::ReadResult& read,
                                      bool decodable) {
    if (!console_.messages_to_stderr) {
        for (const pi::Diagnostic diagnostic : read.diagnostics) {
            console_.out(report::diagnostic_line(console_.style, name, diagnostic));
        }
        return;
    }
    std::vector<pi::Diagnostic> others;
    std::optional<pi::Diagnostic> reason;
    for (const pi::Diagnostic diagnostic : read.diagnostics) {
        if (stops_decoding(diagnostic) && !reason) {
            reason = diagnostic;
        } else {
            others.push_back(diagnostic);
        }
    }
    show_diagnostics(console_, name, others);
    if (!decodable) console_.row(report::unreadable_picture_row(console_.style, name, reason));
}

// --json gives a file's size and time.
std::optional<platform::FileStatus> Pictures::status_for_json(const platform::File& file) const {
    return options_.json ? file.status() : std::nullopt;
}

bool Pictures::by_signature() const { return in_collection(options_); }

Result<> Pictures::take_file(const std::string& name, const names::Place& place) {
    fault::Result<platform::File> file = names::open_file(name, place);
    if (!file) return file.fault();
    if (by_signature() && formats::is_mag_file(*file)) return take_mag_file(name, *file);
    platform::ByteStream input(*file);
    return take_pi(name, input, status_for_json(*file), nullptr);
}

Result<> Pictures::take_mag_file(const std::string& name) {
    fault::Result<platform::File> file = names::open_file(name);
    if (!file) return file.fault();
    return take_mag_file(name, *file);
}

Result<> Pictures::take_mag_file(const std::string& name, platform::File& file) {
    const std::optional<formats::MagSource> source = formats::mag_source(file);
    if (!source) return fault::cannot_open(name, EIO);
    platform::ByteStream input(file);
    return take_mag(name, input, *source, status_for_json(file), nullptr);
}

Result<> Pictures::take_member(const std::string& name, const ArchiveMember& member) {
    const report::ArchivePlace place{member.archive, member_path(member.member),
                                     member.member.size, member.member.modified};
    const std::span<const std::uint8_t> bytes(member.bytes);
    platform::ByteStream input(bytes);
    if (formats::has_mag_signature(bytes)) {
        return take_mag(name, input, formats::mag_source(bytes), std::nullopt, &place);
    }
    return take_pi(name, input, std::nullopt, &place);
}

// The header's diagnostics (show_check_diagnostics); a file whose picture
// cannot be decoded (no Pi file, planes neither 4 nor 8) is not whole, and
// a header that ends early is the fault it is in a listing.
Result<> Pictures::take_pi(const std::string& name, platform::ByteStream& input,
                           const std::optional<platform::FileStatus>& status,
                           const report::ArchivePlace* place) {
    const pi::ReadResult read = pi::read_pi_header(header_, name, input);
    const bool read_whole =
        read.end == pi::ReadEnd::READ_OK || read.end == pi::ReadEnd::READ_FLAWED;
    const std::optional<formats::PictureFormat> format =
        read_whole ? pi::picture_format(header_) : std::nullopt;
    if (!options_.json) show_check_diagnostics(name, read, format.has_value());
    std::optional<formats::PictureResult> result;
    if (format) {
        Result<formats::PictureResult> decoded =
            decode(name, *format, header_.comment, [&](const formats::RowSink& sink) {
                return pi::decode_picture(*format, input, sink);
            });
        if (!decoded) return decoded.fault();
        result = *decoded;
    }
    if (options_.json) {
        console_.out(json_writer_.checked_header_line(place ? place->archive : name, status, header_,
                                                      read, result ? &*result : nullptr, place));
    }
    if (!result) ++console_.tally.damaged;
    if (read.end == pi::ReadEnd::READ_EARLY_END) return fault::early_end(name);
    if (!result) {
        all_whole_ = false;
        return {};
    }
    found(name, format->height, *result);
    return {};
}

// A MAG header that cannot be read is the fault it is when values are taken
// from it; one whose sections cannot be placed is a damaged picture.
Result<> Pictures::take_mag(const std::string& name, platform::ByteStream& input,
                            const formats::MagSource& source,
                            const std::optional<platform::FileStatus>& status,
                            const report::ArchivePlace* place) {
    const fault::Result<formats::MagHeader> mag = formats::read_mag_header(input, name);
    if (!mag) return mag.fault();
    const formats::MagOpening opening = formats::read_mag_layout(source);
    formats::PictureResult result = opening.failure;
    std::uint32_t height = 0;
    if (opening.layout) {
        const formats::MagLayout& layout = *opening.layout;
        height = layout.format.height;
        Result<formats::PictureResult> decoded =
            decode(name, layout.format, mag->comment, [&](const formats::RowSink& sink) {
                return formats::decode_mag_picture(source, layout, sink);
            });
        if (!decoded) return decoded.fault();
        result = *decoded;
    }
    if (options_.json) {
        console_.out(
            json_writer_.checked_mag_line(place ? place->archive : name, status, *mag, &result, place));
    }
    found(name, height, result);
    return {};
}

Result<formats::PictureResult> Pictures::decode(const std::string& name,
                                                const formats::PictureFormat& format,
                                                const std::string& comment_sjis,
                                                const formats::Decode& decoding) {
    if (!options_.png_folder) {
        // A check wants to know how far the data go, not the dots.
        return decoding([](std::uint32_t, std::span<const std::uint8_t>) {});
    }
    const std::string path = png_path(*options_.png_folder, name);
    if (const auto earlier = written_.find(path); earlier != written_.end()) {
        return WrittenTwice{earlier->second, name, path};
    }
    const formats::PngFileOptions png{{text::header_text_utf8(comment_sjis), options_.square_dots},
                                      options_.overwrite};
    fault::Result<formats::PictureResult> result = formats::save_png(path, format, png, decoding);
    if (result) {
        written_.emplace(path, name);
        ++console_.tally.written;
    }
    return result;
}

// The check's line (--json has written its own), and the run's status.
void Pictures::found(const std::string& name, std::uint32_t height,
                     const formats::PictureResult& result) {
    if (!result.whole()) all_whole_ = false;
    ++(result.whole() ? console_.tally.whole : console_.tally.damaged);
    if (!options_.json) console_.row(report::picture_row(console_.style, name, height, result));
}

}  // namespace kelvo::cli
