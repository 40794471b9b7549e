#include "archive/archive.h"

#include <algorithm>  // any_of, copy_n, min
#include <array>
#include <functional>
#include <new>  // bad_alloc
#include <utility>  // exchange

#include "names/chars.h"
#include "names/names.h"
#include "platform/archive_library.h"
#include "platform/locale.h"
#include "text/encoding.h"

namespace kelvo::archive {

// The bytes behind an archive's first byte, as a file or memory holds them.
struct Walk::Source {
    std::function<platform::SystemResult<std::size_t>(std::span<std::uint8_t>, std::uint64_t)>
        read_at;
    std::uint64_t size = 0;
};

namespace {

using Source = Walk::Source;

// libarchive is handed the data in blocks of this size, at every level.
constexpr std::size_t BLOCK = 16 * 1024;

using Api = platform::ArchiveFunctions;
// Frees a reader through the library that made it.
struct ReaderFree {
    decltype(Api::read_free) free = nullptr;
    void operator()(struct archive* handle) const { free(handle); }
};
using Handle = std::unique_ptr<struct archive, ReaderFree>;

Problem damaged(std::string reason) { return Problem{Problem::Kind::damaged, std::move(reason)}; }

std::string reason_of(const Api& api, struct archive* handle) {
    const char* text = api.error_string(handle);
    return text ? text : "unknown error";
}

// The formats walked as folders. libarchive's "empty" and "mtree" formats
// are left out: they would take any empty or text file for an archive.
Handle new_reader(const Api& api) {
    Handle handle(api.read_new(), ReaderFree{api.read_free});
    if (!handle) throw std::bad_alloc();
    struct archive* a = handle.get();
    api.read_support_filter_all(a);
    api.read_support_format_lha(a);
    api.read_support_format_zip(a);
    api.read_support_format_tar(a);
    api.read_support_format_7zip(a);
    api.read_support_format_cab(a);
    api.read_support_format_rar(a);
    api.read_support_format_rar5(a);
    api.read_support_format_cpio(a);
    api.read_support_format_iso9660(a);
    api.read_set_format_option(a, "lha", "hdrcharset", "ISO-8859-1");
    return handle;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool has_dot_dot_part(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Where an LZH header begins in `bytes`: "-lh?-" or "-lz?-" two bytes in,
// a level of 0, 1 or 2, and for levels 0 and 1 a header sum that holds, as
// LHA tools check it when they look for an archive behind other data.
std::optional<std::size_t> find_lzh_header(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t SHORTEST = 24;
    for (std::size_t p = 0; p + SHORTEST <= bytes.size(); ++p) {
        const std::uint8_t* h = bytes.data() + p;
        if (h[2] != '-' || h[3] != 'l' || (h[4] != 'h' && h[4] != 'z') || h[6] != '-') continue;
        const std::uint8_t level = h[20];
        if (level == 2) {
            if (h[0] + h[1] * 256u >= 26) return p;
            continue;
        }
        if (level > 1) continue;
        const std::size_t size = h[0];
        if (size < 20 || p + 2 + size > bytes.size()) continue;
        unsigned sum = 0;
        for (std::size_t i = 0; i < size; ++i) sum += h[2 + i];
        if ((sum & 0xffu) == h[1]) return p;
    }
    return std::nullopt;
}

}  // namespace

// One archive being read: the file's own, or one inside a member of the
// level above, whose data are its bytes.
struct Walk::Level {
    const Api* api = nullptr;  // the walk's, called through
    Handle handle;
    std::optional<Source> source;  // the outermost level
    std::uint64_t base = 0;        // where its archive begins in the source
    std::uint64_t position = 0;    // read so far, from base
    Level* parent = nullptr;       // the other levels
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(BLOCK);
    std::vector<std::string> names;  // of the archives inside the file, to this one
    bool broken = false;             // a fatal error: nothing more can be read here
    // An archive too deep inside was reported from here: the others beside
    // it are passed over without a word, as a bomb of them would have it.
    bool told_too_deep = false;
    // The byte a read took to learn that the member goes on: the next
    // read of the member begins with it.
    std::optional<std::uint8_t> held;
};

namespace {

using Level = Walk::Level;

la_ssize_t read_source(struct archive* a, void* data, const void** block) {
    Level& level = *static_cast<Level*>(data);
    const platform::SystemResult<std::size_t> got =
        level.source->read_at(level.buffer, level.base + level.position);
    if (!got) {
        level.api->set_error(a, got.fault().error, "read error");
        return -1;
    }
    level.position += *got;
    *block = level.buffer.data();
    return static_cast<la_ssize_t>(*got);
}

la_int64_t seek_source(struct archive*, void* data, la_int64_t offset, int whence) {
    Level& level = *static_cast<Level*>(data);
    const std::int64_t size = static_cast<std::int64_t>(level.source->size - level.base);
    std::int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<std::int64_t>(level.position);
    if (whence == SEEK_END) target += size;
    if (target < 0) return ARCHIVE_FATAL;
    level.position = static_cast<std::uint64_t>(target);
    return target;
}

la_int64_t skip_source(struct archive*, void* data, la_int64_t request) {
    Level& level = *static_cast<Level*>(data);
    const std::uint64_t size = level.source->size - level.base;
    const std::uint64_t left = size > level.position ? size - level.position : 0;
    const std::uint64_t skipped = std::min(left, static_cast<std::uint64_t>(request));
    level.position += skipped;
    return static_cast<la_int64_t>(skipped);
}

// A nested archive's bytes: the data of the member the level above stands at.
la_ssize_t read_parent(struct archive* a, void* data, const void** block) {
    Level& level = *static_cast<Level*>(data);
    Level& parent = *level.parent;
    const Api& api = *level.api;
    const la_ssize_t got = api.read_data(parent.handle.get(), level.buffer.data(), BLOCK);
    if (got < 0) {
        if (got == ARCHIVE_FATAL) parent.broken = true;
        api.set_error(a, -1, "%s", reason_of(api, parent.handle.get()).c_str());
        return -1;
    }
    *block = level.buffer.data();
    return got;
}

// Opens the outermost archive at `base` in the source: nothing where
// libarchive recognises none there.
// A level read through `api`, its reader made but not yet opened.
std::unique_ptr<Level> new_level(const Api& api) {
    auto level = std::make_unique<Level>();
    level->api = &api;
    level->handle = new_reader(api);
    return level;
}

std::unique_ptr<Level> open_outermost(const Api& api, const Source& source, std::uint64_t base) {
    std::unique_ptr<Level> level = new_level(api);
    level->source = source;
    level->base = base;
    struct archive* a = level->handle.get();
    api.read_set_callback_data(a, level.get());
    api.read_set_read_callback(a, read_source);
    api.read_set_seek_callback(a, seek_source);
    api.read_set_skip_callback(a, skip_source);
    if (api.read_open1(a) != ARCHIVE_OK) return nullptr;
    return level;
}

std::unique_ptr<Level> open_source(const Api& api, const Source& source) {
    if (std::unique_ptr<Level> level = open_outermost(api, source, 0)) return level;
    std::vector<std::uint8_t> first(std::min<std::uint64_t>(source.size, LZH_SEARCH_ROOM + 256));
    const platform::SystemResult<std::size_t> got = source.read_at(first, 0);
    if (!got) return nullptr;
    const std::optional<std::size_t> at = find_lzh_header(std::span(first.data(), *got));
    if (!at || *at == 0 || *at > LZH_SEARCH_ROOM) return nullptr;
    return open_outermost(api, source, *at);
}

// Bytes whose every byte is a character of ISO 8859-1, from their UTF-8.
std::string latin1_bytes(std::string_view utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xc2 && c <= 0xc3 && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((c & 0x03u) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3fu));
        } else {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

// libarchive turns every backslash of an LZH name into a slash; in
// Shift-JIS a backslash byte is also the second byte of many characters,
// which a slash never is, and those come back.
void restore_second_backslashes(std::string& name) {
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (!names::is_lead_byte(static_cast<unsigned char>(name[i]))) continue;
        if (name[i + 1] == '/') name[i + 1] = '\\';
        ++i;
    }
}

// The name as the archive stores it. LZH names are handed over read as
// ISO 8859-1, which every byte is, so that no name of the time stops the
// walk: their Shift-JIS bytes come back whole. ZIP names come as stored:
// UTF-8 where the archive flags them so, the bytes of the time otherwise.
std::string stored_name(const char* name, bool lzh) {
    if (!name) return {};
    if (!lzh) return name;
    std::string bytes = latin1_bytes(name);
    restore_second_backslashes(bytes);
    return bytes;
}

Member member_of(const Api& api, struct archive* handle, struct archive_entry* entry,
                 const std::vector<std::string>& archives) {
    Member member;
    member.names = archives;
    const bool lzh = api.format(handle) == ARCHIVE_FORMAT_LHA;
    member.names.push_back(stored_name(api.entry_pathname(entry), lzh));
    if (api.entry_size_is_set(entry)) {
        member.size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, api.entry_size(entry)));
    }
    if (api.entry_mtime_is_set(entry)) {
        member.modified = timespec{api.entry_mtime(entry), api.entry_mtime_nsec(entry)};
    }
    return member;
}

}  // namespace

