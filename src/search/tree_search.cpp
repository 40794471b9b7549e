#include "search/tree_search.h"

#include <algorithm>  // any_of

#include "names/names.h"
#include "platform/tree.h"

namespace kelvo::search {

namespace {

using platform::TreeEntry;
using platform::TreeEntryKind;
using platform::TreeStep;

bool wanted(std::string_view name, const std::vector<std::string_view>& extensions) {
    return std::any_of(extensions.begin(), extensions.end(), [name](std::string_view extension) {
        return names::has_extension(name, extension);
    });
}

}  // namespace

int find_in_tree(const std::string& top, const std::vector<std::string_view>& extensions,
                 const std::function<bool(const TreeFinding&)>& take) {
    return platform::walk_tree(top, [&](const TreeEntry& entry) {
        const bool hidden = entry.depth > 0 && entry.name.starts_with('.');
        switch (entry.kind) {
            case TreeEntryKind::folder:
                return hidden ? TreeStep::skip_folder : TreeStep::go_on;
            case TreeEntryKind::regular_file:
                if (hidden || !wanted(entry.name, extensions)) return TreeStep::go_on;
                return take({TreeFinding::Kind::file, entry.path, 0}) ? TreeStep::go_on
                                                                     : TreeStep::stop;
            case TreeEntryKind::unreadable_folder:
                if (hidden) return TreeStep::go_on;
                return take({TreeFinding::Kind::unreadable_folder, entry.path, entry.error})
                           ? TreeStep::go_on
                           : TreeStep::stop;
            case TreeEntryKind::failed:
                if (hidden) return TreeStep::go_on;
                return take({TreeFinding::Kind::failed, entry.path, entry.error}) ? TreeStep::go_on
                                                                                 : TreeStep::stop;
            case TreeEntryKind::other:
                return TreeStep::go_on;
        }
        return TreeStep::go_on;
    });
}

}  // namespace kelvo::search
