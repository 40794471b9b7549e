#include "cli/gallery.h"

#include <algorithm>  // min, sort
#include <array>
#include <cerrno>  // EIO, ENOENT
#include <functional>  // greater
#include <tuple>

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

using MaybeFault = std::optional<RunFault>;

GalleryOutcome failed(RunFault fault) {
    GalleryOutcome outcome;
    outcome.fault = std::move(fault);
    return outcome;
}

// The file has the size and time its earlier card was made from. A card
// whose time was read as one is compared by its seconds and nanoseconds
// (the same as comparing the texts, which stand for one time each); any
// other by its text.
bool made_from(const gallery::KeptCard& card, std::uint64_t size, const timespec& modified) {
    if (card.size != size) return false;
    if (card.modified) {
        return card.modified->tv_sec == modified.tv_sec &&
               card.modified->tv_nsec == modified.tv_nsec;
    }
    return card.mtime == gallery::rfc3339(modified);
}

// Two files whose pictures take one name (A.PI and ./A.PI) are never
// written at once: the later one is refused in its turn.
bool write_one_picture(const GalleryJob& a, const GalleryJob& b) {
    return !a.picture.empty() && a.picture == b.picture;
}

// A file whose card is known in its job's making: kept, named before, or
// failed.
bool settled(const GalleryJob& job) { return job.kept || job.again || job.given.fault; }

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
            earlier_lines_, jobs(),
            [this](std::span<const gallery::NamedCard> cards) { list_card_folders(cards); });
    }
    return {};
}

// A picture in flight holds its file and its two PNG files' temporary
// files (each twice, one for its lock).
unsigned Gallery::jobs() const { return jobs_for(options_, 5); }

void Gallery::take_all(const std::function<std::optional<PictureName>()>& next,
                       const std::function<bool(const PictureName&, const MaybeFault&)>& done) {
    const auto next_job = [&]() -> std::optional<GalleryJob> {
        std::optional<PictureName> given = next();
        if (!given) return std::nullopt;
        return make_job(std::move(*given));
    };
    const auto compute_job = [this](const GalleryJob& job) { return compute(job); };
    const auto deliver_job = [&](GalleryJob& job, GalleryOutcome& outcome) {
        return done(job.given, deliver(job, outcome));
    };
    platform::for_each_in_order<GalleryJob, GalleryOutcome>(jobs(), next_job, compute_job,
                                                            deliver_job, write_one_picture,
                                                            settled);
    drop_folders_not_needed();
}

// The name its card is kept by, and the earlier card that may stand for it.
GalleryJob Gallery::make_job(PictureName given) {
    GalleryJob job{std::move(given), {}, false, nullptr, false, {}, nullptr, std::nullopt};
    if (job.given.fault) return job;
    job.key = job.given.member ? job.given.member->archive + '/' +
                                     member_path(job.given.member->member)
                               : job.given.name;
    // A file named twice (two patterns that both match it) has one card.
    job.again = !taken_.insert(job.key).second;
    if (job.again) return job;
    job.picture = gallery::picture_name(shown_name(job.given.name));
    if (const auto earlier = earlier_.find(job.key);
        earlier != earlier_.end() &&
        has_picture(gallery::PICTURES_FOLDER, earlier->second.picture) &&
        has_picture(gallery::THUMBNAILS_FOLDER, earlier->second.thumbnail)) {
        job.earlier = &earlier->second;
        look_at_earlier_card(job);
    }
    return job;
}

// Whether the file is as its earlier card was made from: a member by what
// its archive says of it, a file by its size and time once opened (a file
// that cannot be opened or looked at fails in its turn).
void Gallery::look_at_earlier_card(GalleryJob& job) {
    const gallery::KeptCard& card = *job.earlier;
    if (job.given.member) {
        const archive::Member& member = job.given.member->member;
        job.kept = member.size && member.modified && made_from(card, *member.size, *member.modified);
        return;
    }
    fault::Result<platform::File> file = names::open_file(job.given.name, job.given.place);
    if (!file) {
        job.given.fault = file.fault();
        return;
    }
    job.status = file->status();
    if (!job.status) {
        job.given.fault = fault::cannot_open(job.given.name, EIO);
        return;
    }
    job.kept = made_from(card, job.status->size, job.status->modified);
    if (!job.kept) job.opened = std::make_unique<platform::File>(std::move(*file));
}

