#include "cli/options.h"

#include <cerrno>   // ENOENT
#include <cstdio>   // snprintf
#include <cstdlib>  // strtol
#include <vector>

#include "cli/texts.h"
#include "names/chars.h"
#include "names/open.h"
#include "platform/byte_stream.h"

namespace kelvo::cli {

namespace {

// Converts like strtol with base 0 and keeps the low 16 bits; `end` receives
// the position where the conversion stopped.
std::int16_t low_16_bits(const std::string& text, std::size_t start, std::size_t& end) {
    const char* begin = text.c_str() + start;
    char* stop = nullptr;
    const long value = std::strtol(begin, &stop, 0);
    // Without digits strtol leaves `stop` at `begin`, so `end` equals `start` and the value is 0.
    end = start + static_cast<std::size_t>(stop - begin);
    // Base 0 reads "0x10" as 16 and "010" as 8. The mask wraps large numbers: 65535 becomes -1 and
    // 70000 becomes 4464.
    return static_cast<std::int16_t>(static_cast<unsigned long>(value) & 0xFFFF);
}

struct NumberPair {
    std::int16_t first = 0;
    std::int16_t second = 0;
};

Stop bad_option() { return stop_for(BadOption{}); }

// "r1,r2" or "x,y": the first number must be followed by a comma; the second
// may be empty and may be followed by anything. Nothing for any other text.
std::optional<NumberPair> parse_pair(std::string_view argument) {
    // An option letter with nothing behind it means the pair 0,0.
    if (argument.empty()) return NumberPair{};
    const std::string text(argument);
    std::size_t end = 0;
    NumberPair pair;
    pair.first = low_16_bits(text, 0, end);
    // A missing first number counts as 0, so ",5" gives 0 and 5, while "3" alone has no comma and
    // is refused.
    if (end >= text.size() || text[end] != ',') return std::nullopt;
    // The start is at most text.size(), where the terminating zero stands, so "3," gives 3 and 0.
    pair.second = low_16_bits(text, end + 1, end);
    return pair;
}

// Four bytes at most, padded with blanks.
std::optional<pi::SaverName> saver_name(std::string_view argument) {
    if (argument.size() > 4) return std::nullopt;
    pi::SaverName saver{{' ', ' ', ' ', ' '}, true};
    for (std::size_t i = 0; i < argument.size(); ++i) saver.bytes[i] = argument[i];
    return saver;
}

// What the text behind "-p" asks for: a leading '-' removes the palette, a
// leading '*' sets the digital 8-colour one, nothing names the image's own
// ".RGB" file, anything else another one. The later of "-p" and "-8" wins.
void set_palette_source(pi::EditPlan& plan, std::string_view text) {
    plan.rgb_file.reset();
    plan.request.palette = pi::Keep{};
    if (text.starts_with('-')) {
        plan.request.palette = pi::Remove{};
    } else if (text.starts_with('*')) {
        plan.request.palette = pi::digital8_palette();
    } else {
        plan.rgb_file = std::string(text);
    }
}

// Stores the text of option `option` into `field`, or says why not.
std::optional<Stop> store_text(text::Encoding encoding, std::string_view argument,
                               std::string_view option, pi::Change<std::string>& field) {
    Result<std::string> stored = stored_text(encoding, argument, option);
    if (!stored) return stop_for(stored.fault());
    field = std::move(*stored);
    return std::nullopt;
}

// Keeps "no name given" apart from a name, so an empty string is never stored as one.
std::optional<std::string> name_or_none(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

using MaybeStop = std::optional<Stop>;

// What an option sets: the run's settings or the edit request.
struct Targets {
    RunSettings& settings;
    pi::EditPlan& plan;
    pi::EditRequest& request;
};

// Each takes the text behind the option's letter.
using OptionReader = MaybeStop (*)(std::string_view argument, Targets targets);

MaybeStop read_usage(std::string_view, Targets) { return usage_stop(); }

MaybeStop read_brief(std::string_view, Targets targets) {
    targets.settings.mode = Mode::MODE_BRIEF;
    return std::nullopt;
}

MaybeStop read_comments(std::string_view, Targets targets) {
    targets.settings.mode = Mode::MODE_COMMENTS;
    return std::nullopt;
}

// "-m[NAME]": the MAG file whose values the edit takes.
MaybeStop read_mag(std::string_view argument, Targets targets) {
    targets.settings.use_mag = true;
    targets.settings.mag_name = name_or_none(argument);
    targets.settings.mode = Mode::MODE_EDIT;
    return std::nullopt;
}

// "-l" is the detailed listing; "-lm[NAME]" is "-m[NAME]" that also shows
// the MAG header.
MaybeStop read_detail(std::string_view argument, Targets targets) {
    if (argument.empty() || names::upper_ascii(argument[0]) != 'M') {
        targets.settings.mode = Mode::MODE_DETAIL;
        return std::nullopt;
    }
    targets.settings.show_mag = true;
    return read_mag(argument.substr(1), targets);
}

MaybeStop read_keep_date(std::string_view, Targets targets) {
    targets.settings.keep_date = true;
    return std::nullopt;
}

MaybeStop read_no_backup(std::string_view, Targets targets) {
    targets.settings.no_backup = true;
    return std::nullopt;
}

MaybeStop read_confirm(std::string_view argument, Targets targets) {
    targets.settings.confirm_level = argument.starts_with('0') ? Confirm::CONFIRM_SILENT
                                                               : Confirm::CONFIRM_SHOW;
    return std::nullopt;
}

MaybeStop read_make_rgb(std::string_view, Targets targets) {
    targets.settings.make_rgb = true;
    return std::nullopt;
}

MaybeStop read_ratio(std::string_view argument, Targets targets) {
    const std::optional<NumberPair> ratio = parse_pair(argument);
    if (!ratio) return bad_option();
    // Normalised once, here, so that every file of the run gets the same
    // ratio.
    targets.request.ratio = pi::normalised_ratio(ratio->first, ratio->second);
    return std::nullopt;
}

MaybeStop read_start(std::string_view argument, Targets targets) {
    const std::optional<NumberPair> start = parse_pair(argument);
    if (!start) return bad_option();
    targets.request.start = pi::StartPoint{static_cast<std::uint16_t>(start->first),
                                           static_cast<std::uint16_t>(start->second)};
    return std::nullopt;
}

MaybeStop read_kill_machine_info(std::string_view, Targets targets) {
    targets.request.start = pi::Remove{};
    return std::nullopt;
}

MaybeStop read_saver(std::string_view argument, Targets targets) {
    Result<std::string> stored = stored_text(targets.settings.encoding, argument, "-i");
    if (!stored) return stop_for(stored.fault());
    const std::optional<pi::SaverName> saver = saver_name(*stored);
    if (!saver) return bad_option();
    targets.request.saver = *saver;
    return std::nullopt;
}

MaybeStop read_hidden_comment(std::string_view argument, Targets targets) {
    return store_text(targets.settings.encoding, argument, "-h", targets.request.hidden_comment);
}

// "-u" alone removes the user line.
MaybeStop read_user_name(std::string_view argument, Targets targets) {
    pi::Change<std::string>& name = targets.request.user_name;
    if (MaybeStop stop = store_text(targets.settings.encoding, argument, "-u", name)) return stop;
    if (const std::string* given = pi::set_value(name); given && given->empty()) {
        name = pi::Remove{};
    }
    return std::nullopt;
}

MaybeStop read_palette(std::string_view argument, Targets targets) {
    set_palette_source(targets.plan, argument);
    return std::nullopt;
}

MaybeStop read_digital8(std::string_view, Targets targets) {
    set_palette_source(targets.plan, "*");
    return std::nullopt;
}

MaybeStop read_comment_option(std::string_view argument, Targets targets) {
    if (argument.empty()) return bad_option();
    Result<std::string> comment =
        read_comment_file(std::string(argument), COMMENT_FILE_ROOM, targets.settings.encoding);
    if (!comment) return stop_for(comment.fault());
    targets.request.comment = std::move(*comment);
    return std::nullopt;
}

// The short options by their letter (in either case). An option that
// `edits` makes the run an edit once it is read.
struct ShortOption {
    char letter;
    OptionReader read;
    bool edits;
};

constexpr ShortOption SHORT_OPTIONS[] = {
    {'\0', read_usage, false},
    {'?', read_usage, false},
    {'T', read_brief, false},
    {'D', read_comments, false},
    {'L', read_detail, false},
    {'M', read_mag, false},
    {'Y', read_keep_date, false},
    {'B', read_no_backup, false},
    {'Z', read_confirm, false},
    {'R', read_make_rgb, false},
    {'N', read_ratio, true},
    {'O', read_start, true},
    {'K', read_kill_machine_info, true},
    {'I', read_saver, true},
    {'H', read_hidden_comment, true},
    {'U', read_user_name, true},
    {'P', read_palette, true},
    {'8', read_digital8, true},
    {'C', read_comment_option, true},
};

}  // namespace

std::optional<Stop> parse_option(std::string_view text, RunSettings& settings,
                                 pi::EditPlan& plan) {
    const char letter = text.empty() ? '\0' : names::upper_ascii(text[0]);
    const std::string_view argument = text.empty() ? text : text.substr(1);
    for (const ShortOption& option : SHORT_OPTIONS) {
        if (option.letter != letter) continue;
        MaybeStop stop = option.read(argument, Targets{settings, plan, plan.request});
        if (!stop && option.edits) settings.mode = Mode::MODE_EDIT;
        return stop;
    }
    return bad_option();
}

namespace {

using names::END_OF_TEXT;

// The comment file as text: carriage returns dropped, 0x1A ends it.
class TextFile {
public:
    explicit TextFile(platform::ByteStream& stream) : stream_(stream) {}
    std::optional<char> next() {
        // Once the end is met it stays the end; without this flag a further call would read on
        // behind the 0x1A.
        if (ended_) return std::nullopt;
        for (;;) {
            const std::optional<std::uint8_t> byte = stream_.next();
            if (!byte || *byte == END_OF_TEXT) {
                ended_ = true;
                return std::nullopt;
            }
            if (*byte != '\r') return static_cast<char>(*byte);
        }
    }

private:
    platform::ByteStream& stream_;
    bool ended_ = false;
};

// Line by line, as fgets with the room left: a line that does not fit is
// cut there, and a zero byte ends what is kept of its line.
std::string comment_lines(platform::ByteStream& input, std::size_t room) {
    // `room` counts the bytes left, with one kept back while a line is read. With room 6,
    // "ab\ncd\n" first stores "ab\r\n" and leaves 2, then "c" and leaves 1, which ends the loop. A
    // line has at most room - 1 bytes, so taking off its size and one more for the added byte
    // cannot wrap below zero.
    TextFile text(input);
    std::string stored;
    while (room > 1) {
        std::string line;
        bool got_any = false;
        while (line.size() < room - 1) {
            const std::optional<char> c = text.next();
            if (!c) break;
            got_any = true;
            line += *c;
            if (*c == '\n') break;
        }
        // Tested by what was read, not by what is kept: a line that begins with a zero byte is
        // stored as nothing, yet the text goes on behind it.
        if (!got_any) break;
        const std::size_t zero = line.find('\0');
        // The line break goes too, so "ab\0cd\nef" is stored as "abef". The dropped bytes use up
        // no room.
        if (zero != std::string::npos) line.resize(zero);
        stored += line;
        room -= line.size();
        if (!line.empty() && line.back() == '\n') {
            // TextFile removed the carriage returns, so each line break is written anew as the
            // pair "\r\n", whichever form the file used.
            stored.back() = '\r';
            stored += '\n';
            room -= 1;
        }
    }
    return stored;
}

// The bytes before the first 0x1A, without a UTF-8 byte order mark.
std::string text_bytes(platform::ByteStream& input) {
    std::string bytes;
    // Carriage returns and zero bytes are kept here; comment_lines deals with them after
    // conversion.
    for (std::optional<std::uint8_t> b = input.next(); b && *b != END_OF_TEXT; b = input.next()) {
        bytes += static_cast<char>(*b);
    }
    constexpr std::string_view BYTE_ORDER_MARK = "\357\273\277";  // U+FEFF in UTF-8
    if (bytes.starts_with(BYTE_ORDER_MARK)) bytes.erase(0, BYTE_ORDER_MARK.size());
    return bytes;
}

// The beginning of the file, up to `limit` bytes (fewer after a read error).
std::vector<std::uint8_t> read_beginning(platform::File& file, std::size_t limit) {
    std::vector<std::uint8_t> bytes(limit);
    std::size_t done = 0;
    while (done < limit) {
        const platform::SystemResult<std::size_t> got =
            file.read(std::span<std::uint8_t>(bytes).subspan(done));
        if (!got || *got == 0) break;
        done += *got;
    }
    bytes.resize(done);
    return bytes;
}

// The length of the text without a UTF-8 character that the cut left
// incomplete at its end.
std::size_t whole_utf8_characters(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const std::uint8_t byte = bytes[size - back];
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        // The lead byte tells how long its character should be. An end of E3 81 finds E3 at back 2
        // with length 3, so two bytes are dropped; E3 81 82 finds it at back 3 and stays whole.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    // Reached when the text is empty or its last bytes are all continuation bytes, with no lead
    // byte to judge by; the length stays as it is.
    return size;
}

std::string hex_code(char32_t code) {
    char buffer[16];
    // Four digits are the minimum, not the limit: U+00E9 gives "00E9" and U+1F600 gives "1F600".
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(code));
    return buffer;
}

}  // namespace

Result<std::string> stored_text(text::Encoding encoding, std::string_view given,
                                std::string_view option) {
    if (encoding == text::Encoding::shift_jis || names::rule_of(given) != names::TextRule::utf8) {
        return std::string(given);
    }
    text::Encoded encoded = text::to_cp932(given);
    if (encoded.unrepresentable) {
        return Unrepresentable{std::string(option), std::move(encoded.unrepresentable_utf8),
                               hex_code(*encoded.unrepresentable)};
    }
    return std::move(encoded.cp932);
}

Result<std::string> read_comment_file(const std::string& name, std::size_t room,
                                      text::Encoding encoding) {
    fault::Result<names::OpenedFile> opened = names::open_existing(name);
    if (!opened) return opened.fault();
    platform::File& file = opened->file;
    // Only a regular file: a FIFO or a device would hold the run up, or
    // never end (/dev/zero).
    const std::optional<platform::FileStatus> status = file.status();
    if (!status || !status->regular()) return fault::cannot_open(name, ENOENT);
    std::vector<std::uint8_t> beginning = read_beginning(file, COMMENT_FILE_READ_LIMIT);
    const bool cut = beginning.size() == COMMENT_FILE_READ_LIMIT;
    static_cast<void>(file.close());  // read only: nothing is lost
    platform::ByteStream stream(beginning);
    if (encoding == text::Encoding::shift_jis) return comment_lines(stream, room);
    // A UTF-8 file is converted whole; an old Shift-JIS one stays as it is.
    if (cut) beginning.resize(whole_utf8_characters(beginning));
    platform::ByteStream converted_from(beginning);
    const Result<std::string> converted =
        stored_text(encoding, text_bytes(converted_from), "-c" + name);
    if (!converted) return converted.fault();
    platform::ByteStream memory(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(converted->data()), converted->size()));
    return comment_lines(memory, room);
}

}  // namespace kelvo::cli
