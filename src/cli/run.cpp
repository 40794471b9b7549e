#include "cli/run.h"

#include <functional>
#include <map>
#include <memory>  // make_shared
#include <new>  // bad_alloc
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
#include "cli/language.h"
#include "cli/long_options.h"
#include "cli/options.h"
#include "cli/gallery.h"
#include "cli/pictures.h"
#include "cli/texts.h"
#include "fault/fault.h"
#include "formats/mag.h"
#include "names/names.h"
#include "names/open.h"
#include "pi/edit.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "platform/byte_stream.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "platform/identity.h"
#include "platform/messages.h"
#include "platform/read_ahead.h"
#include "platform/signals.h"
#include "report/json.h"
#include "report/reports.h"
#include "save/claims.h"
#include "save/image_edit.h"
#include "search/file_search.h"

namespace kelvo::cli {

namespace {

using enum Mode;
using MaybeStop = std::optional<Stop>;

// An answer at the Y/N prompt is read up to this many bytes; the rest of a
// longer line waits for the next question.
constexpr std::size_t ANSWER_ROOM = 27;

struct Run {
    explicit Run(Console& shown)
        : console(shown), pictures(shown, long_options), gallery(shown, long_options) {}

    Console& console;
    RunSettings settings;
    LongOptions long_options;
    // What the options ask of every file; each file's own request is built
    // from it (with that file's MAG values, where "-m" asks for them).
    pi::EditPlan plan;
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
    save::NameClaims claimed;
    // --check and --png: what the pictures looked at so far were.
    Pictures pictures;
    // --gallery: the cards made so far.
    Gallery gallery;
    // The header of the file a listing reads now, one for the whole run: a
    // header is large (its palette and machine information), and making
    // and clearing one for every file of a long listing costs more than
    // reading it.
    pi::Header listed;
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
    run.plan.request.comment = clipped(std::move(*stored));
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
                stop = parse_option(argument.text.substr(1), run.settings, run.plan);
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

// The --png folder is made where it is missing, and one that cannot be made
// or written ends the run before any picture is looked at: one message
// for it, not one for every picture's temporary file. A gallery keeps its
// PNG files in its own folder, and makes no other.
MaybeStop png_folder_ready(const Run& run) {
    const std::optional<std::string>& folder = run.long_options.png_folder;
    if (!folder || run.long_options.gallery_folder) return std::nullopt;
    if (const platform::SystemResult<> made = platform::make_writable_folder(*folder); !made) {
        return stop_for(FolderUnwritable{*folder, made.fault().error});
    }
    return std::nullopt;
}

// Every picture the names lead to, on the run's jobs: the gallery's cards,
// or the lines of --check and --png.
void take_pictures(Run& run, const std::function<std::optional<PictureName>()>& next,
                   const std::function<bool(const PictureName&, const std::optional<RunFault>&)>& done) {
    if (run.long_options.gallery_folder) {
        run.gallery.take_all(next, done);
    } else {
        run.pictures.take_all(next, done);
    }
}

// How a run of pictures ends once every file was taken: the gallery's page
// written, and a failed status where a file failed or a picture is damaged.
MaybeStop pictures_ended(Run& run) {
    if (run.long_options.gallery_folder) {
        if (Result<> done = run.gallery.finish(); !done) return stop_for(done.fault());
    }
    const bool whole =
        run.long_options.gallery_folder ? run.gallery.all_whole() : run.pictures.all_whole();
    if (run.any_failed || !whole) return Stop{1, {}};
    return std::nullopt;
}

// --check, --png or --gallery of the MAG files the listing finds: a fault
// ends the run.
MaybeStop check_mag_pictures(Run& run, const std::string& pattern) {
    if (MaybeStop stop = png_folder_ready(run)) return stop;
    std::string found;
    bool started = false;
    const auto next = [&]() -> std::optional<PictureName> {
        const search::SearchResult r = started ? run.search.next(found)
                                               : run.search.start(pattern, found);
        started = true;
        if (r != search::SearchResult::FOUND) return std::nullopt;
        return PictureName{found, std::nullopt, true, false, 0, std::nullopt, std::nullopt};
    };
    MaybeStop stop;
    take_pictures(run, next, [&](const PictureName&, const std::optional<RunFault>& failed) {
        stop = failed ? stop_for(*failed) : output_failure(run);
        return !stop;
    });
    if (stop) return stop;
    return pictures_ended(run);
}

MaybeStop list_mag_files(Run& run) {
    const std::string pattern = names::make_name(*run.settings.mag_name, "mag");
    std::string found;
    if (pictures_asked(run.long_options)) return check_mag_pictures(run, pattern);
    for (auto r = run.search.start(pattern, found); r == search::SearchResult::FOUND;
         r = run.search.next(found)) {
        const fault::Result<formats::MagRead> mag = formats::read_mag_header(found);
        if (!mag) return stop_for(mag.fault());
        run.console.out(run.json ? run.json_writer.mag_line(mag->opened, mag->status, mag->header)
                                 : report::mag_info(run.console.style, mag->opened, mag->header));
        if (MaybeStop failed = output_failure(run)) return failed;
    }
    return std::nullopt;
}

void print_heading(Run& run) {
    switch (run.settings.mode) {
        case MODE_BRIEF:
            run.console.heading(report::brief_heading);
            return;
        case MODE_COMMENTS:
            run.console.heading(report::comments_heading);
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
        console.out_text(texts::CONFIRM_PROMPT);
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
    if (!settings.use_mag) return run.plan.request;
    const fault::Result<formats::MagRead> mag =
        formats::read_mag_header(settings.mag_name.value_or(name));
    if (!mag) return mag.fault();
    if (settings.show_mag) {
        run.console.out(report::mag_info(run.console.style, mag->opened, mag->header));
    }
    return pi::with_mag_values(run.plan.request, mag->header);
}

// The fault of a standard output that failed.
RunFault output_fault(const Run& run) { return OutputFailed{run.console.output.error()}; }

// Shows the header before and after the change, asks where it should, and
// saves. Everything shown reaches standard output before the save begins;
// when it cannot, nothing is saved.
Result<> edit_file(Run& run, const std::string& name, save::ReadImage image) {
    const RunSettings& settings = run.settings;
    Console& console = run.console;
    const fault::Result<pi::EditRequest> request = request_for(run, name);
    if (!request) return request.fault();
    const bool show = settings.confirm_level != Confirm::CONFIRM_SILENT;
    if (show) console.out(report::header_detail(console.style, image.header(), texts::LABEL_BEFORE));
    const fault::Result<pi::Edited> edited = image.edited(*request, run.plan.rgb_file);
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
    const save::SaveSettings save_settings{settings.keep_date, settings.no_backup,
                                           run.long_options.keep_backup};
    const fault::Result<pi::Saved> saved = std::move(image).save(edited->header, save_settings);
    if (!saved) return saved.fault();
    run.offered.insert(saved->file);
    ++console.tally.saved;
    return saved->backup;
}

// Opens a found file that the run writes beside (an edit, or "-r") in its
// turn with it, which is held until the file is done, so that Kelvo
// processes take turns with one image; none (and no fault) when the run
// has offered it for editing already.
fault::Result<std::optional<save::OpenImage>> open_to_write(Run& run, const std::string& name,
                                                            const names::Place& place) {
    const bool edit = run.settings.mode == MODE_EDIT;
    const auto offered = [&](const std::optional<platform::FileStatus>& status) {
        return edit && status && run.offered.contains(status->id);
    };
    if (offered(platform::status_of(name))) return std::optional<save::OpenImage>();
    const save::Access access{edit, run.settings.make_rgb, run.long_options.wait_seconds,
                              run.long_options.keep_backup};
    fault::Result<save::OpenImage> image = open_to_write_beside(run.console, name, access, place);
    if (!image) return image.fault();
    if (offered(image->status())) return std::optional<save::OpenImage>();
    return std::optional<save::OpenImage>(std::move(*image));
}

using MaybeAhead = std::optional<platform::OpenedAhead>;

// A file that is only read, as it was opened ahead or opened now. The open
// does not wait, so a FIFO put in the file's place cannot hold it up.
fault::Result<platform::File> open_found(const std::string& name, const names::Place& place,
                                         MaybeAhead& ahead) {
    if (!ahead) return names::open_file(name, place);
    if (!ahead->opened) return fault::cannot_open(name, ahead->opened.fault().error);
    return std::move(*ahead->opened);
}

// What was read of the file ahead, if anything.
std::span<const std::uint8_t> read_ahead(const MaybeAhead& ahead) {
    return ahead ? ahead->first_block : std::span<const std::uint8_t>();
}

// Prints what the reader met on the way, and says how the read ended; a
// header that ends early is a fault. Where the header was read from `file`,
// a folder or a device (whose reading ends at once) is told as what it is.
fault::Result<pi::ReadEnd> read_ended(Run& run, const std::string& name,
                                      const pi::ReadResult& result,
                                      const platform::File* file = nullptr) {
    const bool early = result.end == pi::ReadEnd::READ_EARLY_END;
    if (early && file != nullptr) {
        if (std::optional<fault::Fault> told = names::not_a_file(name, *file)) return *told;
    }
    show_diagnostics(run.console, name, result.diagnostics);
    if (early) return fault::early_end(name);
    return result.end;
}

// --json with "-r": the palette is written in the run's turn, and the
// file's object follows once the turn is given back.
Result<> export_as_json(Run& run, const std::string& name, const names::Place& place) {
    pi::Header header;
    pi::ReadResult result;
    std::optional<platform::FileStatus> status;
    {
        fault::Result<std::optional<save::OpenImage>> opened = open_to_write(run, name, place);
        if (!opened) return opened.fault();
        save::ReadImage image = std::move(**opened).read();
        const bool read_whole = image.result().end == pi::ReadEnd::READ_OK ||
                                image.result().end == pi::ReadEnd::READ_FLAWED;
        if (read_whole && image.has_rgb_palette()) {
            if (fault::Result<> exported = image.export_palette(); !exported) return exported;
        }
        header = image.header();
        result = image.result();
        status = image.status();
    }
    run.console.out(run.json_writer.header_line(name, status, header, result));
    if (result.end == pi::ReadEnd::READ_EARLY_END) return fault::early_end(name);
    return {};
}

// --json: the file's object, whatever the read met; a header that ends early
// is a fault behind its object.
Result<> list_as_json(Run& run, const std::string& name, const names::Place& place,
                      MaybeAhead& ahead) {
    if (run.settings.make_rgb) return export_as_json(run, name, place);
    fault::Result<platform::File> file = open_found(name, place, ahead);
    if (!file) return file.fault();
    const std::optional<platform::FileStatus> status = file->status();
    pi::Header& header = run.listed;
    platform::ByteStream input(*file, read_ahead(ahead));
    const pi::ReadResult result = pi::read_pi_header(header, name, input);
    const bool early = result.end == pi::ReadEnd::READ_EARLY_END;
    if (early) {  // a folder or a device has no header to tell of
        if (std::optional<fault::Fault> told = names::not_a_file(name, *file)) return *told;
    }
    run.console.out(run.json_writer.header_line(name, status, header, result));
    if (early) return fault::early_end(name);
    return {};
}

// A collection's row names its file by the path it was found by, as
// every line of the run does; a plain run's by its bare name.
std::string shown_name(const Run& run, const pi::Header& header) {
    if (in_collection(run.long_options)) return header.file_name;
    return names::bare_name(header.file_name);
}

// The report of a file that was read whole, in the run's mode.
void report_header(Run& run, const pi::Header& header) {
    const text::Style& style = run.console.style;
    switch (run.settings.mode) {
        case MODE_NONE:
        case MODE_EDIT:
            return;
        case MODE_BRIEF:
            run.console.row(report::header_row(style, header, shown_name(run, header)));
            return;
        case MODE_COMMENTS:
            run.console.row(report::comment_row(style, header, shown_name(run, header)));
            return;
        case MODE_DETAIL:
            run.console.out(report::header_detail(style, header, report::FILE_LABEL));
            return;
    }
}

// A file that is only listed.
Result<> list_file(Run& run, const std::string& name, const names::Place& place,
                   MaybeAhead& ahead) {
    fault::Result<platform::File> file = open_found(name, place, ahead);
    if (!file) return file.fault();
    pi::Header& header = run.listed;
    platform::ByteStream input(*file, read_ahead(ahead));
    const pi::ReadResult result = pi::read_pi_header(header, name, input);
    const fault::Result<pi::ReadEnd> end = read_ended(run, name, result, &*file);
    if (!end) return end.fault();
    if (*end != pi::ReadEnd::READ_NOT_PI) report_header(run, header);
    return {};
}

// A file the run writes beside: an edit, or "-r" (with its report). The
// run's turn with it is held until the file is done.
Result<> write_beside(Run& run, const std::string& name, const names::Place& place) {
    fault::Result<std::optional<save::OpenImage>> opened = open_to_write(run, name, place);
    if (!opened) return opened.fault();
    if (!*opened) return {};  // offered for editing already: passed over
    save::ReadImage image = std::move(**opened).read();
    const fault::Result<pi::ReadEnd> end = read_ended(run, name, image.result());
    if (!end) return end.fault();
    const bool edit = run.settings.mode == MODE_EDIT;
    const std::optional<platform::FileStatus>& status = image.status();
    if (edit && status) run.offered.insert(status->id);
    if (*end == pi::ReadEnd::READ_NOT_PI) return {};
    const bool export_rgb = run.settings.make_rgb && image.has_rgb_palette();
    if (edit && status) {
        if (std::optional<save::Clash> clash =
                run.claimed.claim(name, status->id, image.editable(), export_rgb)) {
            return NameClash{clash->image, clash->other, clash->written};
        }
    }
    if (export_rgb) {
        if (fault::Result<> exported = image.export_palette(); !exported) return exported;
    }
    if (edit) return image.editable() ? edit_file(run, name, std::move(image)) : Result<>{};
    report_header(run, image.header());
    return {};
}

// One found file, from the read to the report or the save.
Result<> process_file(Run& run, const FoundName& item, MaybeAhead& ahead) {
    const std::string& name = item.name;
    if (run.json) return list_as_json(run, name, item.place, ahead);
    if (run.settings.mode == MODE_EDIT || run.settings.make_rgb) {
        return write_beside(run, name, item.place);
    }
    return list_file(run, name, item.place, ahead);
}

// A member of an archive: listed or checked as a file would be, never
// changed. An edit, "-r" or "-p" of one is refused before anything is done
// with it.
Result<> process_member(Run& run, const std::string& name, const ArchiveMember& member) {
    if (run.settings.mode == MODE_EDIT || run.settings.make_rgb) return ArchiveReadOnly{name};
    platform::ByteStream input(std::span<const std::uint8_t>(member.bytes));
    pi::Header header;
    const pi::ReadResult result = pi::read_pi_header(header, name, input);
    if (run.json) {
        const report::ArchivePlace place{member.archive, member_path(member.member),
                                         member.member.size, member.member.modified};
        run.console.out(
            run.json_writer.header_line(member.archive, std::nullopt, header, result, &place));
    } else {
        for (const pi::Diagnostic diagnostic : result.diagnostics) {
            run.console.out(report::diagnostic_line(run.console.style, name, diagnostic));
        }
    }
    if (result.end == pi::ReadEnd::READ_EARLY_END) return fault::early_end(name);
    if (!run.json && result.end != pi::ReadEnd::READ_NOT_PI) report_header(run, header);
    return {};
}

// A run over a collection goes on past a file that fails: every file gets
// its report, and the status at the end says whether any failed. Without
// these options a failure ends the run.
bool goes_on(const Run& run) { return run.json || in_collection(run.long_options); }

// A name that failed as the summary counts it: a pattern that led to no
// file, or a folder the walk could not read (or a list that could not be).
void count_name_failure(Tally& tally, const RunFault& fault) {
    ++(fault.is<NotFound>() ? tally.missing : tally.unreadable_folders);
}

// A file that failed as the summary counts it; a picture whose header ends
// early is one of the damaged pictures, counted as such.
void count_file_failure(Tally& tally, const RunFault& fault, bool pictures) {
    if (!(pictures && fault.is<fault::EarlyEnd>())) ++tally.failed;
}

// A file (or a name, or a folder) failed: the end of the run, or, where the
// run goes on, its message and a failed status at the end.
MaybeStop file_failed(Run& run, const RunFault& fault) {
    if (fault.is<OutputFailed>()) return output_stop();
    // The rest of a list that fails to read is unknown: nothing more is taken.
    if (fault.is<ListUnreadable>()) return stop_for(fault);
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
    if (!done) {
        count_file_failure(run.console.tally, done.fault(), pictures_asked(run.long_options));
        return file_failed(run, done.fault());
    }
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

// --check, --png or --gallery of every file the names give, on the run's
// jobs.
MaybeStop check_pictures(Run& run, FileNames& names) {
    if (MaybeStop stop = png_folder_ready(run)) return stop;
    // The progress display follows the names as the jobs take them up, so
    // that it moves on while a slow list of names keeps the next one back;
    // the summary counts each file in its turn.
    std::size_t taken_up = 0;
    const auto next = [&]() -> std::optional<PictureName> {
        std::optional<NameItem> item = names.next();
        if (!item) return std::nullopt;
        if (!*item) {
            return PictureName{{}, item->fault(), false, true, 0, std::nullopt, std::nullopt};
        }
        FoundName& found = **item;
        run.console.step(found.name, taken_up++);
        return PictureName{std::move(found.name), std::nullopt, false, false, names.tree_root(),
                           std::move(found.place), std::move(found.member)};
    };
    MaybeStop stop;
    const auto done = [&](const PictureName& given, const std::optional<RunFault>& failed) {
        if (!given.name_failed) ++run.console.tally.files;
        if (!failed) {
            stop = output_failure(run);
        } else if (given.name_failed) {
            count_name_failure(run.console.tally, *failed);
            stop = file_failed(run, *failed);
        } else {
            count_file_failure(run.console.tally, *failed, true);
            stop = file_failed(run, *failed);
        }
        return !stop;
    };
    take_pictures(run, next, done);
    if (stop) return stop;
    return pictures_ended(run);
}

// The second pass: every file the arguments and a --files0-from list name,
// in order.
MaybeStop process_file_arguments(const std::vector<Argument>& arguments, Run& run) {
    FileNames names(file_arguments(arguments), run.long_options, run.search,
                    run.console.style.encoding);
    if (pictures_asked(run.long_options)) return check_pictures(run, names);
    // A run that may write beside its files (an edit, "-r") takes them one
    // at a time, each opened in its turn.
    const bool listing = run.settings.mode != MODE_EDIT && !run.settings.make_rgb;
    FilesAhead files(names, listing);
    while (std::optional<AheadItem> ahead = files.next()) {
        const NameItem& item = ahead->item;
        MaybeStop stop;
        if (!item) {
            count_name_failure(run.console.tally, item.fault());
            stop = file_failed(run, item.fault());
        } else {
            run.console.step(item->name);
            ++run.console.tally.files;
            stop = take_file(run, *item, ahead->opened);
        }
        if (stop) return stop;
    }
    if (run.any_failed) return Stop{1, {}};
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

// Without KELVO_ENCODING, a terminal whose locale writes UTF-8 gets UTF-8;
// a pipe or a file keeps the Shift-JIS bytes that scripts rely on.
text::Encoding encoding_by_terminal(const platform::StandardOutput& output) {
    if (output.is_terminal() && platform::locale_is_utf8()) return text::Encoding::utf8;
    return text::Encoding::shift_jis;
}

// Colour for palette entries: UTF-8 output to a terminal, unless NO_COLOR
// asks for none.
bool wants_colour(text::Encoding encoding, const platform::StandardOutput& output) {
    const std::optional<std::string> no_colour = platform::environment("NO_COLOR");
    return encoding == text::Encoding::utf8 && output.is_terminal() &&
           (!no_colour || no_colour->empty());
}

// What the run's summary counts: the pictures of --check and --png, the
// lines of --apply, the files of a collection; a plain listing or edit and
// a gallery have none.
SummaryKind summary_of(const Run& run) {
    const LongOptions& options = run.long_options;
    if (options.apply) return options.dry_run ? SummaryKind::dry_run : SummaryKind::apply;
    if (options.gallery_folder) return SummaryKind::none;  // the page says what it holds
    if (options.png_folder) return SummaryKind::png;
    if (options.check) return SummaryKind::check;
    if (!in_collection(options)) return SummaryKind::none;
    return run.settings.mode == MODE_EDIT ? SummaryKind::edit : SummaryKind::listing;
}

// The progress display and the summary, for a user at a terminal. The
// number of files is known ahead only where every argument is one.
void start_talking(Run& run, const std::vector<Argument>& arguments) {
    Console& console = run.console;
    console.talks = !run.long_options.quiet && platform::stderr_is_terminal();
    console.summary = summary_of(run);
    std::optional<std::size_t> total;
    if (run.long_options.literal && !run.long_options.files0_from) {
        total = file_arguments(arguments).size();
    }
    // A question at the prompt is not drawn over.
    const bool asks = run.settings.mode == MODE_EDIT &&
                      run.settings.confirm_level == Confirm::CONFIRM_ASK;
    console.progress.start(console.talks && !asks, total);
}

MaybeStop run_kelvo(const std::vector<Argument>& arguments, int argc, char** argv, Run& run) {
    if (argc < 2) return usage_stop();
    if (MaybeStop stop = read_options(arguments, argc, argv, run)) return stop;
    if (in_collection(run.long_options)) {
        run.console.messages_to_stderr = true;
        run.console.hold_rows = !run.json;
    }
    start_talking(run, arguments);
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

// The run, where memory that runs out anywhere ends it with its message,
// the one place that catches it.
MaybeStop run_with_memory(const std::vector<Argument>& arguments, int argc, char** argv, Run& run) {
    try {
        return run_kelvo(arguments, argc, argv, run);
    } catch (const std::bad_alloc&) {
        return stop_for(OutOfMemory{});
    }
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
    console.close();
    int status = 0;
    if (stop) {
        console.show(*stop);
        status = stop->status;
    }
    console.show_summary();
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
        console.json_only = true;
    }
    const std::string asked = platform::environment("KELVO_ENCODING").value_or("");
    const std::optional<text::Encoding> encoding =
        asked.empty() ? encoding_by_terminal(console.output) : encoding_of(asked);
    if (!encoding) {
        // In the style chosen so far: Shift-JIS, or UTF-8 for --json.
        platform::err(console.bytes_of(Message{texts::BAD_ENCODING, {asked}, true}));
        return 1;
    }
    if (!json) {
        console.style = text::Style{*encoding, wants_colour(*encoding, console.output),
                                    console.output.is_terminal()};
        console.messages_to_stderr = *encoding == text::Encoding::utf8;
    }
    // On the UTF-8 side every text of Kelvo's comes in the user's language.
    if (console.style.encoding == text::Encoding::utf8) {
        platform::open_message_catalogue();
        console.style.templates = std::make_shared<text::Templates>(spoken);
    }
    Run state(console);
    state.json = json;
    state.settings.encoding = *encoding;
    return finish(console, run_with_memory(arguments, argc, argv, state));
}

}  // namespace kelvo::cli