GalleryOutcome Gallery::compute(const GalleryJob& job) {
    GalleryOutcome outcome;
    outcome.kept = job.kept;
    if (job.given.fault || job.again || job.kept) return outcome;
    return job.given.member ? take_member(job) : take_file(job);
}

GalleryOutcome Gallery::take_file(const GalleryJob& job) {
    const std::string& name = job.given.name;
    std::optional<platform::File> own;
    platform::File* file = job.opened.get();
    std::optional<platform::FileStatus> status = job.status;
    if (file == nullptr) {
        fault::Result<platform::File> opened = names::open_file(name, job.given.place);
        if (!opened) return failed(opened.fault());
        file = &own.emplace(std::move(*opened));
        status = file->status();
        if (!status) return failed(fault::cannot_open(name, EIO));
    }
    platform::ByteStream input(*file);
    const bool mag = job.given.mag || formats::is_mag_file(*file);
    const std::optional<formats::MagSource> mag_source =
        mag ? formats::mag_source(*file) : std::nullopt;
    if (mag && !mag_source) return failed(fault::cannot_open(name, EIO));
    return make_card(job, Source{input, mag_source, status, nullptr, file}, name);
}

// A member of an archive: its card is kept by the archive's name and its
// own, and links to the archive, which is what there is to open.
GalleryOutcome Gallery::take_member(const GalleryJob& job) {
    const ArchiveMember& member = *job.given.member;
    const report::ArchivePlace place{member.archive, member_path(member.member),
                                     member.member.size, member.member.modified};
    const std::span<const std::uint8_t> bytes(member.bytes);
    platform::ByteStream input(bytes);
    const std::optional<formats::MagSource> mag_source =
        formats::has_mag_signature(bytes) ? std::optional(formats::mag_source(bytes))
                                          : std::nullopt;
    return make_card(job, Source{input, mag_source, std::nullopt, &place}, member.archive);
}

// The folder of DIR's `sub` that holds the picture `name`.
void Gallery::folder_of(std::string_view sub, std::string_view name, std::string& folder) const {
    folder.assign(folder_);
    if (!folder.ends_with('/')) folder += '/';
    folder.append(sub);
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        folder.append("/").append(name.substr(0, slash));
    }
}

// The first to claim a folder lists it; it is not listed again.
void Gallery::list_once(const std::string& folder) {
    {
        const std::lock_guard lock(listed_mutex_);
        if (!listed_.try_emplace(folder).second) return;
    }
    std::set<std::string, std::less<>> names;
    platform::visit_regular_files(folder, platform::DotFiles::skip,
                                  [&names](std::string_view file) { names.emplace(file); });
    const std::lock_guard lock(listed_mutex_);
    listed_.find(folder)->second = std::move(names);
}

// The folders that hold the pictures of a share of the catalogue's cards,
// listed on the thread that read them: a run with nothing to redo then
// waits for no folder. Cards side by side are mostly of one folder.
void Gallery::list_card_folders(std::span<const gallery::NamedCard> cards) {
    std::string last[2], folder;
    for (const gallery::NamedCard& named : cards) {
        const gallery::KeptCard& card = named.second;
        const std::pair<std::string_view, const std::string*> pictures[] = {
            {gallery::PICTURES_FOLDER, &card.picture}, {gallery::THUMBNAILS_FOLDER, &card.thumbnail}};
        for (std::size_t i = 0; i < 2; ++i) {
            if (!gallery::inside_name(*pictures[i].second)) continue;
            folder_of(pictures[i].first, *pictures[i].second, folder);
            if (folder == last[i]) continue;
            list_once(folder);
            last[i] = folder;
        }
    }
}

