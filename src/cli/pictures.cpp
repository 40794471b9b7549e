#include "cli/pictures.h"

#include <algorithm>  // any_of, clamp, find
#include <array>
#include <cerrno>  // EIO, EISDIR
#include <cstdint>

#include "cli/texts.h"
#include "formats/mag.h"
#include "formats/mag_picture.h"
#include "names/chars.h"
#include "names/names.h"
#include "names/open.h"
#include "pi/picture.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "platform/descriptors.h"
#include "platform/directory.h"
#include "platform/identity.h"
#include "platform/ordered_pool.h"
#include "report/json.h"
#include "report/picture_report.h"
#include "report/reports.h"
#include "text/encoding.h"

namespace kelvo::cli {

namespace {

using MaybeFault = std::optional<RunFault>;

constexpr std::uint64_t MEMORY_FOR_TWICE = std::uint64_t{64} << 20;

std::optional<NameKey> key_of(const std::string& name) {
    const std::optional<platform::FileId> folder = platform::directory_of(name);
    if (!folder) return std::nullopt;
    return NameKey{*folder, std::string(names::base_name(name))};
}

// A name's stem (all before its extension dot) and whether its extension
// is one of a picture a --recursive check takes, in any letter case.
std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_picture_name(std::string_view name) {
    const std::string_view stem = stem_of(name);
    if (stem.size() == name.size()) return false;
    std::string extension;
    for (const char c : name.substr(stem.size() + 1)) extension += names::upper_ascii(c);
    return extension == "PI" || extension == "MAG";
}

// The rest of a stream, read into memory.
std::vector<std::uint8_t> rest_of(platform::ByteStream& input) {
    std::vector<std::uint8_t> bytes;
    for (std::span<const std::uint8_t> block = input.buffered(); !block.empty();
         block = input.buffered()) {
        bytes.insert(bytes.end(), block.begin(), block.end());
        input.consume(block.size());
    }
    return bytes;
}

PictureTexts texts_of(const pi::Header& header) {
    return {header.comment, header.user_name.value_or(""), header.saver.data()};
}

PictureTexts texts_of(const formats::MagHeader& mag) {
    return {formats::whole_comment(mag), mag.user_name.value_or(""), mag.saver.data()};
}

// The diagnostics that say why a picture cannot be decoded at all.
bool stops_decoding(pi::Diagnostic diagnostic) {
    return diagnostic == pi::Diagnostic::not_pi || diagnostic == pi::Diagnostic::odd_planes;
}

std::string folder_of(const std::string& name) {
    return name.substr(0, name.size() - names::base_name(name).size());
}

bool touch_one_name(const PictureJob& a, const PictureJob& b) {
    return std::any_of(a.touches.begin(), a.touches.end(), [&](const auto& key) {
        return std::find(b.touches.begin(), b.touches.end(), key) != b.touches.end();
    });
}

}  // namespace

// Where messages have a stream of their own, a picture that cannot be
// decoded gets its check line, with the damaged line's word and the reason
// on standard output, and the other diagnostics go to standard error as
// messages; a plain Shift-JIS run shows them all as a listing does.
void Pictures::show_check_diagnostics(const std::string& name, const pi::ReadResult& read,
                                      bool decodable) const {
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

bool Pictures::is_large(const formats::PictureFormat& format) const {
    formats::PngOptions shape;
    shape.square_dots = options_.square_dots;
    const auto [width, height] = formats::png_size(format, shape);
    return width * height > formats::LARGE_PICTURE_DOTS;
}

bool Pictures::by_signature() const { return in_collection(options_); }

// Never more jobs than the descriptors left can serve: twice as many
// pictures as jobs are in flight, each holding `descriptors` of them. A run
// that may hold few files (ulimit -n) works as one job would, rather than
// failing where one job would not.
unsigned jobs_for(const LongOptions& options, std::size_t descriptors) {
    const std::size_t descriptors_per_job = 2 * descriptors;
    constexpr std::size_t DESCRIPTORS_KEPT = 8;  // output, folders, lists, libraries
    const unsigned wanted = options.jobs.value_or(std::min(platform::available_cpus(), MAX_JOBS));
    const std::optional<std::size_t> left = platform::descriptors_left();
    if (!left || wanted <= 1) return wanted;
    const std::size_t allowed =
        *left > DESCRIPTORS_KEPT ? (*left - DESCRIPTORS_KEPT) / descriptors_per_job : 0;
    return static_cast<unsigned>(std::clamp<std::size_t>(allowed, 1, wanted));
}

// A picture in flight holds its file and its PNG's temporary file (twice,
// one for its lock).
unsigned Pictures::jobs() const { return jobs_for(options_, 3); }

void Pictures::take_all(const std::function<std::optional<PictureName>()>& next,
                        const std::function<bool(const PictureName&, const MaybeFault&)>& done) {
    const auto next_job = [&]() -> std::optional<PictureJob> {
        std::optional<PictureName> given = next();
        if (!given) return std::nullopt;
        return make_job(std::move(*given));
    };
    const auto compute_job = [this](const PictureJob& job) { return compute(job); };
    const auto deliver_job = [&](PictureJob& job, PictureOutcome& outcome) {
        return done(job.given, deliver(job, outcome));
    };
    platform::for_each_in_order<PictureJob, PictureOutcome>(jobs(), next_job, compute_job,
                                                            deliver_job, touch_one_name);
}

PictureJob Pictures::make_job(PictureName given) {
    PictureJob job{std::move(given), std::nullopt, {}, {}};
    if (job.given.fault || !options_.png_folder) return job;
    const std::optional<NameKey> source = key_of(job.given.name);
    const std::optional<formats::PngPlace> place =
        place_of(job.given, source ? std::optional(source->first) : std::nullopt);
    if (!place) {
        job.given.fault = PngOutside{job.given.name, *options_.png_folder};
        return job;
    }
    job.png = place->path;
    job.png_below = place->below;
    if (source) job.touches.push_back(*source);
    for (const std::string& name : {place->path, names::make_name(place->path, "$$$")}) {
        if (std::optional<NameKey> key = key_of(name)) job.touches.push_back(std::move(*key));
    }
    return job;
}

// A member's name from its archive's bare name on ("PICS.LZH/IN/A.PI" of
// "old/PICS.LZH/IN/A.PI"), so that its PNG lies in a folder named for the
// archive. The shown name has as many '/' before that as the archive's own
// name: no encoding of a name changes a '/'.
namespace {
std::string_view from_archive_name(const PictureName& given) {
    std::string_view name = given.name;
    const auto folders = std::count(given.member->archive.begin(), given.member->archive.end(), '/');
    for (auto i = folders; i > 0 && name.find('/') != std::string_view::npos; --i) {
        name.remove_prefix(name.find('/') + 1);
    }
    return name;
}
}  // namespace

// The picture's path below its argument (a --recursive walk's) or its bare
// name, under the --png folder. A picture of a walk whose folder holds
// another picture of its stem keeps its extension, and so does a picture
// that would take the PNG another picture of its folder took in this run.
std::optional<formats::PngPlace> Pictures::place_of(const PictureName& given,
                                                    const std::optional<platform::FileId>& folder) {
    std::string_view relative = names::base_name(given.name);
    if (given.member && given.root == 0) relative = from_archive_name(given);
    if (given.root > 0) {
        relative = std::string_view(given.name).substr(given.root);
        while (relative.starts_with('/')) relative.remove_prefix(1);
    }
    formats::PngPlaceRequest request{*options_.png_folder, relative, false,
                                     console_.style.encoding == text::Encoding::utf8};
    request.keep_extension = given.root > 0 && shares_its_stem(given.name);
    std::optional<formats::PngPlace> place = formats::png_place(request);
    if (!place) return place;
    if (const auto earlier = placed_.find(place->path);
        !request.keep_extension && earlier != placed_.end() && earlier->second.first == folder &&
        earlier->second.second != names::base_name(given.name)) {
        request.keep_extension = true;
        place = formats::png_place(request);
    }
    // A PNG a picture of another folder took in this run: a number behind
    // the stem keeps both ("P~2.png"), in the order the pictures came.
    const std::pair<std::optional<platform::FileId>, std::string> mine{
        folder, std::string(names::base_name(given.name))};
    const std::string first = place->path;
    const std::size_t dot = first.rfind('.');
    for (unsigned n = 2; placed_.contains(place->path) && placed_.at(place->path) != mine; ++n) {
        place->path = first.substr(0, dot) + "~" + std::to_string(n) + first.substr(dot);
    }
    placed_.try_emplace(place->path, mine);
    return place;
}

// The folder is listed once, when the walk first finds a picture in it.
bool Pictures::shares_its_stem(const std::string& name) {
    const std::string folder = folder_of(name);
    if (folder != stems_folder_ || shared_stems_.empty()) {
        stems_folder_ = folder;
        shared_stems_.clear();
        std::map<std::string, int> count;
        platform::visit_regular_files(folder, platform::DotFiles::include, [&](std::string_view entry) {
            if (is_picture_name(entry)) ++count[std::string(stem_of(entry))];
        });
        for (const auto& [stem, n] : count) {
            if (n > 1) shared_stems_.insert(stem);
        }
        shared_stems_.insert(std::string());  // the folder was listed
    }
    return shared_stems_.contains(std::string(stem_of(names::base_name(name))));
}

PictureOutcome Pictures::compute(const PictureJob& job) const {
    PictureOutcome outcome;
    if (job.given.fault) {
        outcome.fault = job.given.fault;
        return outcome;
    }
    if (job.given.member) {
        take_member(job, outcome);
        return outcome;
    }
    fault::Result<platform::File> file = names::open_file(job.given.name, job.given.place);
    if (!file) {
        outcome.fault = file.fault();
        return outcome;
    }
    // A folder named as a file is told as one, not read as a header that
    // ends at once.
    if (const std::optional<platform::FileStatus> status = file->status();
        status && status->directory()) {
        outcome.fault = fault::cannot_open(job.given.name, EISDIR);
        return outcome;
    }
    const Source from{&*file, options_.json ? file->status() : std::nullopt, nullptr};
    if (job.given.mag || (by_signature() && formats::is_mag_file(*file))) {
        const std::optional<formats::MagSource> source = formats::mag_source(*file);
        if (!source) {
            outcome.fault = fault::cannot_open(job.given.name, EIO);
            return outcome;
        }
        platform::ByteStream input(*file);
        take_mag(job, input, *source, from, outcome);
    } else {
        platform::ByteStream input(*file);
        take_pi(job, input, from, outcome);
    }
    return outcome;
}

void Pictures::take_member(const PictureJob& job, PictureOutcome& outcome) const {
    const ArchiveMember& member = *job.given.member;
    const report::ArchivePlace place{member.archive, member_path(member.member),
                                     member.member.size, member.member.modified};
    const std::span<const std::uint8_t> bytes(member.bytes);
    platform::ByteStream input(bytes);
    const Source from{nullptr, std::nullopt, &place};
    if (formats::has_mag_signature(bytes)) {
        take_mag(job, input, formats::mag_source(bytes), from, outcome);
    } else {
        take_pi(job, input, from, outcome);
    }
}

// The lines shown, the PNG given its name where it was written, and the run's
// status noted; a PNG that cannot take its name is the file's fault.
// A PNG file an earlier image of the run wrote is not written again: that
// is told where the picture was to be written, once its header was read.
MaybeFault Pictures::deliver(const PictureJob& job, PictureOutcome& outcome) {
    for (const std::function<void()>& show : outcome.before) show();
    if (outcome.png_tried) {
        if (const auto earlier = written_.find(*job.png); earlier != written_.end()) {
            return WrittenTwice{earlier->second, job.given.name, *job.png};
        }
    }
    if (outcome.png) {
        if (MaybeFault failed = formats::place_png(*outcome.png, *job.png, outcome.png_options)) {
            return failed;
        }
        written_.emplace(*job.png, job.given.name);
        ++console_.tally.written;
    }
    for (const std::function<void()>& show : outcome.after) show();
    console_.out(outcome.note);
    if (!outcome.whole && !outcome.fault) all_whole_ = false;
    return outcome.fault;
}

// The header's diagnostics as a listing shows them; a file whose picture
// cannot be decoded (no Pi file, planes neither 4 nor 8) is not whole, and
// a header that ends early is the fault it is in a listing.
void Pictures::take_pi(const PictureJob& job, platform::ByteStream& input, const Source& from,
                       PictureOutcome& outcome) const {
    const std::string& name = job.given.name;
    pi::Header header;
    const pi::ReadResult read = pi::read_pi_header(header, name, input);
    if (read.end == pi::ReadEnd::READ_EARLY_END && from.file != nullptr) {
        // A device is no damaged picture: it is told as what it is.
        if (std::optional<fault::Fault> told = names::not_a_file(name, *from.file)) {
            outcome.fault = std::move(*told);
            return;
        }
    }
    const bool read_whole =
        read.end == pi::ReadEnd::READ_OK || read.end == pi::ReadEnd::READ_FLAWED;
    const std::optional<formats::PictureFormat> format =
        read_whole ? pi::picture_format(header) : std::nullopt;
    if (!options_.json) {
        outcome.before.push_back([this, name, read, decodable = format.has_value()] {
            show_check_diagnostics(name, read, decodable);
        });
    }
    std::optional<formats::PictureResult> result;
    if (format) {
        // A PNG is written once the picture is known whole or not (its
        // layout and, for a large picture, its size depend on it): the data
        // are read once into memory so that they can be decoded twice (up
        // to MEMORY_FOR_TWICE of them: a file larger still holds data for
        // its size, and is written in one pass, with room for transparency).
        const std::optional<platform::FileStatus> status =
            from.file != nullptr ? from.file->status() : std::nullopt;
        const bool twice =
            job.png && (from.file == nullptr || (status && status->size <= MEMORY_FOR_TWICE));
        const std::uint64_t data_offset = input.offset();
        const std::vector<std::uint8_t> data = twice ? rest_of(input) : std::vector<std::uint8_t>();
        formats::Decode decoding = [&](const formats::RowSink& sink) {
            return pi::decode_picture(*format, input, sink);
        };
        if (twice) decoding = [&](const formats::RowSink& sink) {
            platform::ByteStream memory(data);
            formats::PictureResult decoded = pi::decode_picture(*format, memory, sink);
            if (decoded.damage == formats::Damage::data_end) decoded.end_offset += data_offset;
            return decoded;
        };
        fault::Result<formats::PictureResult> decoded =
            decode(job, from.file, *format, texts_of(header), decoding, twice, outcome);
        if (!decoded) {
            outcome.fault = decoded.fault();
            return;
        }
        result = *decoded;
    }
    if (options_.json) {
        report::JsonWriter json;
        std::string line = json.checked_header_line(from.place ? from.place->archive : name,
                                                    from.status, header, read,
                                                    result ? &*result : nullptr, from.place);
        outcome.after.push_back([this, line] { console_.out(line); });
    }
    if (!result) outcome.after.push_back([this] { ++console_.tally.damaged; });
    if (read.end == pi::ReadEnd::READ_EARLY_END) {
        outcome.fault = fault::early_end(name);
        return;
    }
    if (!result) return;  // not whole
    found(job, format->height, *result, outcome);
}

// A MAG header that cannot be read is the fault it is when values are taken
// from it; one whose sections cannot be placed is a damaged picture.
void Pictures::take_mag(const PictureJob& job, platform::ByteStream& input,
                        const formats::MagSource& source, const Source& from,
                        PictureOutcome& outcome) const {
    const std::string& name = job.given.name;
    const fault::Result<formats::MagHeader> mag = formats::read_mag_header(input, name);
    if (!mag) {
        outcome.fault = mag.fault();
        return;
    }
    const formats::MagOpening opening = formats::read_mag_layout(source);
    formats::PictureResult result = opening.failure;
    std::uint32_t height = 0;
    if (opening.layout) {
        const formats::MagLayout& layout = *opening.layout;
        height = layout.format.height;
        fault::Result<formats::PictureResult> decoded =
            decode(job, from.file, layout.format, texts_of(*mag), [&](const formats::RowSink& sink) {
                return formats::decode_mag_picture(source, layout, sink);
            }, true, outcome);
        if (!decoded) {
            outcome.fault = decoded.fault();
            return;
        }
        result = *decoded;
    }
    if (options_.json) {
        report::JsonWriter json;
        std::string line = json.checked_mag_line(from.place ? from.place->archive : name,
                                                 from.status, *mag, &result, from.place);
        outcome.after.push_back([this, line] { console_.out(line); });
    }
    found(job, height, result, outcome);
}

formats::PngFileOptions Pictures::png_options(const PictureJob& job, const platform::File* file,
                                              const PictureTexts& texts) const {
    formats::PngOptions shape = formats::png_texts(texts.comment, texts.author, texts.software);
    shape.square_dots = options_.square_dots;
    formats::PngFileOptions png{shape,
                                options_.overwrite,
                                true,
                                std::nullopt,
                                job.given.name,
                                options_.png_folder.value_or(""),
                                job.png_below};
    if (file != nullptr) {
        if (const std::optional<platform::FileStatus> status = file->status()) png.source = status->id;
    }
    return png;
}

fault::Result<formats::PictureResult> Pictures::decode(const PictureJob& job,
                                                       const platform::File* file,
                                                       const formats::PictureFormat& format,
                                                       const PictureTexts& texts,
                                                       const formats::Decode& decoding,
                                                       bool repeatable,
                                                       PictureOutcome& outcome) const {
    // A check wants to know how far the data go, not the dots; a picture of
    // no dots has no PNG to write.
    if (!job.png || format.width == 0 || format.height == 0) {
        return decoding([](std::uint32_t, std::span<const std::uint8_t>) {});
    }
    outcome.png_tried = true;
    if (options_.square_dots && !formats::square_by_repeats(format)) {
        outcome.note = console_.bytes_of(Message{texts::PNG_SHAPE_KEPT,
                                                 {job.given.name, std::to_string(format.ratio_v),
                                                  std::to_string(format.ratio_h)},
                                                 false});
    }
    outcome.png_options = png_options(job, file, texts);
    outcome.png_options.repeatable = repeatable;
    fault::Result<formats::WrittenPng> written =
        formats::write_png(*job.png, format, outcome.png_options, decoding);
    if (!written) return written.fault();
    const formats::PictureResult result = written->result;
    outcome.png = std::move(*written);
    return result;
}

// The check's line (--json has written its own).
void Pictures::found(const PictureJob& job, std::uint32_t height,
                     const formats::PictureResult& result, PictureOutcome& outcome) const {
    outcome.whole = result.whole();
    const bool whole = result.whole();
    outcome.after.push_back([this, whole] { ++(whole ? console_.tally.whole : console_.tally.damaged); });
    if (!options_.json) {
        report::Row row = report::picture_row(console_.style, job.given.name, height, result);
        outcome.after.push_back([this, row] { console_.row(row); });
    }
}

}  // namespace kelvo::cli
