// libarchive, loaded when an archive may be read and not before: linked in,
// it and the fifteen libraries behind it would be loaded and resolved at
// every start, for the many runs that read no archive at all. The functions
// Kelvo calls are taken from it into one table, typed as <archive.h> and
// <archive_entry.h> declare them.
#pragma once

#include <memory>
#include <string>

#include <archive.h>
#include <archive_entry.h>

#include "fault/fault.h"

namespace kelvo::platform {

// The library file loaded: its soname, unless KELVO_LIBARCHIVE names
// another file (a build of libarchive to try, or none at all, for tests).
inline constexpr char ARCHIVE_LIBRARY[] = "libarchive.so.13";
inline constexpr char ARCHIVE_LIBRARY_VARIABLE[] = "KELVO_LIBARCHIVE";

struct ArchiveFunctions {
    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_read_support_filter_all) read_support_filter_all = nullptr;
    decltype(&::archive_read_support_format_lha) read_support_format_lha = nullptr;
    decltype(&::archive_read_support_format_zip) read_support_format_zip = nullptr;
    decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
    decltype(&::archive_read_support_format_7zip) read_support_format_7zip = nullptr;
    decltype(&::archive_read_support_format_cab) read_support_format_cab = nullptr;
    decltype(&::archive_read_support_format_rar) read_support_format_rar = nullptr;
    decltype(&::archive_read_support_format_rar5) read_support_format_rar5 = nullptr;
    decltype(&::archive_read_support_format_cpio) read_support_format_cpio = nullptr;
    decltype(&::archive_read_support_format_iso9660) read_support_format_iso9660 = nullptr;
    decltype(&::archive_read_set_format_option) read_set_format_option = nullptr;
    decltype(&::archive_read_set_callback_data) read_set_callback_data = nullptr;
    decltype(&::archive_read_set_read_callback) read_set_read_callback = nullptr;
    decltype(&::archive_read_set_seek_callback) read_set_seek_callback = nullptr;
    decltype(&::archive_read_set_skip_callback) read_set_skip_callback = nullptr;
    decltype(&::archive_read_open1) read_open1 = nullptr;
    decltype(&::archive_read_next_header) read_next_header = nullptr;
    decltype(&::archive_read_data) read_data = nullptr;
    decltype(&::archive_error_string) error_string = nullptr;
    decltype(&::archive_set_error) set_error = nullptr;
    decltype(&::archive_format) format = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
    decltype(&::archive_entry_size) entry_size = nullptr;
    decltype(&::archive_entry_mtime_is_set) entry_mtime_is_set = nullptr;
    decltype(&::archive_entry_mtime) entry_mtime = nullptr;
    decltype(&::archive_entry_mtime_nsec) entry_mtime_nsec = nullptr;
};

// Why the library could not be used: the dynamic loader's words (the file
// that is missing, or the function it lacks).
struct LibraryError {
    std::string reason;
};

// The loaded library, unloaded when the last user lets it go: the walks of
// archives that call through its table must end before it does.
class ArchiveLibrary {
public:
    ~ArchiveLibrary();
    ArchiveLibrary(const ArchiveLibrary&) = delete;
    ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;

    const ArchiveFunctions& functions() const { return functions_; }

    // Loads the library (lazily bound, its names kept to itself) and takes
    // every function of the table from it.
    static fault::Result<std::unique_ptr<ArchiveLibrary>, LibraryError> load();

private:
    explicit ArchiveLibrary(void* handle) : handle_(handle) {}

    void* handle_ = nullptr;
    ArchiveFunctions functions_;
};

}  // namespace kelvo::platform
