#include "cli/run.h"

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/apply.h"
#include "cli/archive_members.h"
#include "cli/console.h"
#include "cli/exits.h"
#include "cli/file_names.h"
#include "cli/files_ahead.h"
#include "cli/image_access.h"
#include "cli/long_options.h"
#include "cli/options.h"
#include "cli/gallery.h"
#include "cli/pictures.h"
#include "cli/texts.h"
#include "fault/fault.h"
#include "formats/mag.h"
#include "formats/rgb.h"
#include "names/names.h"
#include "names/open.h"
#include "pi/edit.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "platform/console.h"
#include "platform/identity.h"
#include "platform/new_file.h"
#include "platform/read_ahead.h"
#include "platform/signals.h"
#include "report/json.h"
#include "report/reports.h"
#include "search/file_search.h"

namespace kelvo::cli {

namespace {

using enum Mode;
using MaybeStop = std::optional<Stop>;

// An answer at the Y/N prompt is read up to this many bytes; the rest of a
// longer line waits for the next question.
constexpr std::size_t ANSWER_ROOM = 27;

// A name Kelvo writes beside an image (its ".BAK", ".$$$" or ".RGB"), as the
// directory that holds it and the name in there, so that two spellings of
// one directory ("x.pi", "./x.pi") give one key.
struct NameKey {
    std::optional<platform::FileId> directory;
    std::string name;
    auto operator<=>(const NameKey&) const = default;
};

// The edit of the run that claimed a name first.
struct Claim {
    platform::FileId file;
    std::string image;  // its name as found
};

struct Run {
    explicit Run(Console& shown)
        : console(shown), pictures(shown, long_options, json_writer),
          gallery(shown, long_options, json_writer) {}

