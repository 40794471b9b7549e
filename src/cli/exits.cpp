#include "cli/exits.h"

#include <cstring>  // strerror

#include "cli/texts.h"

namespace kelvo::cli {

namespace {

using fault::Kind;

const char* text_of(Kind kind) {
    switch (kind) {
        case Kind::cannot_open:
            return texts::CANNOT_OPEN;
        case Kind::cannot_write:
            return texts::CANNOT_WRITE;
        case Kind::cannot_rename:
            return texts::CANNOT_RENAME;
        case Kind::in_use:
            return texts::IN_USE;
        case Kind::early_end:
            return texts::UNEXPECTED_EOF;
        case Kind::not_mag:
            return texts::NOT_MAG;
        case Kind::rgb_too_short:
            return texts::RGB_TOO_SHORT;
        case Kind::palette_mismatch:
            return texts::PALETTE_MISMATCH;
        case Kind::image_changed:
            return texts::IMAGE_CHANGED;
        case Kind::side_is_image:
            return texts::SIDE_IS_IMAGE;
        case Kind::wait_ran_out:
            return texts::WAIT_RAN_OUT;
        case Kind::bad_option:
            return texts::OPTION_ERROR;
        case Kind::unrepresentable:
            return texts::UNREPRESENTABLE;
        case Kind::no_file_name:
            return texts::NO_FILE_NAME;
        case Kind::not_found:
            return texts::FILE_NOT_FOUND;
        case Kind::out_of_memory:
            return texts::OUT_OF_MEMORY;
        case Kind::json_with_edit:
            return texts::JSON_WITH_EDIT;
        case Kind::name_clash:
            return texts::NAME_CLASH;
        case Kind::output_failed:
            return texts::CANNOT_WRITE_OUTPUT;
        case Kind::names_on_standard_input:
            return texts::NAMES_ON_STANDARD_INPUT;
        case Kind::picture_with_edit:
            return texts::PICTURE_WITH_EDIT;
        case Kind::exists:
            return texts::PNG_EXISTS;
        case Kind::written_twice:
            return texts::PNG_WRITTEN_TWICE;
        case Kind::apply_with_other:
            return texts::APPLY_WITH_OTHER;
        case Kind::dry_run_alone:
            return texts::DRY_RUN_ALONE;
        case Kind::archive_damaged:
            return texts::ARCHIVE_DAMAGED;
        case Kind::archive_bad_name:
            return texts::ARCHIVE_BAD_NAME;
        case Kind::archive_too_deep:
            return texts::ARCHIVE_TOO_DEEP;
        case Kind::archive_too_many:
            return texts::ARCHIVE_TOO_MANY;
        case Kind::member_too_large:
            return texts::MEMBER_TOO_LARGE;
        case Kind::archive_read_only:
            return texts::ARCHIVE_READ_ONLY;
    }
    return "";
}

// The messages that begin with the program's name.
bool names_program(Kind kind) {
    switch (kind) {
        case Kind::bad_option:
        case Kind::unrepresentable:
        case Kind::no_file_name:
        case Kind::json_with_edit:
        case Kind::output_failed:
        case Kind::names_on_standard_input:
        case Kind::picture_with_edit:
        case Kind::apply_with_other:
        case Kind::dry_run_alone:
            return true;
        default:
            return false;
    }
}

// The names the message shows. Where a header ends early the message names
// no file.
std::vector<std::string> names_shown(const fault::Fault& fault) {
    if (fault.kind == Kind::early_end) return {};
    if (fault.kind == Kind::output_failed) return {std::strerror(fault.error)};
    return fault.names;
}

}  // namespace

Stop stop_for(const fault::Fault& fault) {
    const int status = fault.kind == Kind::cannot_open ? fault.error : 1;
    return Stop{status, {Message{text_of(fault.kind), names_shown(fault), names_program(fault.kind)}}};
}

Message file_message(const fault::Fault& fault) {
    switch (fault.kind) {
        case Kind::early_end:
            return Message{texts::UNEXPECTED_EOF_IN, fault.names, false};
        case Kind::cannot_open:
            return Message{texts::CANNOT_OPEN_BECAUSE,
                           {fault.names.empty() ? std::string() : fault.names.front(),
                            std::strerror(fault.error)},
                           false};
        default:
            return stop_for(fault).messages.front();
    }
}

Stop usage_stop() {
    Stop stop;
    for (const char* line : texts::USAGE_LINES) stop.messages.push_back(Message{line, {}, false});
    return stop;
}

Stop version_stop() { return Stop{0, {Message{texts::VERSION, {}, false}}}; }

}  // namespace kelvo::cli