bool is_picture_name(std::string_view name) {
    return names::has_extension(name, "pi") || names::has_extension(name, "mag");
}

std::optional<Problem> check_member_name(std::string_view name) {
    const auto bad = [] { return Problem{Problem::Kind::bad_name, {}}; };
    if (name.empty() || name.front() == '/' || has_dot_dot_part(name)) return bad();
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
        return bad();
    }
    if (names::rule_of(name) != names::TextRule::utf8 && !text::from_cp932(name).exact) {
        return bad();
    }
    return std::nullopt;
}

std::unique_ptr<Walk> Walk::open_walk(const Api& api, const Source& source) {
    std::unique_ptr<Walk> walk(new Walk(api));
    const platform::Utf8Characters utf8(walk->utf8_);
    std::unique_ptr<Level> level = open_source(walk->api_, source);
    if (!level) return nullptr;
    walk->levels_.push_back(std::move(level));
    return walk;
}

std::unique_ptr<Walk> Walk::open(const Api& api, platform::File file) {
    const std::optional<platform::FileStatus> status = file.status();
    if (!status || !status->regular()) return nullptr;
    auto shared = std::make_shared<platform::File>(std::move(file));
    const Source source{[shared](std::span<std::uint8_t> buffer, std::uint64_t offset) {
                            return shared->read_at(buffer, offset);
                        },
                        status->size};
    return open_walk(api, source);
}

