/*
 * Turns one line of JSON into the header changes it asks for, then measures them against a header
 * so that only real differences are edited. parse_catalogue_line parses the line under its limits
 * and lets LineReader fill an entry; edit_for_entry sets that entry against a Header and gives the
 * request, the changed fields and the problems that only the header can show. An empty optional in
 * an entry means that the line asks nothing of that field; user name, machine information and
 * palette hold a second optional inside, and that one empty means removal. An entry is returned
 * even beside problems, so a caller looks at the problem list first.
 */
#include "pi/catalogue.h"

#include <algorithm>  // equal, find
#include <nlohmann/json.hpp>
#include <utility>  // move

#include "names/chars.h"
#include "text/encoding.h"

namespace kelvo::pi {

namespace {

using nlohmann::json;

// Fields of the --json lines that a header's edit cannot set; a catalogue
// made from a listing holds them, and they are passed over.
constexpr std::array<std::string_view, 13> PASSED_OVER = {
    "format", "size",   "mtime",  "read_end", "diagnostics", "header_size", "data_offset",
    "width",  "height", "colors", "planes",   "mode",        "rectangle"};

// A key found neither here nor in PASSED_OVER is reported as unknown, so a new field needs a place
// in this list as well as a reader. "member" and "member_hex" stand here although neither can be
// set: read_member answers them with a problem of its own.
constexpr std::array<std::string_view, 15> SETTABLE = {
    "path",           "path_hex",           "member",        "member_hex", "dot_ratio",
    "saver",          "saver_hex",          "machine_info",  "user_name",  "user_name_hex",
    "comment",        "comment_hex",        "hidden_comment", "hidden_comment_hex", "palette"};

// Within "machine_info" only the start point is set; the rest describes the
// information as it was.
constexpr std::array<std::string_view, 4> MACHINE_INFO_MEMBERS = {"length", "kind", "start", "hex"};

// The comment with its user line fills less than the reader's room for it,
// and the hidden comment less than its own: what is written reads back.
constexpr std::size_t COMMENT_ROOM = COMMENT_CAPACITY - 1;
constexpr std::size_t HIDDEN_ROOM = HIDDEN_CAPACITY - 1;
constexpr std::size_t USER_LINE_EXTRA = 7;  // "User:" and CR LF
constexpr std::size_t SAVER_BYTES = 4;

// The bytes a text cannot hold: a zero byte ends every text, 0x1A the
// comment, and a line end the user line.
constexpr char END_OF_COMMENT = 0x1A;
// These are arrays viewed with their sizeof, because the zero byte is itself one of the bytes
// searched for. A view made from the bare pointer would stop at that first byte and be empty.
constexpr char COMMENT_ENDS[] = {'\0', END_OF_COMMENT};
constexpr char HIDDEN_ENDS[] = {'\0'};
constexpr char USER_LINE_ENDS[] = {'\0', END_OF_COMMENT, '\r', '\n'};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, the high one first: "4a" gives 4 * 16 + 10 = 74. An odd number of
// digits or one character that is no hex digit fails the whole text, while an empty text succeeds
// and gives no bytes.
std::optional<std::string> from_hex(std::string_view digits) {
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hex_digit(digits[i]);
        const int low = hex_digit(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// A value as a problem shows it: short ones whole, longer ones cut, since a
// line may hold a value of any size.
std::string shown_value(const json& value) {
    // An array or object is shown by its type name alone and never written out. Other values are
    // shown as JSON, so a string keeps its quotes, and these count towards the 40 bytes.
    constexpr std::size_t SHOWN = 40;
    std::string text = value.is_structured() ? std::string(value.type_name()) : value.dump();
    if (text.size() > SHOWN) text = text.substr(0, SHOWN) + "...";
    return text;
}

// One line's object, read field by field; every problem is noted and the
// reading goes on, so that a line shows all of its problems at once.
class LineReader {
public:
    // The object and the problem list are held by reference and must outlive the reader. The line
    // number goes into the entry at once because problem() takes it from there.
    LineReader(const json& object, std::size_t number, std::vector<CatalogueProblem>& problems)
        : object_(object), problems_(problems) {
        entry_.line = number;
    }

    CatalogueEntry read();

private:
    void problem(std::string field, Problem kind, std::string detail = {}, unsigned long code = 0) {
        problems_.push_back(CatalogueProblem{entry_.line, std::move(field), kind, std::move(detail),
                                             code, 0, {}});
    }

    // The member, when the line gives it a value other than null.
    const json* given(const std::string& key) const {
        // null counts as absent here. read_user_name, read_machine_info and read_palette, where
        // null asks for a removal, therefore look their key up themselves.
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    // The pointer leads into the line's object and is good only as long as that object. On a null
    // return the problem is already noted, so callers just leave.
    const std::string* string_at(const std::string& key, const json& value) {
        if (value.is_string()) return value.get_ptr<const std::string*>();
        problem(key, Problem::wrong_type, "a string");
        return nullptr;
    }
    std::optional<unsigned long> whole_number(const std::string& field, const json* value,
                                              unsigned long largest);
    std::optional<std::array<unsigned long, 2>> number_pair(const std::string& field,
                                                            const json& object,
                                                            const std::array<const char*, 2>& keys,
                                                            unsigned long largest);

    void read_path();
    void take_path(const std::string& field, std::string name);
    void read_member();
    // A text and its "_hex" form; the "_hex" form wins.
    std::optional<GivenText> text(const std::string& key, std::string_view forbidden,
                                  std::size_t room);
    std::optional<GivenText> converted(const std::string& key, const std::string& utf8);
    void check_bytes(const std::string& key, const std::string& bytes, std::string_view forbidden,
                     std::size_t room);
    void read_user_name();
    void read_saver();
    void read_dot_ratio();
    void read_machine_info();
    void read_palette();

    const json& object_;
    std::vector<CatalogueProblem>& problems_;
    CatalogueEntry entry_;
};

CatalogueEntry LineReader::read() {
    for (const auto& [key, value] : object_.items()) {
        if (!listed(SETTABLE, key) && !listed(PASSED_OVER, key)) problem(key, Problem::unknown_field);
    }
    // The path is read first because read_member shows it in its problem. The other readers do not
    // use each other's results; their order is the order in which problems appear.
    read_path();
    read_member();
    read_dot_ratio();
    read_saver();
    read_machine_info();
    read_user_name();
    entry_.comment = text("comment", std::string_view(COMMENT_ENDS, sizeof COMMENT_ENDS), COMMENT_ROOM);
    entry_.hidden_comment = text("hidden_comment", std::string_view(HIDDEN_ENDS, sizeof HIDDEN_ENDS), HIDDEN_ROOM);
    read_palette();
    // A member is not moved by a plain return. The move leaves entry_ spent, so a reader serves
    // for one read().
    return std::move(entry_);
}

// A name no file has: empty, or with a zero byte, which would end it early.
void LineReader::take_path(const std::string& field, std::string name) {
    if (name.empty()) return problem(field, Problem::no_path);
    if (name.find('\0') != std::string::npos) return problem(field, Problem::forbidden_byte, {}, 0);
    entry_.path = std::move(name);
}

// "path_hex" decides alone when it is given: "path" is then not looked at, and a bad hex text does
// not fall back on it. With neither key the problem has no field to name and carries an empty one.
void LineReader::read_path() {
    if (const json* hex = given("path_hex")) {
        const std::string* digits = string_at("path_hex", *hex);
        if (!digits) return;
        std::optional<std::string> bytes = from_hex(*digits);
        if (!bytes) return problem("path_hex", Problem::bad_hex);
        return take_path("path_hex", std::move(*bytes));
    }
    const json* path = given("path");
    if (!path) return problem("", Problem::no_path);
    if (const std::string* name = string_at("path", *path)) take_path("path", *name);
}

// A line of a member of an archive (as --json lists one) asks for a change
// that cannot be made: archives are only read.
void LineReader::read_member() {
    // The hex form wins here too. A value that cannot be read gets its own problem, wrong_type or
    // bad_hex, and in_archive stays unset; a readable one always ends in the in_archive problem,
    // for example with the detail "a.lzh/b" for the path "a.lzh" and the member "b".
    const json* hex = given("member_hex");
    const json* member = hex ? hex : given("member");
    if (!member) return;
    const std::string key = hex ? "member_hex" : "member";
    const std::string* value = string_at(key, *member);
    if (!value) return;
    std::string name = *value;
    if (hex) {
        std::optional<std::string> bytes = from_hex(*value);
        if (!bytes) return problem(key, Problem::bad_hex);
        name = std::move(*bytes);
    }
    // Named as the run's messages name it: ARCHIVE/MEMBER, in UTF-8.
    const auto shown = [](const std::string& bytes) {
        return names::rule_of(bytes) == names::TextRule::utf8 ? bytes : text::from_cp932(bytes).utf8;
    };
    entry_.in_archive = true;
    problem(key, Problem::in_archive, shown(entry_.path) + "/" + shown(name));
}

std::optional<unsigned long> LineReader::whole_number(const std::string& field, const json* value,
                                                     unsigned long largest) {
    const std::string range = "0 to " + std::to_string(largest);
    // A null pointer stands for a member the object lacks and is reported like a value of the
    // wrong type. With a largest value of 255, 2.5 is a wrong type because the parser holds it as
    // a floating-point number, whereas 256 and -1 are whole numbers out of range.
    if (value == nullptr || !value->is_number_integer()) {
        problem(field, Problem::wrong_type, "a whole number from " + range);
        return std::nullopt;
    }
    // The parser holds a negative number as signed, so it fails the first test and is never read
    // as a huge unsigned value.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= largest) {
        return static_cast<unsigned long>(value->get<std::uint64_t>());
    }
    problem(field, Problem::out_of_range, range);
    return std::nullopt;
}

std::optional<GivenText> LineReader::converted(const std::string& key, const std::string& utf8) {
    text::Encoded encoded = text::to_cp932(utf8);
    if (encoded.unrepresentable) {
        problem(key, Problem::unrepresentable, encoded.unrepresentable_utf8,
                *encoded.unrepresentable);
        return std::nullopt;
    }
    // The false marks the bytes as converted from text and not given as hex; already_held compares
    // such bytes less strictly.
    return GivenText{std::move(encoded.cp932), false};
}

void LineReader::check_bytes(const std::string& key, const std::string& bytes,
                             std::string_view forbidden, std::size_t room) {
    // `room` is inclusive: a text of exactly that many bytes passes. Both checks run, so one text
    // can give two problems, but of several forbidden bytes only the first is told.
    if (bytes.size() > room) problem(key, Problem::too_long, std::to_string(room), bytes.size());
    // The bytes looked for all lie below 0x40, where the second byte of a Shift-JIS character
    // never falls, so a plain byte search cannot hit half a character. An empty set matches
    // nothing.
    const std::size_t at = bytes.find_first_of(forbidden);
    if (at != std::string::npos) {
        problem(key, Problem::forbidden_byte, {}, static_cast<unsigned char>(bytes[at]));
    }
}

std::optional<GivenText> LineReader::text(const std::string& key, std::string_view forbidden,
                                          std::size_t room) {
    const std::string hex_key = key + "_hex";
    std::optional<GivenText> result;
    // Problems found in the bytes name the key that supplied them, so this changes to the "_hex"
    // key when that form is used.
    std::string field = key;
    if (const json* hex = given(hex_key)) {
        // The text beside its "_hex" form is passed over, but it must be one.
        if (const json* plain = given(key); plain && !string_at(key, *plain)) return std::nullopt;
        const std::string* digits = string_at(hex_key, *hex);
        if (!digits) return std::nullopt;
        std::optional<std::string> bytes = from_hex(*digits);
        if (!bytes) {
            problem(hex_key, Problem::bad_hex);
            return std::nullopt;
        }
        result = GivenText{std::move(*bytes), true};
        field = hex_key;
    } else if (const json* value = given(key)) {
        const std::string* utf8 = string_at(key, *value);
        if (!utf8) return std::nullopt;
        result = converted(key, *utf8);
        if (!result) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // check_bytes reports only through the problem list, which the whole line shares. It is the
    // growth of the list that tells whether this text failed; testing for an empty list would drop
    // a good text because of an earlier field.
    const std::size_t problems_before = problems_.size();
    check_bytes(field, result->bytes, forbidden, room);
    if (problems_.size() != problems_before) return std::nullopt;
    return result;
}

// null removes the user line; a name may not hold a line end, which ends
// the user line.
void LineReader::read_user_name() {
    const auto it = object_.find("user_name");
    // null removes the user line only when no "user_name_hex" is given; otherwise the hex form
    // wins and sets a name.
    const bool removes = it != object_.end() && it->is_null() && !given("user_name_hex");
    if (removes) {
        // This fills the outer optional and leaves the inner one empty, which is the request to
        // remove. An untouched entry_.user_name would mean that the line asks nothing.
        entry_.user_name.emplace();
        return;
    }
    std::optional<GivenText> name =
        text("user_name", std::string_view(USER_LINE_ENDS, sizeof USER_LINE_ENDS),
             COMMENT_ROOM - USER_LINE_EXTRA);
    // The test matters: storing an empty `name` would also fill the outer optional, and a name
    // that failed its checks would turn into a removal.
    if (name) entry_.user_name = std::optional<GivenText>(std::move(*name));
}

// Four bytes: a shorter name is padded with blanks, as -i pads it; the hex
// form gives all four.
void LineReader::read_saver() {
    // The hex form gets no limit of room, so that a wrong length is reported once, as saver_length
    // below, and not as too_long as well. The empty set of forbidden bytes lets every byte value
    // through.
    std::optional<GivenText> saver = text("saver", {}, given("saver_hex") ? std::string::npos : SAVER_BYTES);
    if (!saver) return;
    if (saver->from_hex && saver->bytes.size() != SAVER_BYTES) {
        return problem("saver_hex", Problem::saver_length, {}, saver->bytes.size());
    }
    // A plain name has at most four bytes by now, counted after its conversion, so this can only
    // add: "AB" becomes "AB" and two blanks. An empty name becomes four blanks.
    saver->bytes.resize(SAVER_BYTES, ' ');
    entry_.saver = std::move(saver);
}

// An object of two whole numbers and nothing else, as "dot_ratio" and
// "start" are.
std::optional<std::array<unsigned long, 2>> LineReader::number_pair(
    const std::string& field, const json& object, const std::array<const char*, 2>& keys,
    unsigned long largest) {
    // An unknown member is noted but does not stop the pair from being read.
    for (const auto& [key, value] : object.items()) {
        if (key != keys[0] && key != keys[1]) problem(field + "." + key, Problem::unknown_field);
    }
    std::array<std::optional<unsigned long>, 2> numbers;
    // Both numbers are read before either is judged, so that a line with two bad ones shows both
    // problems.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto it = object.find(keys[i]);
        numbers[i] = whole_number(field + "." + keys[i], it == object.end() ? nullptr : &*it, largest);
    }
    if (!numbers[0] || !numbers[1]) return std::nullopt;
    return std::array<unsigned long, 2>{*numbers[0], *numbers[1]};
}

void LineReader::read_dot_ratio() {
    const json* ratio = given("dot_ratio");
    if (!ratio) return;
    if (!ratio->is_object()) return problem("dot_ratio", Problem::wrong_type, "an object");
    const auto terms = number_pair("dot_ratio", *ratio, {"vertical", "horizontal"}, 255);
    // The terms come in the order of the keys passed above, vertical before horizontal, which is
    // also the order in which set_ratio builds the header's Ratio. The limit of 255 keeps both
    // casts within int16_t.
    if (terms) {
        entry_.dot_ratio = Ratio{static_cast<std::int16_t>((*terms)[0]),
                                 static_cast<std::int16_t>((*terms)[1])};
    }
}

void LineReader::read_machine_info() {
    const auto it = object_.find("machine_info");
    if (it == object_.end()) return;
    // Only null for the whole field asks for removal. An object whose "start" is missing or null
    // asks for nothing and leaves entry_.machine_info empty, so the information a header has
    // stays.
    if (it->is_null()) {
        entry_.machine_info.emplace();
        return;
    }
    if (!it->is_object()) return problem("machine_info", Problem::wrong_type, "an object or null");
    for (const auto& [key, value] : it->items()) {
        if (!listed(MACHINE_INFO_MEMBERS, key)) problem("machine_info." + key, Problem::unknown_field);
    }
    const auto start = it->find("start");
    if (start == it->end() || start->is_null()) return;
    if (!start->is_object()) {
        return problem("machine_info.start", Problem::wrong_type, "an object or null");
    }
    const auto point = number_pair("machine_info.start", *start, {"x", "y"}, 65535);
    if (point) {
        entry_.machine_info = std::optional<StartPoint>(StartPoint{
            static_cast<std::uint16_t>((*point)[0]), static_cast<std::uint16_t>((*point)[1])});
    }
}

void LineReader::read_palette() {
    const auto it = object_.find("palette");
    if (it == object_.end()) return;
    if (it->is_null()) {
        entry_.palette.emplace();
        return;
    }
    if (!it->is_array()) return problem("palette", Problem::wrong_type, "an array or null");
    if (it->size() != 16 && it->size() != 256) {
        return problem("palette", Problem::palette_entries, {}, it->size());
    }
    std::vector<std::uint8_t> bytes;
    // Each colour becomes three bytes, so the entry ends up with 48 bytes for 16 colours or 768
    // for 256.
    bytes.reserve(it->size() * 3);
    for (const json& entry : *it) {
        const std::string* colour = entry.is_string() ? entry.get_ptr<const std::string*>() : nullptr;
        // A colour is '#' and six hex digits: "#ff8000" gives the bytes 255, 128 and 0. The length
        // is tested before the first character is looked at, which also keeps out an empty string.
        const std::optional<std::string> rgb =
            colour && colour->size() == 7 && (*colour)[0] == '#' ? from_hex(colour->substr(1))
                                                                  : std::nullopt;
        // The first bad colour ends the field, so a palette full of them gives one problem and not
        // up to 256.
        if (!rgb) return problem("palette", Problem::bad_colour, shown_value(entry));
        bytes.insert(bytes.end(), rgb->begin(), rgb->end());
    }
    entry_.palette = std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

// Thrown from inside the parser's callback and caught in parse_catalogue_line. Neither this nor
// DuplicateKey derives from json::exception, so each needs its own handler there.
struct TooDeep {};
struct DuplicateKey {
    std::string key;  // as a field is named in a problem: "member" or "outer.member"
};

// The line parsed, its nesting no deeper than CATALOGUE_DEPTH_LIMIT and no
// object holding a member twice (a JSON parser would keep the last, so the
// line would mean something else than it seems to). The parser calls back
// for each value; the keys of the objects open at that moment are kept.
json parse_limited(std::string_view line) {
    // Grows and shrinks in step with `path`, one element for each open object. Arrays add nothing
    // to either, so keys of separate objects in one array are not taken for duplicates.
    std::vector<std::vector<std::string>> open_keys;
    std::vector<std::string> path;  // the key of each open object's current member
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth > CATALOGUE_DEPTH_LIMIT) throw TooDeep{};
        switch (event) {
            case json::parse_event_t::object_start:
                open_keys.emplace_back();
                path.emplace_back();
                break;
            case json::parse_event_t::object_end:
                open_keys.pop_back();
                path.pop_back();
                break;
            case json::parse_event_t::key: {
                std::string key = parsed.get<std::string>();
                std::vector<std::string>& keys = open_keys.back();
                // The key is put in the path before the search, so that the name of a duplicate
                // includes it: {"dot_ratio":{"vertical":1,"vertical":2}} is reported as
                // "dot_ratio.vertical".
                path.back() = key;
                if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                    std::string field;
                    for (const std::string& part : path) field += (field.empty() ? "" : ".") + part;
                    throw DuplicateKey{std::move(field)};
                }
                keys.push_back(std::move(key));
                break;
            }
            case json::parse_event_t::array_start:
            case json::parse_event_t::array_end:
            case json::parse_event_t::value:
                break;
        }
        // true keeps the value; false would make the parser drop it from the result.
        return true;
    };
    return json::parse(line, check);
}

// What the parser says, without its own code in brackets in front.
std::string parser_reason(const char* what) {
    std::string_view reason = what;
    // "[x] reason" gives "reason". A text without the opening bracket, or without "] " after it,
    // is kept whole.
    if (reason.starts_with('[')) {
        const std::size_t end = reason.find("] ");
        if (end != std::string_view::npos) reason.remove_prefix(end + 2);
    }
    return std::string(reason);
}

// Tells whether the header already has the value, so that no edit is asked for. Equal bytes always
// match, and a value given as hex matches in no other way. One given as text also matches when
// both sides decode to the same text, since CP932 has more than one code for some characters. Held
// bytes that do not decode exactly are not matched by their text.
bool already_held(std::string_view held, const GivenText& given) {
    if (held == given.bytes) return true;
    if (given.from_hex) return false;
    const text::Decoded decoded = text::from_cp932(held);
    return decoded.exact && decoded.utf8 == text::from_cp932(given.bytes).utf8;
}

// The user name the header has once the request is applied, if any.
std::optional<std::string> user_name_after(const EditRequest& request, const Header& header) {
    if (removes(request.user_name)) return std::nullopt;
    if (const std::string* name = set_value(request.user_name)) return *name;
    return header.user_name;
}

bool holds_start(const Header& header, const StartPoint& point) {
    // Information of another kind never holds the point, whatever its bytes. The casts compare
    // both sides as unsigned 16-bit numbers, so a stored -1 equals a requested 65535.
    return header.machine_info_kind == MachineInfoKind::MACHINE_INFO_START &&
           static_cast<std::uint16_t>(header.start_x()) == point.x &&
           static_cast<std::uint16_t>(header.start_y()) == point.y;
}

bool holds_palette(const Header& header, const std::vector<std::uint8_t>& bytes) {
    // The lengths are compared before the bytes, so std::equal reads no further than the length
    // the header gives for its palette.
    return header.has_palette() && static_cast<std::size_t>(header.palette_length) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), header.palette.begin());
}

