#include "cli/apply.h"

#include <algorithm>  // any_of, find, stable_sort
#include <cstdio>     // snprintf
#include <cstring>    // strerror
#include <span>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>  // move
#include <vector>

#include "cli/image_access.h"
#include "cli/texts.h"
#include "fault/fault.h"
#include "names/open.h"
#include "pi/catalogue.h"
#include "pi/edit.h"
#include "pi/reader.h"
#include "pi/writer.h"
#include "platform/byte_stream.h"
#include "platform/identity.h"
#include "platform/image_folder.h"
#include "report/json.h"
#include "save/claims.h"
#include "save/image_edit.h"

namespace kelvo::cli {

namespace {

using pi::Problem;

// An entry that passed every check, kept until its file is saved: what it
// asks, and for a dry run what it would change.
struct Checked {
    pi::CatalogueEntry entry;
    std::vector<pi::Field> changed;
    // The file as the check found it: what is saved must still be it.
    std::optional<platform::FileStatus> status;
    // Every check passed; a line that did not is skipped, its problems said
    // in its result line.
    bool passed = false;
    // The line set a field, even one its file holds already: its file is
    // taken for the save, whose turn finds what the check could not.
    bool asks = false;
};

struct Catalogue {
    // A deque grows by blocks: a long catalogue never holds its lines twice
    // over, as a vector does while it moves them to a larger array.
    std::deque<Checked> entries;
    std::vector<pi::CatalogueProblem> problems;
    // Every file named so far, and the line that named it.
    std::map<platform::FileId, std::size_t> files;
    // The names the saves write beside their files, and each file's own.
    save::NameClaims claims;
    // --strict: every line's file is checked, whatever the line asks.
    bool strict = false;
    pi::Header header;  // the header at hand, reused for every file
};

std::string number(unsigned long value) { return std::to_string(value); }

std::string hex(unsigned long value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*lX", digits, value);
    return buffer;
}

// What is wrong, in words; the catalogue's problems name the line and the
// field besides.
std::string reason(const pi::CatalogueProblem& p) {
    const std::string& path = p.detail;  // of the problems of a file
    switch (p.problem) {
        case Problem::not_json:
            return "no JSON: " + p.detail;
        case Problem::not_object:
            return "not a JSON object";
        case Problem::no_path:
            return "neither path nor path_hex names a file";
        case Problem::unknown_field:
            return "no such field";
        case Problem::wrong_type:
            return "must be " + p.detail;
        case Problem::bad_hex:
            return "not hex, two digits a byte";
        case Problem::out_of_range:
            return "out of range (" + p.detail + ")";
        case Problem::bad_colour:
            return p.detail + " is no \"#rrggbb\" colour";
        case Problem::palette_entries:
            return "holds " + number(p.code) + " entries; a palette has 16 or 256";
        case Problem::unrepresentable:
            return "the character " + p.detail + " (U+" + hex(p.code, 4) +
                   ") has no place in Shift-JIS (code page 932)";
        case Problem::too_long:
            return number(p.code) + " bytes, room for " + p.detail;
        case Problem::no_room_with_user_line:
            return "the user line and the comment take " + number(p.code) + " bytes, room for " +
                   p.detail;
        case Problem::saver_length:
            return number(p.code) + " bytes; a saver name has 4";
        case Problem::forbidden_byte:
            return "holds the byte 0x" + hex(p.code, 2) + ", which this text cannot keep";
        case Problem::read_as_user_line:
            return "begins with User: and no user line comes before it, so it would read back "
                   "as a user name";
        case Problem::cannot_open:
            return "cannot open " + path + " (" + std::strerror(p.error) + ")";
        case Problem::not_pi:
            return path + " is not a Pi file";
        case Problem::not_editable:
            return "the header of " + path + " has a problem that forbids an edit";
        case Problem::early_end:
            return path + " ends inside its header";
        case Problem::palette_mismatch:
            return "the picture has " + number(p.code) + " colours";
        case Problem::same_file:
            return path + " is the file that line " + number(p.code) + " names already";
        case Problem::nul_byte:
            return "holds a zero byte";
        case Problem::too_deep:
            return "nests arrays and objects deeper than " + number(p.code) + " levels";
        case Problem::duplicate_key:
            return "given twice";
        case Problem::line_too_long:
            return "longer than " + number(p.code) + " bytes";
        case Problem::side_is_image:
            return "a save of " + path + " would write " + p.other + ", which is that file itself";
        case Problem::name_clash:
            return path + " and the file of line " + number(p.code) + " both use the name " +
                   p.other + ", as a file or beside one";
        case Problem::in_archive:
            return p.detail + " is inside an archive, and archives are read only";
    }
    return "";
}

// A problem of the file a line names.
pi::CatalogueProblem file_problem(const pi::CatalogueEntry& entry, Problem problem, int error = 0) {
    return pi::CatalogueProblem{entry.line, "path", problem, entry.path, 0, error, {}};
}

std::optional<pi::CatalogueProblem> read_problem(const pi::CatalogueEntry& entry, pi::ReadEnd end) {
    switch (end) {
        case pi::ReadEnd::READ_OK:
            return std::nullopt;
        case pi::ReadEnd::READ_NOT_PI:
            return file_problem(entry, Problem::not_pi);
        case pi::ReadEnd::READ_FLAWED:
            return file_problem(entry, Problem::not_editable);
        case pi::ReadEnd::READ_EARLY_END:
            return file_problem(entry, Problem::early_end);
    }
    return std::nullopt;
}

// What an edit checks before it writes, checked for every line before any
// is saved: no name a save writes beside the file leads to the file, and no
// name one line's save writes is another line's file or written by it too.
// A line that changes nothing writes nothing, but its file is claimed all
// the same, so that no other line's save writes over it.
std::optional<pi::CatalogueProblem> name_problem(Catalogue& catalogue,
                                                 const pi::CatalogueEntry& entry,
                                                 const platform::FileId& file, bool saves) {
    const pi::SaveNames names = pi::save_names(entry.path);  // its links followed once
    if (saves) {
        if (const fault::Result<> checked = pi::check_save_names(entry.path, names, file);
            !checked) {
            pi::CatalogueProblem problem = file_problem(entry, Problem::side_is_image);
            if (const fault::SideIsImage* side = checked.fault().as<fault::SideIsImage>()) {
                problem.other = side->side;
            }
            return problem;
        }
    }
    const std::optional<save::Clash> clash =
        catalogue.claims.claim(entry.path, names, file, saves, false, true, entry.line);
    if (!clash) return std::nullopt;
    pi::CatalogueProblem problem = file_problem(entry, Problem::name_clash);
    problem.code = clash->other_owner;
    problem.other = clash->written;
    return problem;
}

// Reads the header of the file an entry names, and checks the entry against
// it: a Pi file that can be edited, named by no earlier line, that takes
// the values given. The file of a line with problems of its own is checked
// too, so that all of a line's problems show at once.
// A line that sets no field: "unchanged" whatever state its file is in.
bool asks_nothing(const pi::CatalogueEntry& entry) {
    return !entry.dot_ratio && !entry.saver && !entry.machine_info && !entry.user_name &&
           !entry.comment && !entry.hidden_comment && !entry.palette;
}

// The checks of the file an entry names; a problem found is noted, and the
// line is kept, to be skipped, where the run goes on.
bool check_file(Catalogue& catalogue, const pi::CatalogueEntry& entry, bool fields_ok,
                std::optional<platform::FileStatus>& status, std::vector<pi::Field>& changed) {
    const auto noted = [&](pi::CatalogueProblem problem) {
        catalogue.problems.push_back(std::move(problem));
        return false;
    };
    if (!catalogue.strict && asks_nothing(entry)) {
        // Nothing is read, but the file is claimed, so that no other line's
        // save writes over it.
        status = platform::status_of(entry.path);
        if (!fields_ok || !status) return fields_ok;
        std::optional<pi::CatalogueProblem> problem = name_problem(catalogue, entry, status->id, false);
        return problem ? noted(std::move(*problem)) : true;
    }
    fault::Result<names::RegularFile> file = names::open_regular_file(entry.path);
    if (!file) return noted(file_problem(entry, Problem::cannot_open, file.fault().error()));
    status = file->status;
    platform::ByteStream input(file->file);
    const pi::ReadResult read = pi::read_pi_header(catalogue.header, entry.path, input);
    if (std::optional<pi::CatalogueProblem> problem = read_problem(entry, read.end)) {
        return noted(std::move(*problem));
    }
    if (status) {
        const auto [first, fresh] = catalogue.files.try_emplace(status->id, entry.line);
        if (!fresh) {
            pi::CatalogueProblem twice = file_problem(entry, Problem::same_file);
            twice.code = first->second;
            return noted(std::move(twice));
        }
    }
    if (!fields_ok) return false;
    pi::EntryEdit edit = pi::edit_for_entry(entry, catalogue.header);
    if (!edit.problems.empty()) {
        for (pi::CatalogueProblem& problem : edit.problems) noted(std::move(problem));
        return false;
    }
    if (status) {
        if (std::optional<pi::CatalogueProblem> problem =
                name_problem(catalogue, entry, status->id, !edit.changed.empty())) {
            return noted(std::move(*problem));
        }
    }
    changed = std::move(edit.changed);
    return true;
}

void check_entry(Catalogue& catalogue, pi::CatalogueEntry entry, bool fields_ok) {
    // Named no file, or a member of an archive: a problem of the line already.
    if (entry.path.empty() || entry.in_archive) return;
    std::optional<platform::FileStatus> status;
    std::vector<pi::Field> changed;
    const bool passed = check_file(catalogue, entry, fields_ok, status, changed);
    const bool asks = !asks_nothing(entry);
    if (passed) pi::keep_only_changed(entry, changed);
    catalogue.entries.push_back(
        Checked{std::move(entry), std::move(changed), status, passed, asks});
}

void take_line(Catalogue& catalogue, std::string_view line, std::size_t number) {
    pi::ParsedLine parsed = pi::parse_catalogue_line(line, number);
    const bool fields_ok = parsed.problems.empty();
    for (pi::CatalogueProblem& problem : parsed.problems) catalogue.problems.push_back(std::move(problem));
    if (parsed.entry) check_entry(catalogue, std::move(*parsed.entry), fields_ok);
}

// How the catalogue is named in its problems.
std::string shown_name(const std::string& catalogue) {
    return catalogue == "-" ? std::string(texts::STANDARD_INPUT) : catalogue;
}

// The next line into `line`, false once nothing is left; a line longer
// than CATALOGUE_LINE_LIMIT is read no further than that (`whole` false).
bool next_line(platform::ByteStream& input, std::string& line, bool& whole) {
    line.clear();
    whole = true;
    bool any = false;
    for (std::span<const std::uint8_t> chunk = input.buffered(); !chunk.empty();
         chunk = input.buffered()) {
        any = true;
        const auto end = std::find(chunk.begin(), chunk.end(), '\n');
        const auto count = static_cast<std::size_t>(end - chunk.begin());
        if (line.size() + count > pi::CATALOGUE_LINE_LIMIT) {
            whole = false;
            return true;
        }
        line.append(reinterpret_cast<const char*>(chunk.data()), count);
        input.consume(end != chunk.end() ? count + 1 : count);
        if (end != chunk.end()) return true;
    }
    return any;
}

// Every line of the catalogue, each checked as it comes, so that only the
// entries are held and never the JSON they came from. A line too long
// ends the reading: the run is refused either way. A read that fails is
// the catalogue's fault, before anything is written.
fault::Result<Catalogue> read_catalogue(platform::File& file, const std::string& name, bool strict) {
    platform::ByteStream input(file);
    Catalogue catalogue;
    catalogue.strict = strict;
    std::string line;
    std::size_t number = 0;
    bool whole = true;
    while (next_line(input, line, whole)) {
        ++number;
        if (!whole) {
            catalogue.problems.push_back(
                {number, {}, Problem::line_too_long, {}, pi::CATALOGUE_LINE_LIMIT, 0, {}});
            return catalogue;
        }
        take_line(catalogue, line, number);
    }
    if (input.error() != 0) return fault::cannot_open(shown_name(name), input.error());
    return catalogue;
}

Message problem_message(const std::string& catalogue, const pi::CatalogueProblem& problem) {
    const std::string words = reason(problem);
    if (problem.field.empty()) {
        return Message{texts::CATALOGUE_PROBLEM, {catalogue, number(problem.line), words}, true};
    }
    return Message{texts::CATALOGUE_FIELD_PROBLEM,
                   {catalogue, number(problem.line), problem.field, words},
                   true};
}

// A message as a result line holds it: UTF-8, one line, no line ends.
std::string result_words(const Console& console, const Message& message) {
    std::string words = console.bytes_of(message);
    while (!words.empty() && words.front() == '\n') words.erase(0, 1);
    while (!words.empty() && words.back() == '\n') words.pop_back();
    return words;
}

std::string fault_words(const Console& console, const RunFault& fault) {
    return result_words(console, file_message(fault));
}

// A problem met at the save, about a file that changed since the check.
std::string problem_words(const Console& console, const pi::CatalogueProblem& problem) {
    const std::string field = problem.field.empty() ? "" : problem.field + ": ";
    return result_words(console, Message{"%s", {field + reason(problem)}, false});
}

struct Outcome {
    const char* result = "failed";
    std::vector<pi::Field> changed;
    std::optional<std::string> message;
};

Outcome failed(std::string message) { return Outcome{"failed", {}, std::move(message)}; }

// The folders saves wrote names in, each by its name: their entries are
// made durable once, at the end of the batch, not once a file.
using Folders = std::map<platform::FileId, std::string>;

// Whether the file opened for the save is the one the check read: the same
// file on the same device, of the same size and time.
bool is_file_checked(const Checked& checked, const std::optional<platform::FileStatus>& now) {
    if (!checked.status) return true;  // nothing to compare with
    return now && platform::same_file_unchanged(*checked.status, *now);
}

// One file, read afresh in the run's turn with it, and saved when the entry
// changes it. A file that is no longer the one checked is not saved.
Outcome save_entry(Console& console, const RunSettings& settings, const LongOptions& long_options,
                   const Checked& checked, Folders& folders) {
    const pi::CatalogueEntry& entry = checked.entry;
    const save::Access access{true, false, long_options.wait_seconds, long_options.keep_backup};
    fault::Result<save::OpenImage> opened =
        open_to_write_beside(console, entry.path, access, std::nullopt, checked.status);
    if (!opened) return failed(fault_words(console, opened.fault()));
    if (!is_file_checked(checked, opened->status())) {
        return failed(fault_words(console, fault::image_changed(entry.path)));
    }
    save::ReadImage image = std::move(*opened).read();
    if (std::optional<pi::CatalogueProblem> problem = read_problem(entry, image.result().end)) {
        return failed(problem_words(console, *problem));
    }
    pi::EntryEdit edit = pi::edit_for_entry(entry, image.header());
    if (!edit.problems.empty()) return failed(problem_words(console, edit.problems.front()));
    if (edit.changed.empty()) return Outcome{"unchanged", {}, std::nullopt};
    const fault::Result<pi::Edited> edited = image.edited(edit.request, std::nullopt);
    if (!edited) return failed(fault_words(console, edited.fault()));
    folders.try_emplace(image.folder().id(), image.folder().path());
    const save::SaveSettings save_settings{settings.keep_date, settings.no_backup,
                                           long_options.keep_backup, false};
    const fault::Result<pi::Saved> saved = std::move(image).save(edited->header, save_settings);
    if (!saved) return failed(fault_words(console, saved.fault()));
    // Saved, even where the old image could not become the backup.
    std::optional<std::string> backup_failed;
    if (!saved->backup) backup_failed = fault_words(console, saved->backup.fault());
    return Outcome{"saved", std::move(edit.changed), std::move(backup_failed)};
}

// Problems that show a mistake made throughout, not one file's: a line that
// is no JSON object or names no file, a field Kelvo does not know, a line it
// will not read, two lines that would write one name, a member of an
// archive (a catalogue made from a listing of archives). They refuse the run,
// and so does any problem with --strict; any other skips its line.
bool refuses_run(const std::vector<pi::CatalogueProblem>& problems, bool strict) {
    constexpr Problem SYSTEMATIC[] = {Problem::not_json,      Problem::not_object,
                                      Problem::no_path,       Problem::unknown_field,
                                      Problem::nul_byte,      Problem::too_deep,
                                      Problem::duplicate_key, Problem::line_too_long,
                                      Problem::name_clash,    Problem::in_archive};
    return std::any_of(problems.begin(), problems.end(), [&](const pi::CatalogueProblem& p) {
        return strict || std::find(std::begin(SYSTEMATIC), std::end(SYSTEMATIC), p.problem) !=
                             std::end(SYSTEMATIC);
    });
}

// The words of each skipped line's result: its problems, each with the line
// and the field, as the messages of a refused catalogue give them.
std::map<std::size_t, std::string> skipped_lines(const Console& console,
                                                 const std::vector<pi::CatalogueProblem>& problems) {
    std::map<std::size_t, std::string> words;
    for (const pi::CatalogueProblem& problem : problems) {
        std::string& line = words[problem.line];
        line += (line.empty() ? "line " + number(problem.line) + ": " : "; ") +
                problem_words(console, problem);
    }
    return words;
}

Outcome dry_run_of(const Checked& checked) {
    if (checked.changed.empty()) return Outcome{"unchanged", {}, std::nullopt};
    return Outcome{"would_save", checked.changed, std::nullopt};
}

// What becomes of one line: skipped with its problems, what a dry run would
// do, or the save.
Outcome outcome_of(Console& console, const RunSettings& settings, const LongOptions& options,
                   const Checked& checked, const std::map<std::size_t, std::string>& skipped,
                   Folders& folders) {
    if (!checked.passed) return Outcome{"skipped", {}, skipped.at(checked.entry.line)};
    if (options.dry_run || (!options.strict && !checked.asks)) {
        return dry_run_of(checked);
    }
    return save_entry(console, settings, options, checked, folders);
}

}  // namespace

std::optional<Stop> apply_catalogue(Console& console, const LongOptions& options,
                                    const RunSettings& settings, bool other_work) {
    if (!options.apply) return stop_for(DryRunAlone{});
    if (other_work || options.json || options.files0_from) return stop_for(ApplyWithOther{});
    fault::Result<platform::File> file = names::open_stream(*options.apply);
    if (!file) return stop_for(file.fault());
    fault::Result<Catalogue> catalogue = read_catalogue(*file, *options.apply, options.strict);
    if (!catalogue) {
        // A catalogue that cannot be read whole is a failure of this run,
        // not of the system's call: status 1.
        Stop stop = stop_for(catalogue.fault());
        stop.status = 1;
        return stop;
    }
    std::vector<pi::CatalogueProblem>& problems = catalogue->problems;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.line < b.line; });
    if (refuses_run(problems, options.strict)) {
        const std::string name = shown_name(*options.apply);
        for (const pi::CatalogueProblem& problem : problems) {
            console.show_message(problem_message(name, problem));
        }
        return Stop{1, {}};
    }
    const std::map<std::size_t, std::string> skipped = skipped_lines(console, problems);
    report::JsonWriter writer;
    Folders folders;
    bool any_failed = false;
    bool output_failed = false;
    // The first message made opens the converter to UTF-8, which reads files
    // of the system: made now, while the run has descriptors to spare, so
    // that a message met once they run out is still words.
    (void)result_words(console, Message{texts::IN_USE, {""}, false});
    for (const Checked& checked : catalogue->entries) {
        const Outcome outcome = outcome_of(console, settings, options, checked, skipped, folders);
        any_failed = any_failed || outcome.message.has_value();
        console.tally.count_result(outcome.result);
        // Each line whole and out before the next file is saved: a run that
        // cannot report a save makes no more.
        output_failed = !console.output.write_now(writer.result_line(
            checked.entry.path, outcome.result, outcome.changed, outcome.message));
        if (output_failed) break;
    }
    for (const auto& [folder, name] : folders) platform::sync_folder(name);
    if (any_failed || output_failed) return Stop{1, {}};
    return std::nullopt;
}

}  // namespace kelvo::cli
