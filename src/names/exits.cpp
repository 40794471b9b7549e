/*
 * Turns failures into a thrown ExitRequest that carries a message and an exit status, so that a
 * caller of the opening and renaming helpers goes on only after success. The throws all pass
 * through fatal(), and unwinding runs the destructors on the way out.
 */
#include "names/exits.h"

#include <cerrno>   // ENOENT
#include <utility>  // move

#include "names/names.h"
#include "names/texts.h"

namespace kelvo::names {

void fatal(Message message, int status) { throw ExitRequest{status, std::move(message)}; }

void exit_cannot_open(const std::string& name, int error) {
    // The errno becomes the exit status here, where the other exits give 1.
    fatal({texts::CANNOT_OPEN, {name}}, error);
}

void exit_cannot_write(const std::string& name) { fatal({texts::CANNOT_WRITE, {name}}, 1); }

void exit_in_use(const std::string& name) { fatal({texts::IN_USE, {name}}, 1); }

void exit_early_end() { fatal({texts::UNEXPECTED_EOF, {}}, 1); }

platform::File open_or_exit(const std::string& name) {
    platform::OpenResult opened = platform::open_for_reading(name);
    if (opened.error != 0) exit_cannot_open(name, opened.error);
    return std::move(opened.file);
}

platform::File open_regular_or_exit(const std::string& name) {
    platform::File file = open_or_exit(name);
    const std::optional<platform::FileStatus> status = file.status();
    // A file whose status cannot be had is let through; one known to be not regular is reported as
    // if it were missing.
    if (status && !status->regular) exit_cannot_open(name, ENOENT);
    return file;
}

platform::File open_existing_or_exit(const std::string& name, std::string* opened) {
    const std::string actual = existing_case_variant(name);
    platform::OpenResult result = platform::open_for_reading(actual);
    // The message gives the name as asked for, not the variant tried.
    if (result.error != 0) exit_cannot_open(name, result.error);
    if (opened != nullptr) *opened = actual;
    return std::move(result.file);
}

void rename_or_exit(const std::string& from, const std::string& to) {
    if (platform::rename_file(from, to) != 0) fatal({texts::CANNOT_RENAME, {from, to}}, 1);
}

}  // namespace kelvo::names