// Collects in edit_ what separates the entry from the header. Each setter does nothing when the
// line does not ask for its field or the header already holds the value; otherwise it fills the
// request and lists the field as changed, and these two must go together. Entry and header are
// held by reference, and edit() moves the result out, so an editor serves once.
class EntryEditor {
public:
    EntryEditor(const CatalogueEntry& entry, const Header& header) : entry_(entry), header_(header) {}

    EntryEdit edit() {
        set_ratio();
        set_saver();
        set_machine_info();
        set_user_name();
        set_texts();
        set_palette();
        // Runs after set_user_name and set_texts, because it judges the header as their requests
        // would leave it.
        check_comment_room();
        return std::move(edit_);
    }

private:
    void changes(Field field) { edit_.changed.push_back(field); }
    void problem(std::string field, Problem kind, std::string detail, unsigned long code) {
        edit_.problems.push_back(
            CatalogueProblem{entry_.line, std::move(field), kind, std::move(detail), code, 0, {}});
    }

    void set_ratio() {
        if (!entry_.dot_ratio || *entry_.dot_ratio == Ratio{header_.ratio_v, header_.ratio_h}) return;
        edit_.request.ratio = *entry_.dot_ratio;
        changes(Field::dot_ratio);
    }
    void set_saver() {
        if (!entry_.saver || already_held(std::string_view(header_.saver.data(), 4), *entry_.saver)) {
            return;
        }
        SaverName saver;
        // Takes four bytes without a test; read_saver has padded or refused anything shorter.
        std::copy_n(entry_.saver->bytes.begin(), 4, saver.bytes.begin());
        edit_.request.saver = saver;
        changes(Field::saver);
    }
    void set_machine_info() {
        if (!entry_.machine_info) return;
        const std::optional<StartPoint>& start = *entry_.machine_info;
        if (!start) {
            // A removal is asked for only where there is something to remove, so the same line
            // applied again changes nothing.
            if (header_.machine_info_length == 0) return;
            edit_.request.start = Remove{};
        } else {
            if (holds_start(header_, *start)) return;
            edit_.request.start = *start;
        }
        changes(Field::machine_info);
    }
    void set_user_name() {
        if (!entry_.user_name) return;
        const std::optional<GivenText>& name = *entry_.user_name;
        if (!name) {
            if (!header_.user_name) return;
            edit_.request.user_name = Remove{};
        } else {
            if (header_.user_name && already_held(*header_.user_name, *name)) return;
            edit_.request.user_name = name->bytes;
        }
        changes(Field::user_name);
    }
    void set_texts() {
        // These two fields have no removal: null counts as not given, and an empty text asks for
        // an empty comment.
        if (entry_.comment && !already_held(header_.comment, *entry_.comment)) {
            edit_.request.comment = entry_.comment->bytes;
            changes(Field::comment);
        }
        if (entry_.hidden_comment && !already_held(header_.hidden_comment, *entry_.hidden_comment)) {
            edit_.request.hidden_comment = entry_.hidden_comment->bytes;
            changes(Field::hidden_comment);
        }
    }
    void set_palette() {
        if (!entry_.palette) return;
        const std::optional<std::vector<std::uint8_t>>& palette = *entry_.palette;
        if (!palette) {
            if (!header_.has_palette()) return;
            edit_.request.palette = Remove{};
        } else {
            // Only the header tells how many colours the palette needs, so LineReader lets both
            // sizes pass and the match is tested here: 768 bytes for eight planes, 48 for any
            // other number. On a mismatch the request is left without a palette.
            const std::size_t colours = header_.planes == 8 ? 256 : 16;
            if (palette->size() != colours * 3) {
                return problem("palette", Problem::palette_mismatch, {}, colours);
            }
            if (holds_palette(header_, *palette)) return;
            edit_.request.palette = Palette{*palette, PaletteFit::exact};
        }
        changes(Field::palette);
    }
    // The user line and the comment share the comment's room, and a comment
    // that begins with "User:" with no user line before it would be read
    // back as one.
    void check_comment_room() {
        const EditRequest& request = edit_.request;
        const std::optional<std::string> user = user_name_after(request, header_);
        const std::string* asked = set_value(request.comment);
        // A line that sets only the user name is still measured with the comment the header keeps,
        // and one that sets only the comment with the name it keeps.
        const std::string& comment = asked ? *asked : header_.comment;
        // A name of 10 bytes makes a user line of 17, so with a comment of 100 bytes 117 of
        // COMMENT_ROOM are taken. Without a name there is no user line and the comment has all the
        // room.
        const std::size_t user_line = user ? user->size() + USER_LINE_EXTRA : 0;
        const std::string field = entry_.comment ? "comment" : "user_name";
        if (user_line + comment.size() > COMMENT_ROOM) {
            problem(field, Problem::no_room_with_user_line, std::to_string(COMMENT_ROOM),
                    user_line + comment.size());
        }
        // Removing the user name can bring this about with a comment the line never mentions,
        // since the header's own then comes first.
        if (!user && comment.starts_with("User:")) problem(field, Problem::read_as_user_line, {}, 0);
    }