std::unique_ptr<Walk> Walk::open(const Api& api, std::span<const std::uint8_t> bytes) {
    const Source source{[bytes](std::span<std::uint8_t> buffer, std::uint64_t offset) {
                            if (offset >= bytes.size()) return platform::SystemResult<std::size_t>(0);
                            const std::size_t n = std::min<std::size_t>(
                                buffer.size(), bytes.size() - static_cast<std::size_t>(offset));
                            std::copy_n(bytes.data() + offset, n, buffer.data());
                            return platform::SystemResult<std::size_t>(n);
                        },
                        bytes.size()};
    return open_walk(api, source);
}

Walk::Walk(const Api& api) : api_(api) {}

Walk::~Walk() { stop(); }

// The inner levels read through the outer ones: they go first.
void Walk::stop() {
    while (!levels_.empty()) levels_.pop_back();
}

std::optional<Finding> Walk::next() {
    const platform::Utf8Characters utf8(utf8_);
    while (!levels_.empty()) {
        if (std::optional<Finding> finding = next_at_top()) return finding;
    }
    return std::nullopt;
}

// The next finding of the innermost archive; nothing where it had none to
// give this time (it ended, or a member led into a nested archive).
std::optional<Finding> Walk::next_at_top() {
    Level& level = *levels_.back();
    if (level.broken) {
        levels_.pop_back();
        return std::nullopt;
    }
    struct archive_entry* entry = nullptr;
    const int status = api_.read_next_header(level.handle.get(), &entry);
    if (status == ARCHIVE_EOF) {
        levels_.pop_back();
        return std::nullopt;
    }
    if (status == ARCHIVE_FATAL || !entry) {
        Finding finding{Member{level.names, {}, {}}, damaged(reason_of(api_, level.handle.get()))};
        levels_.pop_back();
        return finding;
    }
    level.held.reset();
    Member member = member_of(api_, level.handle.get(), entry, level.names);
    if (status == ARCHIVE_FAILED) return Finding{member, damaged(reason_of(api_, level.handle.get()))};
    if (api_.entry_filetype(entry) != AE_IFREG) return std::nullopt;
    const std::string& name = member.names.back();
    if (is_picture_name(name)) {
        if (std::optional<Problem> bad = check_member_name(name)) return Finding{member, bad};
        return Finding{member, std::nullopt};
    }
    std::optional<Finding> finding;
    enter_member(member, finding);
    return finding;
}