// A picture of an earlier run that is still there. Each folder is listed
// once, not every picture looked up by its path: a run with nothing to do
// costs little more than reading the files' headers.
bool Gallery::has_picture(std::string_view sub, const std::string& name) {
    if (!gallery::inside_name(name)) return false;
    const std::size_t slash = name.rfind('/');
    const std::string_view below =
        std::string_view(name).substr(0, slash == std::string::npos ? 0 : slash);
    LastListing& last = last_listed_[sub == gallery::PICTURES_FOLDER ? 0 : 1];
    if (last.names == nullptr || last.below != below) {
        folder_of(sub, name, folder_sought_);
        auto listed = listed_.find(folder_sought_);
        if (listed == listed_.end()) {
            list_once(folder_sought_);
            listed = listed_.find(folder_sought_);
        }
        last.below.assign(below);
        last.names = &listed->second;
    }
    return last.names->contains(
        std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1));
}

// The earlier card stands, in the file's turn, unless a file of this run
// took its pictures' name; the file is then looked at anew.
MaybeFault Gallery::deliver(const GalleryJob& job, GalleryOutcome& outcome) {
    if (job.given.fault) return job.given.fault;
    if (job.again) return std::nullopt;
    if (outcome.kept) {
        if (!written_.contains(job.earlier->picture)) {
            keep(*job.earlier, job.key);
            return std::nullopt;
        }
        outcome = job.given.member ? take_member(job) : take_file(job);
    }
    if (outcome.whole && !*outcome.whole) all_whole_ = false;
    if (outcome.pictures) {
        if (MaybeFault failed = place_pictures(job, outcome)) return failed;
    }
    if (outcome.fault) return outcome.fault;
    lines_.push_back(made_.emplace_back(std::move(outcome.line)));
    if (options_.json) console_.out(lines_.back());
    return std::nullopt;
}

void Gallery::keep(const gallery::KeptCard& card, const std::string& key) {
    written_.emplace(card.picture, key);
    lines_.push_back(card.line);
    if (options_.json) console_.out(card.line);
    if (!card.whole) all_whole_ = false;
    earlier_.erase(key);
}

// The MAG file's picture in memory, and its line.
fault::Result<Gallery::Made> Gallery::decode_mag(const std::string& name, Source& source) const {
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
    report::JsonWriter json;
    made.line = json.checked_mag_line(source.place ? source.place->archive : name, source.status,
                                      *header, &result, source.place);
    made.whole = made.image && result.whole();
    made.texts.transparent_rest = !made.whole;
    return made;
}

// The Pi file's picture in memory, where its header lets it be decoded,
// and its line; a folder or a device named as a file has no card.
fault::Result<Gallery::Made> Gallery::decode_pi(const std::string& name, Source& source) const {
    pi::Header header;
    const pi::ReadResult read = pi::read_pi_header(header, name, source.input);
    if (read.end == pi::ReadEnd::READ_EARLY_END && source.file != nullptr) {
        if (std::optional<fault::Fault> told = names::not_a_file(name, *source.file)) return *told;
    }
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
    report::JsonWriter json;
    made.line = json.checked_header_line(source.place ? source.place->archive : name,
                                         source.status, header, read, format ? &result : nullptr,
                                         source.place);
    made.whole = made.image && result.whole();
    made.texts.transparent_rest = !made.whole;
    return made;
}

