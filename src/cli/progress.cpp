#include "cli/progress.h"

#include "cli/language.h"
#include "cli/texts.h"
#include "names/names.h"

namespace kelvo::cli {

namespace {

using namespace std::chrono_literals;

// The display waits this long, so that a short run shows nothing, and is
// redrawn no more often than this, so that a fast run is not slowed down.
constexpr auto FIRST_DRAW = 1s;
constexpr auto REDRAW = 100ms;
// The folder is cut to the tail that keeps the line within a narrow terminal.
constexpr std::size_t LINE_ROOM = 78;

// Back to the line's start, and the line cleared (ESC [ K).
constexpr char ERASE_LINE[] = "\r\033[K";

using texts::english;
using texts::english_plural;

// "1 folder" or "2 folders", as the language says it.
std::string counted(const text::Style& style, std::size_t count, texts::Counted text) {
    return said(style, text, count, grouped(count));
}

// ", 2 failed", or nothing for none.
void append_part(std::string& out, const text::Style& style, std::size_t count,
                 texts::Counted text) {
    if (count > 0) out += counted(style, count, text);
}

// The parts every summary ends with: what could not be read at all.
void append_failures(std::string& out, const text::Style& style, const Tally& tally) {
    append_part(out, style, tally.failed, english_plural(", %s failed", ", %s failed"));
    append_part(out, style, tally.unreadable_folders,
                english_plural(", %s folder unreadable", ", %s folders unreadable"));
    append_part(out, style, tally.missing, english_plural(", %s not found", ", %s not found"));
}

// The folder part of a name, its tail within `room` bytes: whole folder
// names only, after ".../" where some are left out.
std::string folder_tail(const std::string& folder, std::size_t room) {
    if (folder.size() <= room) return folder;
    std::size_t cut = folder.find('/', folder.size() - room + 4);
    if (cut == std::string::npos) cut = folder.rfind('/', folder.size() - 2);
    return cut == std::string::npos ? folder : ".../" + folder.substr(cut + 1);
}

}  // namespace

void Tally::count_result(std::string_view result) {
    if (result == "saved" || result == "would_save") {
        ++saved;
    } else if (result == "unchanged") {
        ++unchanged;
    } else {
        ++skipped;
    }
}

std::string grouped(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string summary_line(const text::Style& style, SummaryKind kind, const Tally& tally) {
    std::string out;
    switch (kind) {
        case SummaryKind::none:
            return {};
        case SummaryKind::listing:
            out = said(style, english("%s listed"), {grouped(tally.files - tally.failed)});
            append_failures(out, style, tally);
            break;
        case SummaryKind::check:
        case SummaryKind::png:
            out = said(style, english("%s checked: %s whole, %s damaged"),
                       {grouped(tally.files), grouped(tally.whole), grouped(tally.damaged)});
            append_failures(out, style, tally);
            if (kind == SummaryKind::png) {
                out += counted(style, tally.written,
                               english_plural("; %s PNG file written", "; %s PNG files written"));
            }
            break;
        case SummaryKind::edit:
            out = said(style, english("%s saved, %s unchanged"),
                       {grouped(tally.saved), grouped(tally.files - tally.saved - tally.failed)});
            append_failures(out, style, tally);
            break;
        case SummaryKind::apply:
        case SummaryKind::dry_run:
            out = said(style,
                       kind == SummaryKind::apply ? english("%s saved, %s unchanged, %s skipped")
                                                  : english("%s to save, %s unchanged, %s skipped"),
                       {grouped(tally.saved), grouped(tally.unchanged), grouped(tally.skipped)});
            break;
    }
    return out + "\n";
}

void Progress::start(bool on, std::optional<std::size_t> total) {
    on_ = on;
    total_ = total;
    if (on_) started_ = Clock::now();
    drawn_ = started_;
}

std::optional<std::string> Progress::step(const text::Style& style, std::string_view name,
                                          std::size_t done) {
    if (!on_) return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (now - started_ < FIRST_DRAW || (shown_ && now - drawn_ < REDRAW)) return std::nullopt;
    drawn_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    return line(style, name, done, seconds);
}

std::string Progress::line(const text::Style& style, std::string_view name, std::size_t done,
                           double seconds) const {
    const std::string rate = grouped(static_cast<std::size_t>(static_cast<double>(done) / seconds));
    std::string text = total_ ? said(style, english("%s of %s files, %s a second"),
                                     {grouped(done), grouped(*total_), rate})
                              : said(style, english("%s files, %s a second"), {grouped(done), rate});
    const std::string folder = std::string(names::directory_part(name));
    if (!folder.empty() && text.size() + 2 < LINE_ROOM) {
        const std::string shown = text::render(style, text::Text{folder, text::Kind::name});
        text += ", " + folder_tail(shown, LINE_ROOM - text.size() - 2);
    }
    return std::string(ERASE_LINE) + text;
}

std::string Progress::erase() {
    if (!shown_) return {};
    shown_ = false;
    return ERASE_LINE;
}

}  // namespace kelvo::cli
