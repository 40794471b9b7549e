/*
 * Compares files by FileId rather than by spelling, and follows chains of links by hand. Where
 * status_of() gives nothing, leads_to() answers false and directory_of() nothing. resolve_links()
 * reports no error: it returns the last name it reached.
 */
#include "platform/identity.h"

#include <array>
#include <climits>  // PATH_MAX

#include <unistd.h>  // readlink

namespace kelvo::platform {

bool same_file_unchanged(const FileStatus& then, const FileStatus& now) {
    // The id alone is not enough, since a file rewritten in place keeps its inode.
    return now.regular() && then.id == now.id && then.size == now.size &&
           then.modified.tv_sec == now.modified.tv_sec &&
           then.modified.tv_nsec == now.modified.tv_nsec;
}

bool leads_to(const std::string& path, const FileId& file) {
    const std::optional<FileStatus> status = status_of(path);
    return status && status->id == file;
}

std::string resolve_links(const std::string& path) {
    // As many links as the system itself follows in one name.
    constexpr int MAX_LINKS = 40;
    std::string name = path;
    std::array<char, PATH_MAX + 1> target{};
    for (int i = 0; i < MAX_LINKS; ++i) {
        const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
        // A negative result ends the chain: not a link, or unreadable. A full buffer may hold a
        // cut-off target, so the name before it is kept.
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return name;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (!next.starts_with('/')) {
            const std::size_t slash = name.rfind('/');
            // A link "a/b" to "c" becomes "a/c".
            if (slash != std::string::npos) next.insert(0, name, 0, slash + 1);
        }
        name = std::move(next);
    }
    return name;
}

std::optional<FileId> directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Keeping the slash makes "/x" give "/", not an empty name.
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::optional<FileStatus> status = status_of(directory);
    if (!status) return std::nullopt;
    return status->id;
}

}  // namespace kelvo::platform