    const CatalogueEntry& entry_;
    const Header& header_;
    EntryEdit edit_;
};

}  // namespace

// The names are those of the line's keys without "_hex". The switch has no default, so a compiler
// that warns of unhandled enumerators points here when a Field is added; the last return serves a
// value that is no enumerator.
const char* field_name(Field field) {
    switch (field) {
        case Field::dot_ratio:
            return "dot_ratio";
        case Field::saver:
            return "saver";
        case Field::machine_info:
            return "machine_info";
        case Field::user_name:
            return "user_name";
        case Field::comment:
            return "comment";
        case Field::hidden_comment:
            return "hidden_comment";
        case Field::palette:
            return "palette";
    }
    return "";
}

ParsedLine parse_catalogue_line(std::string_view line, std::size_t number) {
    ParsedLine parsed;
    // A blank line gives neither an entry nor a problem, and a caller can tell it from a failed
    // line by the empty problem list.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return parsed;
    // The JSON parser takes a zero byte between tokens for the end of its input, so whatever
    // follows one could pass unread. The line is refused before it is parsed.
    if (line.find('\0') != std::string_view::npos) {
        parsed.problems.push_back({number, {}, Problem::nul_byte, {}, 0, 0, {}});
        return parsed;
    }
    json object;
    try {
        object = parse_limited(line);
    } catch (const TooDeep&) {
        parsed.problems.push_back(
            {number, {}, Problem::too_deep, {}, static_cast<unsigned long>(CATALOGUE_DEPTH_LIMIT), 0, {}});
        return parsed;
    } catch (const DuplicateKey& twice) {
        parsed.problems.push_back({number, twice.key, Problem::duplicate_key, {}, 0, 0, {}});
        return parsed;
    } catch (const json::exception& error) {
        // A syntax error, and also a number too large for any type
        // (out_of_range): either way the line is no JSON Kelvo can read.
        parsed.problems.push_back({number, {}, Problem::not_json, parser_reason(error.what()), 0, 0, {}});
        return parsed;
    }
    // A line such as [1] or 5 is valid JSON but has no fields, and LineReader looks up its keys on
    // the understanding that it has an object.
    if (!object.is_object()) {
        parsed.problems.push_back({number, {}, Problem::not_object, {}, 0, 0, {}});
        return parsed;
    }
    // The reader adds to parsed.problems while it fills the entry. The entry holds copies of what
    // it took, so it does not depend on `object`, which ends with this call.
    parsed.entry = LineReader(object, number, parsed.problems).read();
    return parsed;
}

