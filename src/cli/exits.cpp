/*
 * Chooses the fixed text and the exit status for a fault, and prints nothing itself. A fault
 * enters through stop_for or file_message and is unwrapped by up to two visits, first of RunFault
 * and then of the core Fault inside it, until the overload for its exact kind builds the Message.
 * That overload copies the names out of the fault in the order in which the text's conversions
 * take them. message_bytes in the console fills them in later, so the names here and the text in
 * cli/texts.h must change together.
 */
#include "cli/exits.h"

#include <cstring>  // strerror

#include "cli/texts.h"

namespace kelvo::cli {

namespace {

// The message that stops a run, one for each kind of fault. Where a header
// ends early the message names no file; the faults of the options begin
// with the program's name.
Message message_of(const fault::CannotOpen& f) { return {texts::CANNOT_OPEN, {f.name}}; }
Message message_of(const fault::CannotWrite& f) { return {texts::CANNOT_WRITE, {f.name}}; }
Message message_of(const fault::CannotRename& f) {
    return {texts::CANNOT_RENAME, {f.from, f.to}};
}
Message message_of(const fault::InUse& f) { return {texts::IN_USE, {f.name}}; }
Message message_of(const fault::WaitRanOut& f) { return {texts::WAIT_RAN_OUT, {f.image}}; }
// The fault does carry a name, but this text has no place for it; file_message uses the name
// instead.
Message message_of(const fault::EarlyEnd&) { return {texts::UNEXPECTED_EOF, {}}; }
Message message_of(const fault::NotAFile& f) { return {texts::NOT_A_FILE, {f.name, f.kind}}; }
Message message_of(const fault::NotMag& f) { return {texts::NOT_MAG, {f.name}}; }
Message message_of(const fault::RgbTooShort& f) { return {texts::RGB_TOO_SHORT, {f.name}}; }
Message message_of(const fault::PaletteMismatch&) { return {texts::PALETTE_MISMATCH, {}}; }
Message message_of(const fault::ImageChanged& f) { return {texts::IMAGE_CHANGED, {f.image}}; }
Message message_of(const fault::SideIsImage& f) {
    return {texts::SIDE_IS_IMAGE, {f.image, f.side}};
}
Message message_of(const fault::Exists& f) { return {texts::PNG_EXISTS, {f.name}}; }
Message message_of(const fault::PngTooLarge& f) { return {texts::PNG_TOO_LARGE, {f.name, f.size}}; }

// The `true` puts the program's name in the first conversion, so any names listed here start at
// the second.
Message message_of(const BadOption&) { return {texts::OPTION_ERROR, {}, true}; }
Message message_of(const UnknownLongOption& f) {
    // With a near match the text takes three names: program, option, nearest. Without one it takes
    // two, hence the separate text.
    if (f.nearest) return {texts::UNKNOWN_LONG_OPTION_NEAR, {f.option, *f.nearest}, true};
    return {texts::UNKNOWN_LONG_OPTION, {f.option}, true};
}
Message message_of(const LongOptionWithoutValue& f) {
    return {texts::LONG_OPTION_WITHOUT_VALUE, {f.option, f.value_word}, true};
}
Message message_of(const LongOptionWithValue& f) {
    return {texts::LONG_OPTION_WITH_VALUE, {f.option, f.given}, true};
}
Message message_of(const LongOptionBadValue& f) {
    // `wanted` goes in as own_text, which is filled last: program, option, value, wanted. Only the
    // pointer is kept, so it has to point at a text that outlives the message.
    return {texts::LONG_OPTION_BAD_VALUE, {f.option, f.value}, true, f.wanted};
}
Message message_of(const Unrepresentable& f) {
    return {texts::UNREPRESENTABLE, {f.option, f.character, f.code_point}, true};
}
Message message_of(const NoFileName&) { return {texts::NO_FILE_NAME, {}, true}; }
Message message_of(const NotFound& f) { return {texts::FILE_NOT_FOUND, {f.pattern}}; }
Message message_of(const OutOfMemory&) { return {texts::OUT_OF_MEMORY, {}}; }
// In the words of a catalogue that cannot be read.
Message message_of(const ListUnreadable& f) { return {texts::CANNOT_OPEN, {f.name}}; }
Message message_of(const NameClash& f) {
    return {texts::NAME_CLASH, {f.image, f.other, f.written}};
}
Message message_of(const WrittenTwice& f) {
    return {texts::PNG_WRITTEN_TWICE, {f.earlier, f.image, f.path}};
}
Message message_of(const PngOutside& f) { return {texts::PNG_OUTSIDE, {f.image, f.folder}}; }
Message message_of(const FolderUnwritable& f) {
    // The reason is copied into a std::string at once, so a later strerror call cannot change it.
    return {texts::FOLDER_UNWRITABLE, {f.folder, std::strerror(f.error)}};
}
Message message_of(const OutputFailed& f) {
    return {texts::CANNOT_WRITE_OUTPUT, {std::strerror(f.error)}, true};
}
Message message_of(const JsonWithEdit&) { return {texts::JSON_WITH_EDIT, {}, true}; }
Message message_of(const PictureWithEdit&) { return {texts::PICTURE_WITH_EDIT, {}, true}; }
Message message_of(const NamesOnStandardInput&) {
    return {texts::NAMES_ON_STANDARD_INPUT, {}, true};
}
Message message_of(const ApplyWithOther&) { return {texts::APPLY_WITH_OTHER, {}, true}; }
Message message_of(const DryRunAlone&) { return {texts::DRY_RUN_ALONE, {}, true}; }
Message message_of(const ArchiveDamaged& f) { return {texts::ARCHIVE_DAMAGED, {f.name, f.reason}}; }
Message message_of(const ArchiveBadName& f) { return {texts::ARCHIVE_BAD_NAME, {f.name}}; }
Message message_of(const ArchiveTooDeep& f) { return {texts::ARCHIVE_TOO_DEEP, {f.name}}; }
Message message_of(const ArchiveTooMany& f) { return {texts::ARCHIVE_TOO_MANY, {f.name}}; }
Message message_of(const MemberTooLarge& f) { return {texts::MEMBER_TOO_LARGE, {f.name}}; }
Message message_of(const ArchiveReadOnly& f) { return {texts::ARCHIVE_READ_ONLY, {f.name}}; }

Message message_of(const fault::Fault& core) {
    return std::visit([](const auto& what) { return message_of(what); }, core.what());
}

// A kind added to RunFault::What needs its own overload above this function. Without one the
// record would convert back to a RunFault and the call would land here again, without end.
Message message_of(const RunFault& fault) {
    return std::visit([](const auto& what) { return message_of(what); }, fault.what());
}

}  // namespace

Stop stop_for(const RunFault& fault) {
    const fault::Fault* core = fault.core();
    const fault::CannotOpen* open = core != nullptr ? core->as<fault::CannotOpen>() : nullptr;
    // An open that failed with errno 2 gives status 2; a fault of the command line has no core, so
    // `open` stays null and the status is 1.
    const int status = open != nullptr ? open->error : 1;
    return Stop{status, {message_of(fault)}};
}

Message file_message(const RunFault& fault) {
    // Only core faults have a wording of their own here; the command line's go straight to
    // message_of.
    if (const fault::Fault* core = fault.core()) {
        if (const fault::EarlyEnd* end = core->as<fault::EarlyEnd>()) {
            return Message{texts::UNEXPECTED_EOF_IN, {end->name}, false};
        }
        if (const fault::CannotOpen* open = core->as<fault::CannotOpen>()) {
            return Message{texts::CANNOT_OPEN_BECAUSE, {open->name, std::strerror(open->error)},
                           false};
        }
    }
    return message_of(fault);
}

Stop usage_stop() {
    Stop stop;
    // Each line is a message of its own with no names to fill in, so a usage line can hold no
    // conversion. The status stays at its default 0, which lets Console::show treat the text as a
    // report.
    for (const char* line : texts::USAGE_LINES) stop.messages.push_back(Message{line, {}, false});
    return stop;
}

Stop version_stop() { return Stop{0, {Message{texts::VERSION, {}, false}}}; }

}  // namespace kelvo::cli