    Console& console;
    RunSettings settings;
    LongOptions long_options;
    // What the options ask of every file; each file's own request is built
    // from it (with that file's MAG values, where "-m" asks for them).
    pi::EditRequest request;
    pi::Header header;  // the header of the file at hand, as read
    search::FileSearch search;
    // --json: standard output carries one JSON line per file and nothing else.
    bool json = false;
    report::JsonWriter json_writer;
    // Some argument asked for an edit, even if a later one chose a listing.
    bool edit_asked = false;
    bool file_names_seen = false;
    // A file failed in a run that goes on past it.
    bool any_failed = false;
    // Every file offered for editing so far, and each saved file as it now is:
    // no file is edited twice in one run, whatever names lead to it.
    std::set<platform::FileId> offered;
    std::map<NameKey, Claim> claimed;
    // --check and --png: what the pictures looked at so far were.
    Pictures pictures;
    // --gallery: the cards made so far.
    Gallery gallery;
};

// How a run ends when standard output fails: run() shows why.
Stop output_stop() { return Stop{1, {}}; }

MaybeStop output_failure(const Run& run) {
    if (run.console.output.error() != 0) return output_stop();
    return std::nullopt;
}

std::string clipped(std::string text) {
    if (text.size() > COMMENT_ARGUMENT_ROOM) text.resize(COMMENT_ARGUMENT_ROOM);
    return text;
}

// Stores a comment argument's text as the request's comment, or says why
// it cannot be stored.
MaybeStop set_comment(Run& run, std::string_view text, std::string_view option) {
    Result<std::string> stored = stored_text(run.settings.encoding, text, option);
    if (!stored) return stop_for(stored.fault());
    run.request.comment = clipped(std::move(*stored));
    return std::nullopt;
}

// A comment argument that begins with a double quote: the text behind it,
// less one closing quote.
MaybeStop take_quoted_comment(Run& run, std::string_view argument) {
    std::string_view text = argument.substr(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return set_comment(run, text, "\"");
}

// "=" takes the rest of the command line, one blank between arguments.
MaybeStop take_rest_of_line_comment(Run& run, int first, int argc, char** argv) {
    std::string text(argv[first] + 1);
    for (int i = first + 1; i < argc; ++i) {
        text += ' ';
        text += argv[i];
    }
    return set_comment(run, text, "=");
}

// The first pass: options and comment arguments. Notes whether any argument
// names files.
MaybeStop read_options(const std::vector<Argument>& arguments, int argc, char** argv, Run& run) {
    for (const Argument& argument : arguments) {
        MaybeStop stop;
        switch (argument.kind) {
            case ArgumentKind::long_option:
                stop = parse_long_option(argument, run.long_options);
                break;
            case ArgumentKind::short_option:
                stop = parse_option(argument.text.substr(1), run.settings, run.request);
                break;
            case ArgumentKind::quoted_comment:
                run.settings.mode = MODE_EDIT;
                stop = take_quoted_comment(run, argument.text);
                break;
            case ArgumentKind::rest_comment:
                run.settings.mode = MODE_EDIT;
                run.edit_asked = true;
                return take_rest_of_line_comment(run, argument.index, argc, argv);
            case ArgumentKind::file_name:
                run.file_names_seen = true;
                break;
        }
        if (stop) return stop;
        if (run.settings.mode == MODE_EDIT) run.edit_asked = true;
    }
    return std::nullopt;
}

MaybeStop list_mag_files(Run& run) {
    const std::string pattern = names::make_name(*run.settings.mag_name, "mag");
    std::string found;
    for (auto r = run.search.start(pattern, found); r == search::SearchResult::FOUND;
         r = run.search.next(found)) {
        if (run.long_options.gallery_folder) {
            if (Result<> taken = run.gallery.take_mag_file(found); !taken) return stop_for(taken.fault());
            if (MaybeStop failed = output_failure(run)) return failed;
            continue;
        }
        if (pictures_asked(run.long_options)) {
            if (Result<> taken = run.pictures.take_mag_file(found); !taken) {
                return stop_for(taken.fault());
            }
            if (MaybeStop failed = output_failure(run)) return failed;
            continue;
        }
        const fault::Result<formats::MagRead> mag = formats::read_mag_header(found);
        if (!mag) return stop_for(mag.fault());
        run.console.out(run.json ? run.json_writer.mag_line(mag->opened, mag->status, mag->header)
                                 : report::mag_info(run.console.style, mag->opened, mag->header));
        if (MaybeStop failed = output_failure(run)) return failed;
    }
    if (run.long_options.gallery_folder) {
        if (Result<> done = run.gallery.finish(); !done) return stop_for(done.fault());
        if (!run.gallery.all_whole()) return Stop{1, {}};
    }
    if (!run.pictures.all_whole()) return Stop{1, {}};
    return std::nullopt;
}

void print_heading(Run& run) {
    switch (run.settings.mode) {
        case MODE_BRIEF:
            run.console.out(report::brief_heading(run.console.style));
            return;
        case MODE_COMMENTS:
            run.console.out(report::comments_heading(run.console.style));
            return;
        case MODE_NONE:
        case MODE_DETAIL:
        case MODE_EDIT:
            return;
    }
}

// Asks the Y/N question until a line begins with Y, y, N or n; the end of
// input answers no, and so does a question that cannot be shown.
bool ask_confirm(Console& console) {
    for (;;) {
        console.show_text(texts::CONFIRM_PROMPT);
        if (!console.output.flush()) return false;
        const std::optional<std::string> line = platform::read_console_line(ANSWER_ROOM);
        if (!line) {
            console.out("\n");
            return false;
        }
        const char first = line->empty() ? '\0' : (*line)[0];
        if (first == 'Y' || first == 'y') return true;
        if (first == 'N' || first == 'n') return false;
    }
}

const char* warning_text(pi::EditWarning warning) {
    switch (warning) {
        case pi::EditWarning::digital8_ignored:
            return texts::IGNORE_DIGITAL8;
        case pi::EditWarning::rgb_not_loaded:
            return texts::SKIP_RGB_LOAD;
    }
    return "";
}

// This file's request: the options', with its MAG file's values where "-m"
// asks for them.
fault::Result<pi::EditRequest> request_for(Run& run, const std::string& name) {
    const RunSettings& settings = run.settings;
    if (!settings.use_mag) return run.request;
    const fault::Result<formats::MagRead> mag =
        formats::read_mag_header(settings.mag_name.value_or(name));
    if (!mag) return mag.fault();
    if (settings.show_mag) {
        run.console.out(report::mag_info(run.console.style, mag->opened, mag->header));
    }
    return pi::with_mag_values(run.request, mag->header);
}

// The fault of a standard output that failed.
RunFault output_fault(const Run& run) { return OutputFailed{run.console.output.error()}; }

// Shows the header before and after the change, asks where it should, and
// saves. Everything shown reaches standard output before the save begins;
// when it cannot, nothing is saved.
Result<> edit_file(Run& run, const std::string& name,
                   const std::optional<platform::FileStatus>& status,
                   std::optional<platform::NewFile>& turn) {
    const RunSettings& settings = run.settings;
    Console& console = run.console;
    const fault::Result<pi::EditRequest> request = request_for(run, name);
    if (!request) return request.fault();
    const bool show = settings.confirm_level != Confirm::CONFIRM_SILENT;
    if (show) console.out(report::header_detail(console.style, run.header, texts::LABEL_BEFORE));
    const fault::Result<pi::Edited> edited = pi::apply_edit_request(run.header, *request);
    if (!edited) return edited.fault();
    for (const pi::EditWarning warning : edited->warnings) console.show_text(warning_text(warning));
    if (show) {
        console.out(report::header_detail(console.style, edited->header, texts::LABEL_AFTER));
    }
    if (settings.confirm_level == Confirm::CONFIRM_ASK && !ask_confirm(console)) {
        if (console.output.error() != 0) return output_fault(run);
        return {};
    }
    if (!console.output.flush()) return output_fault(run);
    const pi::SaveOptions options{settings.keep_date, settings.no_backup,
                                  run.long_options.keep_backup, status, run.header.data_offset};
    const fault::Result<platform::FileId> saved =
        pi::save_pi_file(edited->header, name, options, turn);
    if (!saved) return saved.fault();
    run.offered.insert(*saved);
    return {};
}

// Opens a found file for reading; a file that is not open (and no fault)
// when the run has offered it for editing already. A listing only reads,
// and the open does not wait, so a FIFO put in the file's place cannot hold
// it up. A run that may write beside the file (an edit, or "-r") takes only
// a regular file, and holds its turn with it in `turn` until the file is
// done, so that Kelvo processes take turns with one image
// (cli/image_access.h). A file a walk found is opened through its folder.
fault::Result<platform::File> open_image(Run& run, const std::string& name,
                                         const names::Place& place,
                                         std::optional<platform::NewFile>& turn) {
    const bool edit = run.settings.mode == MODE_EDIT;
    if (!edit && !run.settings.make_rgb) return names::open_file(name, place);
    const auto offered = [&](const std::optional<platform::FileStatus>& status) {
        return edit && status && run.offered.contains(status->id);
    };
    if (offered(platform::status_of(name))) return platform::File{};
    const WriteAccess access{edit, run.settings.make_rgb, run.long_options.wait_seconds};
    fault::Result<platform::File> file =
        open_to_write_beside(run.console, name, access, turn, place);
    if (file && offered(file->status())) {
        turn.reset();
        return platform::File{};
    }
    return file;
}

using MaybeAhead = std::optional<platform::OpenedAhead>;

// The file, as it was opened ahead or as open_image opens it now.
fault::Result<platform::File> open_found(Run& run, const std::string& name,
                                         const names::Place& place, MaybeAhead& ahead,
                                         std::optional<platform::NewFile>& turn) {
    if (!ahead) return open_image(run, name, place, turn);
    if (!ahead->opened) return fault::cannot_open(name, ahead->opened.fault().error);
    return std::move(*ahead->opened);
}

// What was read of the file ahead, if anything.
std::span<const std::uint8_t> read_ahead(const MaybeAhead& ahead) {
    return ahead ? ahead->first_block : std::span<const std::uint8_t>();
}

NameKey key_of(const std::string& name) {
    const std::optional<platform::FileId> directory = platform::directory_of(name);
    if (!directory) return NameKey{std::nullopt, name};
    return NameKey{directory, std::string(names::base_name(name))};
}

// The names a save of `name` and an export of its palette write, as the
// writer and the palette file say.
std::vector<std::string> written_names(const std::string& name, bool will_save, bool will_export) {
    std::vector<std::string> written;
    if (will_save) {
        pi::SaveNames save = pi::save_names(name);
        written.push_back(std::move(save.backup));
        written.push_back(std::move(save.temporary));
    }
    if (will_export) {
        formats::RgbNames rgb = formats::rgb_names(name);
        written.push_back(std::move(rgb.rgb));
        written.push_back(std::move(rgb.temporary));
    }
    return written;
}

// Where a name the edit writes is one another file's edit in this run used
// (two images whose names differ only in letter case), the edit is refused
// before anything is written: the second save would take the first one's
// backup.
Result<> claim_written_names(Run& run, const std::string& name, const platform::FileId& file,
                             bool will_save, bool will_export) {
    std::vector<NameKey> keys;
    for (const std::string& written_name : written_names(name, will_save, will_export)) {
        NameKey key = key_of(written_name);
        const auto it = run.claimed.find(key);
        if (it != run.claimed.end() && it->second.file != file) {
            return NameClash{name, it->second.image, written_name};
        }
        keys.push_back(std::move(key));
    }
    for (NameKey& key : keys) run.claimed.try_emplace(std::move(key), Claim{file, name});
    return {};
}

// Reads the header of one found file, prints what the reader met on the way,
// and says how the read ended; a header that ends early is a fault.
fault::Result<pi::ReadEnd> read_header(Run& run, const std::string& name, platform::File& file,
                                       std::optional<platform::FileStatus>& status,
                                       std::span<const std::uint8_t> first_block) {
    // Only an edit needs the file's time and permissions.
    if (run.settings.mode == MODE_EDIT) status = file.status();
    platform::ByteStream input(file, first_block);
    const pi::ReadResult result = pi::read_pi_header(run.header, name, input);
    for (const pi::Diagnostic diagnostic : result.diagnostics) {
        run.console.out(report::diagnostic_line(run.console.style, name, diagnostic));
    }
    if (result.end == pi::ReadEnd::READ_EARLY_END) return fault::early_end(name);
    return result.end;
}

// "-r" exports the palette of a 16-colour file that has one, as read.
bool exports_palette(const Run& run) {
    const pi::Header& header = run.header;
    return run.settings.make_rgb && header.has_palette() && header.planes == 4;
}

fault::Result<> export_palette(const Run& run, const std::string& name,
                               std::optional<platform::NewFile>& turn) {
    platform::NewFile* held = turn ? &*turn : nullptr;
    return formats::save_rgb_palette(run.header.palette, name, held);
}

// --json: the file's object, whatever the read met; a header that ends early
// is a fault behind its object.
Result<> list_as_json(Run& run, const std::string& name, const names::Place& place,
                      MaybeAhead& ahead) {
    pi::ReadResult result;
    std::optional<platform::FileStatus> status;
    {
        // With "-r" the run holds its turn while the palette is written.
        std::optional<platform::NewFile> turn;
        fault::Result<platform::File> file = open_found(run, name, place, ahead, turn);
        if (!file) return file.fault();
        status = file->status();
        platform::ByteStream input(*file, read_ahead(ahead));
        result = pi::read_pi_header(run.header, name, input);
        const bool read_whole =
            result.end == pi::ReadEnd::READ_OK || result.end == pi::ReadEnd::READ_FLAWED;
        if (read_whole && exports_palette(run)) {
            if (fault::Result<> exported = export_palette(run, name, turn); !exported) {
                return exported;
            }
        }
    }
    run.console.out(run.json_writer.header_line(name, status, run.header, result));
    if (result.end == pi::ReadEnd::READ_EARLY_END) return fault::early_end(name);
    return {};
}

// The report of a file that was read whole, in the run's mode.
void report_header(Run& run) {
    const text::Style& style = run.console.style;
    switch (run.settings.mode) {
        case MODE_NONE:
        case MODE_EDIT:
            return;
        case MODE_BRIEF:
            run.console.out(report::header_line(style, run.header));
            return;
        case MODE_COMMENTS:
            run.console.out(report::comment_line(style, run.header));
            return;
        case MODE_DETAIL:
            run.console.out(report::header_detail(style, run.header, report::FILE_LABEL));
            return;
    }
}

// One found file, from the read to the report or the save. The file stays
// open (and the run's turn with it held, where the run writes) until it is
// done.
Result<> process_file(Run& run, const FoundName& item, MaybeAhead& ahead) {
    const std::string& name = item.name;
    if (run.long_options.gallery_folder) return run.gallery.take_file(name, item.place);
    if (pictures_asked(run.long_options)) return run.pictures.take_file(name, item.place);
    if (run.json) return list_as_json(run, name, item.place, ahead);
    std::optional<platform::NewFile> turn;
    fault::Result<platform::File> file = open_found(run, name, item.place, ahead, turn);
    if (!file) return file.fault();
    if (!file->is_open()) return {};  // offered for editing already: passed over
    std::optional<platform::FileStatus> status;
    const fault::Result<pi::ReadEnd> end = read_header(run, name, *file, status, read_ahead(ahead));
    if (!end) return end.fault();
    const bool edit = run.settings.mode == MODE_EDIT;
    if (edit && status) run.offered.insert(status->id);
    if (*end == pi::ReadEnd::READ_NOT_PI) return {};
    const bool export_rgb = exports_palette(run);
    if (edit && status) {
        if (Result<> claimed = claim_written_names(run, name, status->id,
                                                   *end == pi::ReadEnd::READ_OK, export_rgb);
            !claimed) {
            return claimed;
        }
    }
    if (export_rgb) {
        if (fault::Result<> exported = export_palette(run, name, turn); !exported) return exported;
    }
    if (edit) {
        return *end == pi::ReadEnd::READ_OK ? edit_file(run, name, status, turn) : Result<>{};
    }
    report_header(run);
    return {};
}

// A member of an archive: listed or checked as a file would be, never
// changed. An edit, "-r" or "-p" of one is refused before anything is done
// with it.
Result<> process_member(Run& run, const std::string& name, const ArchiveMember& member) {
    if (run.settings.mode == MODE_EDIT || run.settings.make_rgb) return ArchiveReadOnly{name};
    if (run.long_options.gallery_folder) return run.gallery.take_member(name, member);
    if (pictures_asked(run.long_options)) return run.pictures.take_member(name, member);
    platform::ByteStream input(std::span<const std::uint8_t>(member.bytes));
    const pi::ReadResult result = pi::read_pi_header(run.header, name, input);
    if (run.json) {
        const report::ArchivePlace place{member.archive, member_path(member.member),
                                         member.member.size, member.member.modified};
        run.console.out(
            run.json_writer.header_line(member.archive, std::nullopt, run.header, result, &place));
    } else {
        for (const pi::Diagnostic diagnostic : result.diagnostics) {
            run.console.out(report::diagnostic_line(run.console.style, name, diagnostic));
        }
    }
    if (result.end == pi::ReadEnd::READ_EARLY_END) return fault::early_end(name);
    if (!run.json && result.end != pi::ReadEnd::READ_NOT_PI) report_header(run);
    return {};
}

// A run over a collection goes on past a file that fails: every file gets
// its report, and the status at the end says whether any failed. Without
// these options a failure ends the run.
bool goes_on(const Run& run) {
    const LongOptions& options = run.long_options;
    return run.json || options.literal || options.recursive || options.files0_from.has_value();
}

// A file (or a name, or a folder) failed: the end of the run, or, where the
// run goes on, its message and a failed status at the end.
MaybeStop file_failed(Run& run, const RunFault& fault) {
    if (fault.is<OutputFailed>()) return output_stop();
    if (!goes_on(run) || fault.is<OutOfMemory>()) {
        Stop stop = stop_for(fault);
        if (run.console.style.encoding == text::Encoding::utf8) {
            stop.messages = {file_message(fault)};
        }
        return stop;
    }
    run.console.show_message(file_message(fault));
    run.any_failed = true;
    return output_failure(run);
}

MaybeStop take_file(Run& run, const FoundName& found, MaybeAhead& ahead) {
    Result<> done = found.member ? process_member(run, found.name, *found.member)
                                 : process_file(run, found, ahead);
    if (!done) return file_failed(run, done.fault());
    return output_failure(run);
}

// The file-name arguments (an "=" argument ends them: the rest of the
// command line is its comment).
std::vector<std::string> file_arguments(const std::vector<Argument>& arguments) {
    std::vector<std::string> names;
    for (const Argument& argument : arguments) {
        if (argument.kind == ArgumentKind::file_name) names.emplace_back(argument.text);
    }
    return names;
}

// The second pass: every file the arguments and a --files0-from list name,
// in order.
MaybeStop process_file_arguments(const std::vector<Argument>& arguments, Run& run) {
    FileNames names(file_arguments(arguments), run.long_options, run.search,
                    run.console.style.encoding);
    // A run that may write beside its files (an edit, "-r") takes them one
    // at a time, each opened in its turn; --check and --png open their own.
    const bool listing = run.settings.mode != MODE_EDIT && !run.settings.make_rgb &&
                         !pictures_asked(run.long_options);
    FilesAhead files(names, listing);
    while (std::optional<AheadItem> ahead = files.next()) {
        const NameItem& item = ahead->item;
        MaybeStop stop = item ? take_file(run, *item, ahead->opened)
                              : file_failed(run, item.fault());
        if (stop) return stop;
    }
    if (run.long_options.gallery_folder) {
        if (Result<> done = run.gallery.finish(); !done) return stop_for(done.fault());
    }
    if (run.any_failed || !run.pictures.all_whole() || !run.gallery.all_whole()) return Stop{1, {}};
    return std::nullopt;
}

// The user's side as KELVO_ENCODING asks for it; any other value than the
// ones listed ends the run before anything is done.
std::optional<text::Encoding> encoding_of(const std::string& value) {
    if (value.empty()) return text::Encoding::shift_jis;
    std::string key;
    for (const char c : value) key += names::upper_ascii(c);
    if (key == "SHIFT_JIS" || key == "SJIS" || key == "CP932") return text::Encoding::shift_jis;
    if (key == "UTF-8" || key == "UTF8") return text::Encoding::utf8;
    return std::nullopt;
}

// Colour for palette entries: UTF-8 output to a terminal, unless NO_COLOR
// asks for none.
bool wants_colour(text::Encoding encoding, const platform::StandardOutput& output) {
    const std::optional<std::string> no_colour = platform::environment("NO_COLOR");
    return encoding == text::Encoding::utf8 && output.is_terminal() &&
           (!no_colour || no_colour->empty());
}

MaybeStop run_kelvo(const std::vector<Argument>& arguments, int argc, char** argv, Run& run) {
    if (argc < 2) return usage_stop();
    if (MaybeStop stop = read_options(arguments, argc, argv, run)) return stop;
    if (run.long_options.apply || run.long_options.dry_run) {
        const bool other_work = run.edit_asked || run.file_names_seen || run.settings.make_rgb;
        return apply_catalogue(run.console, run.long_options, run.settings, other_work);
    }
    const RunSettings& settings = run.settings;
    const bool names_given = run.file_names_seen || run.long_options.files0_from;
    const bool mag_listing = !names_given && settings.show_mag && settings.mag_name;
    if (run.json && run.edit_asked && !mag_listing) {
        return stop_for(JsonWithEdit{});
    }
    if (pictures_asked(run.long_options) &&
        ((run.edit_asked && !mag_listing) || settings.make_rgb)) {
        return stop_for(PictureWithEdit{});
    }
    // Names on standard input leave no answers there.
    if (run.long_options.files0_from == "-" && settings.mode == MODE_EDIT &&
        settings.confirm_level == Confirm::CONFIRM_ASK) {
        return stop_for(NamesOnStandardInput{});
    }
    if (run.long_options.gallery_folder && (names_given || mag_listing)) {
        if (Result<> started = run.gallery.start(); !started) return stop_for(started.fault());
    }
    if (!names_given) {
        if (mag_listing) return list_mag_files(run);
        return stop_for(NoFileName{});
    }
    if (!settings.make_rgb && settings.mode == MODE_NONE) run.settings.mode = MODE_BRIEF;
    if (!run.json && !pictures_asked(run.long_options)) print_heading(run);
    return process_file_arguments(arguments, run);
}

// "--json", or "--apply" with its catalogue, whose results are JSON lines.
bool wants_json(const std::vector<Argument>& arguments) {
    for (const Argument& argument : arguments) {
        if (argument.kind != ArgumentKind::long_option) continue;
        if (argument.text == "--json" && !argument.value) return true;
        if (argument.text == "--apply" && argument.value && !argument.value->empty()) return true;
    }
    return false;
}

// Shows how the run ended and returns its status. A run whose output could
// not be written is no success, whatever it found.
int finish(Console& console, const MaybeStop& stop) {
    int status = 0;
    if (stop) {
        console.show(*stop);
        status = stop->status;
    }
    if (const platform::SystemResult<> flushed = console.output.flush(); !flushed) {
        const Stop failed = stop_for(OutputFailed{flushed.fault().error});
        platform::err(console.bytes_of(failed.messages.front()));
        status = failed.status;
    }
    return status;
}

}  // namespace

int run(int argc, char** argv) {
    Console console(argc > 0 ? argv[0] : "",
                    platform::StandardOutput(platform::secure_standard_streams()));
    platform::catch_interrupts();
    // With JSON on standard output, every other text is UTF-8 on standard
    // error, whatever KELVO_ENCODING says.
    const std::vector<Argument> arguments = split_arguments(argc, argv);
    const bool json = wants_json(arguments);
    if (json) {
        console.style = text::Style{text::Encoding::utf8, false};
        console.messages_to_stderr = true;
    }
    const std::string asked = platform::environment("KELVO_ENCODING").value_or("");
    const std::optional<text::Encoding> encoding = encoding_of(asked);
    if (!encoding) {
        // In the style chosen so far: Shift-JIS, or UTF-8 for --json.
        platform::err(console.bytes_of(Message{texts::BAD_ENCODING, {asked}, true}));
        return 1;
    }
    if (!json) {
        console.style = text::Style{*encoding, wants_colour(*encoding, console.output),
                                    console.output.is_terminal()};
    }
    Run state(console);
    state.json = json;
    state.settings.encoding = *encoding;
    return finish(console, run_kelvo(arguments, argc, argv, state));
}

}  // namespace kelvo::cli