// Opens the member the innermost archive stands at as an archive of its
// own, where it is one, and walks it next; a finding where it is one that
// cannot be walked.
bool Walk::enter_member(const Member& member, std::optional<Finding>& finding) {
    Level& parent = *levels_.back();
    std::unique_ptr<Level> level = new_level(api_);
    level->parent = &parent;
    level->names = member.names;
    struct archive* a = level->handle.get();
    api_.read_set_callback_data(a, level.get());
    api_.read_set_read_callback(a, read_parent);
    if (api_.read_open1(a) != ARCHIVE_OK) {
        // No archive (most members are not), unless its data could not be
        // read: the level above says why at its next header.
        return false;
    }
    if (std::optional<Problem> bad = check_member_name(member.names.back())) {
        finding = Finding{member, bad};
        return false;
    }
    if (levels_.size() >= MAX_DEPTH) {
        if (!std::exchange(parent.told_too_deep, true)) {
            finding = Finding{member, Problem{Problem::Kind::too_deep, {}}};
        }
        return false;
    }
    if (++nested_ > MAX_NESTED_ARCHIVES) {
        finding = Finding{Member{{}, {}, {}}, Problem{Problem::Kind::too_many, {}}};
        level.reset();
        stop();
        return false;
    }
    levels_.push_back(std::move(level));
    return true;
}

fault::Result<MemberBytes, Problem> Walk::read(std::size_t limit) {
    const platform::Utf8Characters utf8(utf8_);
    if (levels_.empty()) return damaged("no member");
    Level& level = *levels_.back();
    struct archive* a = level.handle.get();
    MemberBytes read;
    if (limit > 0 && level.held) read.bytes.push_back(*std::exchange(level.held, std::nullopt));
    for (;;) {
        const std::size_t had = read.bytes.size();
        const std::size_t ask = std::min(limit - had, BLOCK);
        std::uint8_t beyond = 0;
        la_ssize_t got = 0;
        if (ask == 0) {
            // Full: one byte more says whether the member goes on.
            if (level.held) return MemberBytes{std::move(read.bytes), false};
            got = api_.read_data(a, &beyond, 1);
        } else {
            read.bytes.resize(had + ask);
            got = api_.read_data(a, read.bytes.data() + had, ask);
            read.bytes.resize(had + static_cast<std::size_t>(std::max<la_ssize_t>(got, 0)));
        }
        if (got < 0) {
            if (got == ARCHIVE_FATAL) level.broken = true;
            return damaged(reason_of(api_, a));
        }
        if (got == 0) return read;
        if (ask == 0) {
            level.held = beyond;
            read.whole = false;
            return read;
        }
    }
}

}  // namespace kelvo::archive
