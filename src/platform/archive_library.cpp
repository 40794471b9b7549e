/*
 * Opens the archive library at run time and fills a table of function pointers by symbol name, or
 * fails with the loader's message. load() picks the file, opens it, gives the handle to an
 * ArchiveLibrary and then has take_all() resolve the names through take(), so a caller receives
 * either a full table or an error. Both failures are worded by loader_reason(), which must run
 * before another loader call replaces the message.
 */
#include "platform/archive_library.h"

#include <dlfcn.h>
#include <stdlib.h>  // secure_getenv

namespace kelvo::platform {

namespace {

// dlerror() clears the message it returns, so a second call in a row would get null and the fixed
// text.
std::string loader_reason() {
    const char* text = dlerror();
    return text ? text : "the library cannot be loaded";
}

// One function of the table, by its name in the library.
template <typename F>
bool take(void* handle, const char* name, F*& slot) {
    // Drops a message left by an earlier call, so that one read after a failed dlsym is about this
    // name.
    dlerror();
    void* found = dlsym(handle, name);
    if (!found) return false;
    // POSIX has dlsym's result converted to the function's own type.
    slot = reinterpret_cast<F*>(found);
    return true;
}

// The chain stops at the first missing name, so that name's message is still the pending one when
// load() reads it.
bool take_all(void* h, ArchiveFunctions& f) {
    return take(h, "archive_read_new", f.read_new) && take(h, "archive_read_free", f.read_free) &&
           take(h, "archive_read_support_filter_all", f.read_support_filter_all) &&
           take(h, "archive_read_support_format_lha", f.read_support_format_lha) &&
           take(h, "archive_read_support_format_zip", f.read_support_format_zip) &&
           take(h, "archive_read_support_format_tar", f.read_support_format_tar) &&
           take(h, "archive_read_support_format_7zip", f.read_support_format_7zip) &&
           take(h, "archive_read_support_format_cab", f.read_support_format_cab) &&
           take(h, "archive_read_support_format_rar", f.read_support_format_rar) &&
           take(h, "archive_read_support_format_rar5", f.read_support_format_rar5) &&
           take(h, "archive_read_support_format_cpio", f.read_support_format_cpio) &&
           take(h, "archive_read_support_format_iso9660", f.read_support_format_iso9660) &&
           take(h, "archive_read_set_format_option", f.read_set_format_option) &&
           take(h, "archive_read_set_callback_data", f.read_set_callback_data) &&
           take(h, "archive_read_set_read_callback", f.read_set_read_callback) &&
           take(h, "archive_read_set_seek_callback", f.read_set_seek_callback) &&
           take(h, "archive_read_set_skip_callback", f.read_set_skip_callback) &&
           take(h, "archive_read_open1", f.read_open1) &&
           take(h, "archive_read_next_header", f.read_next_header) &&
           take(h, "archive_read_data", f.read_data) &&
           take(h, "archive_error_string", f.error_string) &&
           take(h, "archive_set_error", f.set_error) && take(h, "archive_format", f.format) &&
           take(h, "archive_entry_pathname", f.entry_pathname) &&
           take(h, "archive_entry_filetype", f.entry_filetype) &&
           take(h, "archive_entry_size_is_set", f.entry_size_is_set) &&
           take(h, "archive_entry_size", f.entry_size) &&
           take(h, "archive_entry_mtime_is_set", f.entry_mtime_is_set) &&
           take(h, "archive_entry_mtime", f.entry_mtime) &&
           take(h, "archive_entry_mtime_nsec", f.entry_mtime_nsec);
}

}  // namespace

ArchiveLibrary::~ArchiveLibrary() {
    if (handle_) dlclose(handle_);
}

fault::Result<std::unique_ptr<ArchiveLibrary>, LibraryError> ArchiveLibrary::load() {
    // Not taken from the environment of a program run with more rights than
    // its user's.
    const char* chosen = secure_getenv(ARCHIVE_LIBRARY_VARIABLE);
    const char* file = chosen && *chosen ? chosen : ARCHIVE_LIBRARY;
    void* handle = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return LibraryError{loader_reason()};
    // The handle has its owner before the table is filled, so a return on a missing function
    // closes the library.
    std::unique_ptr<ArchiveLibrary> library(new ArchiveLibrary(handle));
    // The message is copied into the result before `library` is destroyed, since its dlclose could
    // replace it.
    if (!take_all(handle, library->functions_)) return LibraryError{loader_reason()};
    return library;
}

}  // namespace kelvo::platform