GalleryOutcome Gallery::make_card(const GalleryJob& job, Source source,
                                  const std::string& original) {
    const std::string& name = job.given.name;
    fault::Result<Made> decoded = source.mag ? decode_mag(name, source)
                                             : decode_pi(name, source);
    if (!decoded) return failed(decoded.fault());
    const Made& made = *decoded;
    GalleryOutcome outcome;
    outcome.whole = made.whole;

    gallery::Card card;
    card.original =
        gallery::url_of(gallery::relative_link(folder_absolute_, absolute(current_, original)));
    if (made.image) {
        write_pictures(job, *made.image, made.texts, outcome);
        if (outcome.fault) return outcome;
        card.picture = card.thumbnail = job.picture;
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
    outcome.line = gallery::card_line(made.line, card);
    return outcome;
}

// The gallery's pictures are made again from their files whenever they are
// missing, so they do not wait for the disk one by one. Each is replayed
// from memory, so its PNG is laid out as --png lays it out; a damaged one's
// replay holds blank rows where its own stop, so it is written at once, with
// room for transparency. They take their names in the file's turn.
void Gallery::write_pictures(const GalleryJob& job, const gallery::DotImage& image,
                             const formats::PngOptions& texts, GalleryOutcome& outcome) {
    outcome.pictures = true;
    formats::PngFileOptions& options = outcome.png_options;
    options.png = texts;
    options.replace = true;
    options.synced = false;
    options.repeatable = !texts.transparent_rest;
    const gallery::DotImage small = gallery::thumbnail_of(image);
    const auto note_made = [this](const std::string& folder) {
        const std::lock_guard lock(folders_mutex_);
        folders_made_.push_back(folder);
    };
    // A thumbnail that holds all its rows, in a colour of its own where they
    // are missing, is a palette image whatever its colours, and is laid
    // out as a whole picture's PNG.
    formats::PngFileOptions small_options = options;
    if (small.transparent) {
        small_options.png.transparent_colour = small.transparent;
        small_options.repeatable = true;
    }
    for (const auto& [sub, dots, png] :
         {std::tuple{gallery::PICTURES_FOLDER, &image, &options},
          std::tuple{gallery::THUMBNAILS_FOLDER, &small, &small_options}}) {
        const std::string root = in_folder(sub);
        ++outcome.begun;
        if (platform::SystemResult<> made = platform::make_folders_to(root, job.picture, note_made);
            !made) {
            outcome.fault = fault::cannot_write(root + '/' + job.picture, made.fault().error);
            return;
        }
        fault::Result<formats::WrittenPng> written =
            formats::write_png(root + '/' + job.picture, dots->format, *png, replay(*dots));
        if (!written) {
            outcome.fault = written.fault();
            return;
        }
        outcome.pngs.push_back(std::move(*written));
    }
}

// The PNG files take their names, the full picture's first, as a run of one
// job would have made them: nothing where a file of this run took the name
// already, and no thumbnail where the full picture failed.
MaybeFault Gallery::place_pictures(const GalleryJob& job, GalleryOutcome& outcome) {
    if (const auto earlier = written_.find(job.picture); earlier != written_.end()) {
        return WrittenTwice{earlier->second, job.given.name,
                            in_folder(std::string(gallery::PICTURES_FOLDER) + '/' + job.picture)};
    }
    const std::string_view subs[] = {gallery::PICTURES_FOLDER, gallery::THUMBNAILS_FOLDER};
    for (unsigned i = 0; i < outcome.begun; ++i) {
        const std::string root = in_folder(subs[i]);
        for (std::size_t slash = job.picture.find('/'); slash != std::string::npos;
             slash = job.picture.find('/', slash + 1)) {
            folders_needed_.insert(root + '/' + job.picture.substr(0, slash));
        }
        if (i >= outcome.pngs.size()) break;
        if (MaybeFault failed = formats::place_png(outcome.pngs[i], root + '/' + job.picture,
                                                   outcome.png_options)) {
            return failed;
        }
    }
    if (!outcome.fault) written_.emplace(job.picture, job.given.name);
    return std::nullopt;
}

// The folders made for files whose turn never came (the run stopped) or
// whose pictures were not to be written, deepest first, where they hold
// nothing.
void Gallery::drop_folders_not_needed() {
    std::sort(folders_made_.begin(), folders_made_.end(), std::greater<>());
    for (const std::string& folder : folders_made_) {
        if (!folders_needed_.contains(folder)) (void)platform::remove_empty_folder(folder);
    }
    folders_made_.clear();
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
