#include "cli/run.h"

#include <cstring>  // strerror
#include <map>
#include <new>      // bad_alloc
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/texts.h"
#include "cli/usage.h"
#include "formats/mag.h"
#include "formats/rgb.h"
#include "names/exits.h"
#include "names/names.h"
#include "pi/edit.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "platform/console.h"
#include "platform/identity.h"
#include "platform/lock.h"
#include "platform/signals.h"
#include "report/json.h"
#include "report/reports.h"
#include "search/file_search.h"

namespace kelvo::cli {

namespace {

using enum Mode;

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
    RunSettings settings;
    pi::EditRequest request;
    pi::Header header;
    search::FileSearch search;
    // --json: standard output carries one JSON line per file and nothing else.
    bool json = false;
    report::JsonWriter json_writer;
    // Some argument asked for an edit, even if a later one chose a listing.
    bool edit_asked = false;
    // Every file offered for editing so far, and each saved file as it now is:
    // no file is edited twice in one run, whatever names lead to it.
    std::set<platform::FileId> offered;
    std::map<NameKey, Claim> claimed;
};

std::string clipped(std::string text) {
    if (text.size() > COMMENT_ARGUMENT_ROOM) text.resize(COMMENT_ARGUMENT_ROOM);
    return text;
}

// A comment argument that begins with a double quote: the text behind it,
// less one closing quote.
std::string quoted_comment(text::Encoding encoding, std::string_view argument) {
    std::string_view text = argument.substr(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return clipped(stored_text(encoding, text, "\""));
}

// "=" takes the rest of the command line, one blank between arguments.
std::string rest_of_line_comment(text::Encoding encoding, int first, int argc, char** argv) {
    std::string text(argv[first] + 1);
    for (int i = first + 1; i < argc; ++i) {
        text += ' ';
        text += argv[i];
    }
    return clipped(stored_text(encoding, text, "="));
}

// The first pass: options and comment arguments. Returns whether any
// argument names files.
bool read_options(int argc, char** argv, Run& run) {
    bool file_name_seen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") show_usage();
        if (argument == "--version") show_version();
        if (argument == "--json") continue;  // taken by wants_json() before the run
        if (argument.starts_with('-')) {
            parse_option(argument.substr(1), run.settings, run.request);
        } else if (argument.starts_with('"')) {
            run.settings.mode = MODE_EDIT;
            run.request.comment = quoted_comment(run.settings.encoding, argument);
        } else if (argument.starts_with('=')) {
            run.settings.mode = MODE_EDIT;
            run.request.comment = rest_of_line_comment(run.settings.encoding, i, argc, argv);
            run.edit_asked = true;
            break;
        } else {
            file_name_seen = true;
        }
        if (run.settings.mode == MODE_EDIT) run.edit_asked = true;
    }
    return file_name_seen;
}

void list_mag_files(Run& run) {
    const std::string pattern = names::make_name(*run.settings.mag_name, "mag");
    std::string found;
    for (auto r = run.search.start(pattern, found); r == search::SearchResult::FOUND;
         r = run.search.next(found)) {
        const formats::MagRead mag = formats::read_mag_header(found);
        platform::out(run.json ? run.json_writer.mag_line(mag.opened, mag.header)
                               : report::mag_info(style(), mag.opened, mag.header));
    }
}

void print_heading(Mode mode) {
    switch (mode) {
        case MODE_BRIEF:
            platform::out(report::brief_heading(style()));
            return;
        case MODE_COMMENTS:
            platform::out(report::comments_heading(style()));
            return;
        case MODE_NONE:
        case MODE_DETAIL:
        case MODE_EDIT:
            return;
    }
}

// All names that one file-name argument matches, in search order.
std::vector<std::string> build_file_list(search::FileSearch& search, const std::string& pattern) {
    std::vector<std::string> names;
    std::string found;
    for (auto r = search.start(pattern, "pi", found); r == search::SearchResult::FOUND;
         r = search.next(found)) {
        names.push_back(found);
    }
    return names;
}

// Asks the Y/N question until a line begins with Y, y, N or n; the end of
// input answers no.
bool ask_confirm() {
    for (;;) {
        show_text(texts::CONFIRM_PROMPT);
        platform::flush_output();
        const std::optional<std::string> line = platform::read_console_line(ANSWER_ROOM);
        if (!line) {
            platform::out("\n");
            return false;
        }
        const char first = line->empty() ? '\0' : (*line)[0];
        if (first == 'Y' || first == 'y') return true;
        if (first == 'N' || first == 'n') return false;
    }
}

void edit_file(Run& run, const std::string& name, const std::optional<platform::FileStatus>& status) {
    const RunSettings& settings = run.settings;
    if (settings.use_mag) {
        const formats::MagRead mag = formats::read_mag_header(settings.mag_name.value_or(name));
        pi::take_mag_values(run.request, mag.header);
        if (settings.show_mag) platform::out(report::mag_info(style(), mag.opened, mag.header));
    }
    const bool show = settings.confirm_level != Confirm::CONFIRM_SILENT;
    if (show) platform::out(report::header_detail(style(), run.header, texts::LABEL_BEFORE));
    for (const pi::EditWarning warning : pi::apply_edit_request(run.header, run.request)) {
        show_text(pi::warning_text(warning));
    }
    if (show) platform::out(report::header_detail(style(), run.header, texts::LABEL_AFTER));
    if (settings.confirm_level == Confirm::CONFIRM_ASK && !ask_confirm()) return;
    run.offered.insert(pi::save_pi_file(
        run.header, name, pi::SaveOptions{settings.keep_date, settings.no_backup, status}));
}

// Opens a found file for reading; nothing when the run has offered it for
// editing already. A listing only reads, and the open does not wait, so a
// FIFO put in the file's place cannot hold it up. A run that may write
// beside the file (an edit, or "-r") takes only a regular file, and holds
// its lock until the file is done, so that Kelvo processes take turns with
// one image: one that finds the lock taken says so and waits. It reads the
// file only once that is the file the name leads to, since the other may
// have put a new one in its place meanwhile.
std::optional<platform::File> open_image(Run& run, const std::string& name) {
    const bool edit = run.settings.mode == MODE_EDIT;
    if (!edit && !run.settings.make_rgb) return names::open_or_exit(name);
    constexpr int ATTEMPTS = 100;
    bool told = false;
    for (int attempt = 1;; ++attempt) {
        platform::File file = names::open_regular_or_exit(name);
        const std::optional<platform::FileStatus> held = file.status();
        if (edit && held && run.offered.contains(held->id)) return std::nullopt;
        switch (platform::try_lock(file)) {
            case platform::LockTry::taken:
                break;
            case platform::LockTry::unavailable:
                return file;
            case platform::LockTry::busy:
                if (!told) {
                    show_message({texts::WAITING_FOR_LOCK, {name}});
                    platform::flush_output();
                    told = true;
                }
                if (platform::wait_for_lock(file) != 0) return file;
                break;
        }
        const std::optional<platform::FileStatus> now = platform::status_of(name);
        if (attempt == ATTEMPTS || (now && held && now->id == held->id)) return file;
    }
}

NameKey key_of(const std::string& name) {
    const std::optional<platform::FileId> directory = platform::directory_of(name);
    if (!directory) return NameKey{std::nullopt, name};
    return NameKey{directory, std::string(names::base_name(name))};
}

// An edit writes its ".$$$" and ".BAK" beside the file a link leads to, and
// with "-r" a ".RGB" (through a ".$$$") beside the name as found. Where one of
// them is a name another file's edit in this run used (two images whose names
// differ only in letter case), the edit is refused before anything is
// written: the second save would take the first one's backup.
void claim_written_names(Run& run, const std::string& name, const platform::FileId& file,
                         bool will_save, bool will_export) {
    std::vector<std::string> written;
    if (will_save) {
        const std::string target = platform::resolve_links(name);
        written.push_back(names::make_name(target, "BAK"));
        written.push_back(names::make_name(target, "$$$"));
    }
    if (will_export) {
        written.push_back(names::make_name(name, "RGB"));
        written.push_back(names::make_name(name, "$$$"));
    }
    std::vector<NameKey> keys;
    for (const std::string& written_name : written) {
        NameKey key = key_of(written_name);
        const auto it = run.claimed.find(key);
        if (it != run.claimed.end() && it->second.file != file) {
            names::fatal({texts::NAME_CLASH, {name, it->second.image, written_name}}, 1);
        }
        keys.push_back(std::move(key));
    }
    for (NameKey& key : keys) run.claimed.try_emplace(std::move(key), Claim{file, name});
}

// Reads the header of one found file, prints what the reader met on the way,
// and says how the read ended; a header that ends early ends the run.
pi::ReadEnd read_header(Run& run, const std::string& name, platform::File& file,
                        std::optional<platform::FileStatus>& status) {
    // Only an edit needs the file's time and permissions.
    if (run.settings.mode == MODE_EDIT) status = file.status();
    platform::ByteStream input(file);
    const pi::ReadResult result = pi::read_pi_header(run.header, name, input);
    for (const pi::Diagnostic diagnostic : result.diagnostics) {
        platform::out(report::diagnostic_line(style(), name, diagnostic));
    }
    if (result.end == pi::ReadEnd::READ_EARLY_END) names::exit_early_end();
    return result.end;
}

// "-r" exports the palette of a 16-colour file that has one, as read.
bool exports_palette(const Run& run) {
    const pi::Header& header = run.header;
    return run.settings.make_rgb && header.has_palette() && header.planes == 4;
}

// --json: the file's object, whatever the read met; a header that ends early
// ends the run right behind its object.
void list_as_json(Run& run, const std::string& name) {
    pi::ReadResult result;
    {
        // With "-r" the file is locked while its palette is written.
        std::optional<platform::File> file = open_image(run, name);
        platform::ByteStream input(*file);
        result = pi::read_pi_header(run.header, name, input);
        const bool read_whole =
            result.end == pi::ReadEnd::READ_OK || result.end == pi::ReadEnd::READ_FLAWED;
        if (read_whole && exports_palette(run)) formats::save_rgb_palette(run.header.palette, name);
    }
    platform::out(run.json_writer.header_line(name, run.header, result));
    if (result.end == pi::ReadEnd::READ_EARLY_END) names::exit_early_end();
}

// One found file, from the read to the report or the save. The file stays
// open (and locked, where the run writes) until it is done.
void process_file(Run& run, const std::string& name) {
    if (run.json) {
        list_as_json(run, name);
        return;
    }
    std::optional<platform::File> file = open_image(run, name);
    if (!file) return;  // offered for editing already: passed over
    std::optional<platform::FileStatus> status;
    const pi::ReadEnd end = read_header(run, name, *file, status);
    if (run.settings.mode == MODE_EDIT && status) run.offered.insert(status->id);
    if (end == pi::ReadEnd::READ_NOT_PI) return;
    const pi::Header& header = run.header;
    const bool export_rgb = exports_palette(run);
    if (run.settings.mode == MODE_EDIT && status) {
        claim_written_names(run, name, status->id, end == pi::ReadEnd::READ_OK, export_rgb);
    }
    if (export_rgb) formats::save_rgb_palette(header.palette, name);
    switch (run.settings.mode) {
        case MODE_NONE:
            return;
        case MODE_BRIEF:
            platform::out(report::header_line(style(), header));
            return;
        case MODE_COMMENTS:
            platform::out(report::comment_line(style(), header));
            return;
        case MODE_DETAIL:
            platform::out(report::header_detail(style(), header, report::FILE_LABEL));
            return;
        case MODE_EDIT:
            if (end == pi::ReadEnd::READ_OK) edit_file(run, name, status);
            return;
    }
}

// The second pass: every file-name argument, up to an "=" argument.
int process_file_arguments(int argc, char** argv, Run& run) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with('-') || argument.starts_with('"')) continue;
        if (argument.starts_with('=')) return 0;
        const std::string pattern = names::make_name(argument, "pi");
        std::vector<std::string> names;
        try {
            names = build_file_list(run.search, std::string(argument));
        } catch (const std::bad_alloc&) {
            show_message({texts::OUT_OF_MEMORY, {}});
            return 1;
        }
        if (names.empty()) {
            show_message({texts::FILE_NOT_FOUND, {pattern}});
            return 1;
        }
        for (const std::string& name : names) process_file(run, name);
    }
    return 0;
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
bool wants_colour(text::Encoding encoding) {
    const std::optional<std::string> no_colour = platform::environment("NO_COLOR");
    return encoding == text::Encoding::utf8 && platform::stdout_is_terminal() &&
           (!no_colour || no_colour->empty());
}

