#include "cli/gallery.h"

#include <algorithm>  // min
#include <array>
#include <cerrno>  // EIO, ENOENT

#include "formats/mag.h"
#include "formats/mag_picture.h"
#include "formats/png_file.h"
#include "gallery/assets.h"
#include "names/chars.h"
#include "names/open.h"
#include "pi/picture.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "platform/directory.h"
#include "platform/folders.h"
#include "platform/new_file.h"
#include "platform/ordered_pool.h"
#include "platform/signals.h"
#include "text/encoding.h"

namespace kelvo::cli {

namespace {

// The name as the page shows it: UTF-8 as it is, any other as code page 932.
std::string shown_name(const std::string& name) {
    if (names::rule_of(name) == names::TextRule::utf8) return name;
    return text::from_cp932(name).utf8;
}

std::string absolute(const std::string& current, const std::string& path) {
    return path.starts_with('/') ? path : current + '/' + path;
}

// The whole of a file, or nothing where it cannot be read.
std::optional<std::string> read_whole(const std::string& path) {
    platform::SystemResult<platform::File> opened = platform::open_for_reading(path);
    if (!opened) return std::nullopt;
    std::string bytes;
    // A catalogue of many cards is read in one piece, not grown step by
    // step, with room behind it for the padding its reader wants.
    if (const std::optional<platform::FileStatus> status = opened->status()) {
        bytes.reserve(status->size + 4096);
    }
    std::array<std::uint8_t, 65536> buffer{};
    while (true) {
        const platform::SystemResult<std::size_t> got = opened->read(buffer);
        if (!got) return std::nullopt;
        if (*got == 0) return bytes;
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

std::size_t size_of(const gallery::Pieces& text) {
    std::size_t size = 0;
    for (const std::string_view piece : text) size += piece.size();
    return size;
}

// Whether the file holds exactly the text, compared as it is read.
bool holds(const std::string& path, const gallery::Pieces& text) {
    platform::SystemResult<platform::File> opened = platform::open_for_reading(path);
    if (!opened) return false;
    const std::optional<platform::FileStatus> status = opened->status();
    if (!status || status->size != size_of(text)) return false;
    std::array<std::uint8_t, 65536> buffer{};
    auto piece = text.begin();
    std::string_view rest = piece == text.end() ? std::string_view() : *piece;
    while (true) {
        const platform::SystemResult<std::size_t> got = opened->read(buffer);
        if (!got) return false;
        if (*got == 0) return true;  // as long as the text, by the size
        std::string_view read(reinterpret_cast<const char*>(buffer.data()), *got);
        while (!read.empty()) {
            while (rest.empty()) {
                if (++piece == text.end()) return false;
                rest = *piece;
            }
            const std::size_t same = std::min(rest.size(), read.size());
            if (rest.substr(0, same) != read.substr(0, same)) return false;
            rest.remove_prefix(same);
            read.remove_prefix(same);
        }
    }
}

// Hands the rows an image holds to a sink, as a decoder would (the rows it
// never reached stay transparent in the PNG file).
formats::Decode replay(const gallery::DotImage& image) {
    return [&image](const formats::RowSink& sink) {
        const std::uint32_t width = image.format.width;
        for (std::uint32_t row = 0; row < image.rows; ++row) {
            sink(row, std::span(image.dots).subspan(std::size_t{row} * width, width));
        }
        return formats::PictureResult{};
    };
}

std::vector<std::uint8_t> palette_of(std::uint16_t colors,
                                     const std::array<std::uint8_t, 768>& rgb) {
    return {rgb.begin(), rgb.begin() + 3 * std::size_t{colors}};
}

}  // namespace

// A picture decoded into memory, and its --json line.
struct Gallery::Made {
    std::string line;
    std::optional<gallery::DotImage> image;
    formats::PngOptions texts;  // the PNG files' comment, author and software
    std::vector<std::uint8_t> stored_palette;  // as the header keeps it, if it does
    bool whole = false;
};

std::string Gallery::in_folder(std::string_view relative) const {
    std::string path = folder_;
    if (!path.ends_with('/')) path += '/';
    return path.append(relative);
}

Result<> Gallery::start() {
    folder_ = *options_.gallery_folder;
    if (!platform::is_directory_behind_links(folder_)) {
        if (platform::SystemResult<> made = platform::make_folder(folder_); !made) {
            return fault::cannot_write(folder_, made.fault().error);
        }
    }
    for (const std::string_view sub : {gallery::PICTURES_FOLDER, gallery::THUMBNAILS_FOLDER}) {
        if (platform::SystemResult<> made = platform::make_folder(in_folder(sub)); !made) {
            return fault::cannot_write(in_folder(sub), made.fault().error);
        }
    }
    const std::optional<std::string> current = platform::current_folder();
    if (!current) return fault::cannot_open(".", ENOENT);
    current_ = *current;
    folder_absolute_ = absolute(current_, folder_);
    if (std::optional<std::string> catalogue = read_whole(in_folder(gallery::CATALOGUE_LINES))) {
        earlier_lines_ = std::move(*catalogue);
        catalogue_found_ = true;
        // On the run's jobs: the catalogue is most of what a run with
        // nothing to redo reads.
        earlier_ = gallery::read_cards(
            earlier_lines_, options_.jobs.value_or(std::min(platform::available_cpus(), MAX_JOBS)));
    }
    return {};
}

Result<> Gallery::take_file(const std::string& name, const names::Place& place) {
    return take(name, false, place);
}

Result<> Gallery::take_mag_file(const std::string& name) { return take(name, true, std::nullopt); }

Result<> Gallery::take(const std::string& name, bool mag_only, const names::Place& place) {
    // A file named twice (two patterns that both match it) has one card.
    if (!taken_.insert(name).second) return {};
    fault::Result<platform::File> file = names::open_file(name, place);
    if (!file) return file.fault();
    const std::optional<platform::FileStatus> status = file->status();
    if (!status) return fault::cannot_open(name, EIO);
    if (keep_card(name, status->size, status->modified)) return {};
    platform::ByteStream input(*file);
    const bool mag = mag_only || formats::is_mag_file(*file);
    const std::optional<formats::MagSource> mag_source =
        mag ? formats::mag_source(*file) : std::nullopt;
    if (mag && !mag_source) return fault::cannot_open(name, EIO);
    return make_card(name, Source{input, mag_source, status, nullptr}, name);
}

// A member of an archive: its card is kept by the archive's name and its
// own, and links to the archive, which is what there is to open.
Result<> Gallery::take_member(const std::string& name, const ArchiveMember& member) {
    const report::ArchivePlace place{member.archive, member_path(member.member),
                                     member.member.size, member.member.modified};
    const std::string key = member.archive + '/' + place.member;
    if (!taken_.insert(key).second) return {};
    if (place.size && place.modified && keep_card(key, *place.size, *place.modified)) return {};
    const std::span<const std::uint8_t> bytes(member.bytes);
    platform::ByteStream input(bytes);
    const std::optional<formats::MagSource> mag_source =
        formats::has_mag_signature(bytes) ? std::optional(formats::mag_source(bytes))
                                          : std::nullopt;
    return make_card(name, Source{input, mag_source, std::nullopt, &place}, member.archive);
}

// A picture of an earlier run that is still there. Each folder is listed
// once, not every picture looked up by its path: a run with nothing to do
// costs little more than reading the files' headers.
bool Gallery::has_picture(std::string_view folder, const std::string& name) {
    if (!gallery::inside_name(name)) return false;
    const std::size_t slash = name.rfind('/');
    std::string directory = in_folder(folder);
    if (slash != std::string::npos) directory.append("/").append(name, 0, slash);
    auto listed = listed_.find(directory);
    if (listed == listed_.end()) {
        std::set<std::string, std::less<>> names;
        platform::visit_regular_files(directory, platform::DotFiles::skip,
                                      [&names](std::string_view file) { names.emplace(file); });
        listed = listed_.emplace(std::move(directory), std::move(names)).first;
    }
    return listed->second.contains(
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1));
}

// An earlier card of the file stands while the file has the size and time
// it was made from and its pictures are still there.
bool Gallery::keep_card(const std::string& name, std::uint64_t size, const timespec& modified) {
    const auto earlier = earlier_.find(name);
    if (earlier == earlier_.end()) return false;
    const gallery::KeptCard& card = earlier->second;
    const bool same = card.size == size && card.mtime == gallery::rfc3339(modified) &&
                      has_picture(gallery::PICTURES_FOLDER, card.picture) &&
                      has_picture(gallery::THUMBNAILS_FOLDER, card.thumbnail);
    if (!same || written_.contains(card.picture)) return false;
    written_.emplace(card.picture, name);
    lines_.push_back(card.line);
    if (options_.json) console_.out(card.line);
    if (!card.whole) all_whole_ = false;
    earlier_.erase(earlier);
    return true;
}

// The MAG file's picture in memory, and its line.
fault::Result<Gallery::Made> Gallery::decode_mag(const std::string& name, Source& source) {
    const fault::Result<formats::MagHeader> header = formats::read_mag_header(source.input, name);
    if (!header) return header.fault();
    const formats::MagOpening opening = formats::read_mag_layout(*source.mag);
    Made made;
    formats::PictureResult result = opening.failure;
    if (opening.layout) {
        made.image = gallery::blank_image(opening.layout->format);
        result = formats::decode_mag_picture(*source.mag, *opening.layout,
                                             gallery::row_sink(*made.image));
        made.stored_palette = palette_of(made.image->format.colors, header->palette);
    }
    made.texts = formats::png_texts(formats::whole_comment(*header), header->user_name.value_or(""),
                                    header->saver.data());
    made.line = json_writer_.checked_mag_line(source.place ? source.place->archive : name,
                                              source.status, *header, &result, source.place);
    made.whole = made.image && result.whole();
    made.texts.transparent_rest = !made.whole;
    return made;
}

// The Pi file's picture in memory, where its header lets it be decoded,
// and its line.
Gallery::Made Gallery::decode_pi(const std::string& name, Source& source) {
    pi::Header header;
    const pi::ReadResult read = pi::read_pi_header(header, name, source.input);
    const bool read_whole_header =
        read.end == pi::ReadEnd::READ_OK || read.end == pi::ReadEnd::READ_FLAWED;
    const std::optional<formats::PictureFormat> format =
        read_whole_header ? pi::picture_format(header) : std::nullopt;
    Made made;
    formats::PictureResult result;
    if (format) {
        made.image = gallery::blank_image(*format);
        result = pi::decode_picture(*format, source.input, gallery::row_sink(*made.image));
        if (header.has_palette()) made.stored_palette = palette_of(format->colors, header.palette);
    }
    made.texts = formats::png_texts(header.comment, header.user_name.value_or(""),
                                    header.saver.data());
    made.line = json_writer_.checked_header_line(source.place ? source.place->archive : name,
                                                 source.status, header, read,
                                                 format ? &result : nullptr, source.place);
    made.whole = made.image && result.whole();
    made.texts.transparent_rest = !made.whole;
    return made;
}

Result<> Gallery::make_card(const std::string& name, Source source, const std::string& original) {
    fault::Result<Made> decoded = source.mag ? decode_mag(name, source)
                                             : fault::Result<Made>(decode_pi(name, source));
    if (!decoded) return decoded.fault();
    const Made& made = *decoded;
    if (!made.whole) all_whole_ = false;

    gallery::Card card;
    card.original =
        gallery::url_of(gallery::relative_link(folder_absolute_, absolute(current_, original)));
    if (made.image) {
        if (Result<> saved = save_pictures(name, *made.image, made.texts, card); !saved) {
            return saved;
        }
        // The thumbnail's own size and the shape of the picture's dots.
        const gallery::Size small = gallery::thumbnail_size(made.image->format);
        card.thumbnail_width = small.width;
        card.thumbnail_height = small.height;
        gallery::dot_factors(made.image->format, card.dot_width, card.dot_height);
        // The colours drawn, where they are not the header's own.
        const formats::PictureFormat& format = made.image->format;
        if (palette_of(format.colors, format.palette) != made.stored_palette) {
            card.palette = palette_of(format.colors, format.palette);
        }
    }
    lines_.push_back(made_.emplace_back(gallery::card_line(made.line, card)));
    if (options_.json) console_.out(lines_.back());
    return {};
}

Result<> Gallery::save_pictures(const std::string& name, const gallery::DotImage& image,
                                const formats::PngOptions& texts, gallery::Card& card) {
    const std::string picture = gallery::picture_name(shown_name(name));
    if (const auto earlier = written_.find(picture); earlier != written_.end()) {
        return WrittenTwice{earlier->second, name,
                            in_folder(std::string(gallery::PICTURES_FOLDER) + '/' + picture)};
    }
    // The gallery's pictures are made again from their files whenever they
    // are missing, so they do not wait for the disk one by one. Each is
    // replayed from memory, so its PNG is laid out as --png lays it out; a
    // damaged one's replay holds blank rows where its own stop, so it is
    // written at once, with room for transparency.
    formats::PngFileOptions options;
    options.png = texts;
    options.replace = true;
    options.synced = false;
    options.repeatable = !texts.transparent_rest;
    const gallery::DotImage small = gallery::thumbnail_of(image);
    const std::pair<std::string_view, const gallery::DotImage*> files[] = {
        {gallery::PICTURES_FOLDER, &image}, {gallery::THUMBNAILS_FOLDER, &small}};
    for (const auto& [sub, dots] : files) {
        const std::string root = in_folder(sub);
        if (platform::SystemResult<> made = platform::make_folders_to(root, picture); !made) {
            return fault::cannot_write(root + '/' + picture, made.fault().error);
        }
        fault::Result<formats::PictureResult> saved =
            formats::save_png(root + '/' + picture, dots->format, options, replay(*dots));
        if (!saved) return saved.fault();
    }
    written_.emplace(picture, name);
    card.picture = card.thumbnail = picture;
    return {};
}

// Whole or not at all: under a temporary name first, as the PNG files are.
// A file that holds these bytes already is left as it is.
Result<> Gallery::save_text(std::string_view name, const gallery::Pieces& text) {
    const std::string path = in_folder(name);
    if (holds(path, text)) return {};
    std::string bytes;
    bytes.reserve(size_of(text));
    for (const std::string_view piece : text) bytes += piece;
    platform::NewFile out(path + ".$$$");
    if (fault::Result<> created = out.create(); !created) return created.fault();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (platform::SystemResult<> written = out.file().write_all(std::span(data, bytes.size()));
        !written) {
        return fault::cannot_write(path, written.fault().error);
    }
    if (platform::SystemResult<> set = out.file().set_permissions(platform::default_permissions());
        !set) {
        return fault::cannot_write(path, set.fault().error);
    }
    // Like the pictures, these are made again by the next run when lost.
    if (platform::SystemResult<> done = out.finish(platform::NewFile::Durability::unsynced);
        !done) {
        return fault::cannot_write(path, done.fault().error);
    }
    const platform::InterruptsDeferred deferred;
    if (platform::SystemResult<> renamed = platform::rename_file(out.path(), path); !renamed) {
        return fault::cannot_rename(out.path(), path, renamed.fault().error);
    }
    out.placed();
    return {};
}

// The pictures of cards no file of this run took, and the folders that
// held nothing else.
void Gallery::drop_gone_cards() {
    for (const auto& [name, card] : earlier_) {
        for (const std::string_view sub : {gallery::PICTURES_FOLDER, gallery::THUMBNAILS_FOLDER}) {
            const std::string& relative =
                sub == gallery::PICTURES_FOLDER ? card.picture : card.thumbnail;
            if (!gallery::inside_name(relative) || written_.contains(relative)) continue;
            std::string path = in_folder(sub) + '/' + relative;
            // One that cannot be removed is only left behind: the card is gone.
            (void)platform::remove_file(path);
            for (std::size_t slash = path.rfind('/'); slash > in_folder(sub).size();
                 slash = path.rfind('/')) {
                path.resize(slash);
                if (!platform::remove_empty_folder(path)) break;
            }
        }
    }
    earlier_.clear();
}

// Every line of the catalogue as the run found it was kept, in its place,
// and no other: the file holds this run's lines already.
bool Gallery::kept_whole_catalogue() const {
    if (!catalogue_found_) return false;
    const char* next = earlier_lines_.data();
    for (const std::string_view line : lines_) {
        if (line.data() != next) return false;
        next += line.size();
    }
    return next == earlier_lines_.data() + earlier_lines_.size();
}

Result<> Gallery::finish() {
    std::vector<std::pair<std::string_view, gallery::Pieces>> files = {
        {gallery::CATALOGUE_SCRIPT, gallery::catalogue_script(lines_)}};
    if (!kept_whole_catalogue()) files.emplace_back(gallery::CATALOGUE_LINES, lines_);
    for (const gallery::Asset& asset : gallery::page_assets()) {
        files.emplace_back(asset.name, gallery::Pieces{asset.bytes});
    }
    for (const auto& [name, text] : files) {
        if (Result<> saved = save_text(name, text); !saved) return saved;
    }
    drop_gone_cards();
    return {};
}

}  // namespace kelvo::cli
