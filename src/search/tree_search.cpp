/*
 * Filters a folder walk down to the files asked for: each call pulls entries until one gives a
 * file or a fault, and the next call resumes behind it.
 */
#include "search/tree_search.h"

#include <algorithm>  // any_of

#include "names/names.h"

namespace kelvo::search {

using platform::TreeEntryKind;

// With no extensions this is false for every name, so only every_file_ lets files through.
bool TreeSearch::wanted(std::string_view name) const {
    return std::any_of(extensions_.begin(), extensions_.end(), [name](std::string_view extension) {
        return names::has_extension(name, extension);
    });
}

std::optional<fault::Result<TreeFile>> TreeSearch::next() {
    while (std::optional<platform::TreeEntry> entry = walk_.next()) {
        // Depth 0 is exempt, so a top given as "." or ".work" is still searched.
        const bool hidden = entry->depth > 0 && entry->name().starts_with('.');
        switch (entry->kind) {
            case TreeEntryKind::folder:
                // Needed because `hidden` looks at an entry's own name, not at its parents'.
                if (hidden) walk_.skip_folder();
                break;
            case TreeEntryKind::regular_file:
                if (!hidden && (every_file_ || wanted(entry->name()))) {
                    // Taken before the path is moved out, while the entry is still whole.
                    platform::FileInFolder place = entry->place();
                    return TreeFile{std::move(entry->path), std::move(place)};
                }
                break;
            case TreeEntryKind::unreadable_folder:
            case TreeEntryKind::failed:
                if (!hidden) return fault::cannot_open(std::move(entry->path), entry->error);
                break;
            case TreeEntryKind::other:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace kelvo::search