int run_kelvo(int argc, char** argv, Run& run) {
    if (argc < 2) show_usage();
    const bool file_names = read_options(argc, argv, run);
    const bool mag_listing = !file_names && run.settings.show_mag && run.settings.mag_name;
    if (run.json && run.edit_asked && !mag_listing) {
        show_message({texts::JSON_WITH_EDIT, {program_name()}});
        return 1;
    }
    if (!file_names) {
        if (mag_listing) {
            list_mag_files(run);
            return 0;
        }
        show_message({texts::NO_FILE_NAME, {program_name()}});
        return 1;
    }
    if (!run.settings.make_rgb && run.settings.mode == MODE_NONE) run.settings.mode = MODE_BRIEF;
    if (!run.json) print_heading(run.settings.mode);
    return process_file_arguments(argc, argv, run);
}

// "--json" anywhere before an "=" argument, which makes the rest of the
// command line a comment.
bool wants_json(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with('=')) return false;
        if (argument == "--json") return true;
    }
    return false;
}

}  // namespace

int run(int argc, char** argv) {
    platform::secure_standard_streams();
    platform::catch_interrupts();
    set_program_name(argc > 0 ? argv[0] : "");
    // With JSON on standard output, every other text is UTF-8 on standard
    // error, whatever KELVO_ENCODING says.
    const bool json = wants_json(argc, argv);
    if (json) {
        set_style(text::Style{text::Encoding::utf8, false});
        send_messages_to_stderr(true);
    }
    const std::string asked = platform::environment("KELVO_ENCODING").value_or("");
    const std::optional<text::Encoding> encoding = encoding_of(asked);
    if (!encoding) {
        // In the style chosen so far: Shift-JIS, or UTF-8 for --json.
        platform::err(message_bytes({texts::BAD_ENCODING, {program_name(), asked}}));
        return 1;
    }
    if (!json) set_style(text::Style{*encoding, wants_colour(*encoding)});
    Run run;
    run.json = json;
    run.settings.encoding = *encoding;
    int status = 0;
    try {
        try {
            status = run_kelvo(argc, argv, run);
        } catch (const names::ExitRequest& exit) {
            show_message(exit.message);
            status = exit.status;
        }
        platform::flush_output();
    } catch (const platform::OutputError& failure) {
        // A listing that cannot be written is no success, whatever it found.
        platform::err(message_bytes(
            {texts::CANNOT_WRITE_OUTPUT, {program_name(), std::strerror(failure.error)}}));
        status = 1;
    }
    return status;
}

}  // namespace kelvo::cli