EntryEdit edit_for_entry(const CatalogueEntry& entry, const Header& header) {
    return EntryEditor(entry, header).edit();
}

// Empties each field of the entry that `changed` does not list, so that the entry then asks only
// for what differs from the header. With only Field::saver listed, the saver stays and the other
// fields in the table are reset; the path and the line number are not touched.
void keep_only_changed(CatalogueEntry& entry, const std::vector<Field>& changed) {
    using Drop = void (*)(CatalogueEntry&);
    // A Field without a row here would stay in the entry whether it changed or not, so a new one
    // needs its row.
    static constexpr std::pair<Field, Drop> DROPS[] = {
        {Field::dot_ratio, [](CatalogueEntry& e) { e.dot_ratio.reset(); }},
        {Field::saver, [](CatalogueEntry& e) { e.saver.reset(); }},
        {Field::machine_info, [](CatalogueEntry& e) { e.machine_info.reset(); }},
        {Field::user_name, [](CatalogueEntry& e) { e.user_name.reset(); }},
        {Field::comment, [](CatalogueEntry& e) { e.comment.reset(); }},
        {Field::hidden_comment, [](CatalogueEntry& e) { e.hidden_comment.reset(); }},
        {Field::palette, [](CatalogueEntry& e) { e.palette.reset(); }},
    };
    for (const auto& [field, drop] : DROPS) {
        if (std::find(changed.begin(), changed.end(), field) == changed.end()) drop(entry);
    }
}

}  // namespace kelvo::pi
