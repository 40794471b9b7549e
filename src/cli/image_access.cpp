#include "cli/image_access.h"

#include <chrono>

#include "cli/texts.h"
#include "formats/rgb.h"
#include "names/open.h"
#include "pi/writer.h"
#include "platform/identity.h"

namespace kelvo::cli {

namespace {

using fault::Fault;

std::optional<Fault> side_file_fault(const std::string& name, const platform::FileId& image,
                                     const WriteAccess& access) {
    if (access.saves) {
        if (std::optional<Fault> fault = pi::check_save_names(name, image)) return fault;
    }
    if (access.exports) return formats::check_rgb_names(name, image);
    return std::nullopt;
}

fault::Result<platform::File> open_checked(const std::string& name, const names::Place& place,
                                           const WriteAccess& access) {
    fault::Result<platform::File> file = names::open_regular(name, place);
    if (!file) return file;
    if (const std::optional<platform::FileStatus> status = file->status()) {
        // The save goes by the name: it must lead to the file the walk opened.
        if (place && !platform::leads_to(name, status->id)) {
            return Fault{fault::Kind::image_changed, {name}};
        }
        if (std::optional<Fault> fault = side_file_fault(name, status->id, access)) return *fault;
    }
    return file;
}

std::optional<Fault> take_turn(Console& console, const std::string& name,
                               const WriteAccess& access, std::optional<platform::NewFile>& turn) {
    turn.emplace(pi::save_names(name).temporary);
    platform::CreateResult taken = turn->create();
    if (taken.in_use && access.wait_seconds > 0) {
        const std::string seconds = std::to_string(access.wait_seconds);
        console.show_message({texts::WAITING_FOR_LOCK, {name, seconds}});
        console.output.flush();
        taken = turn->create(std::chrono::steady_clock::now() +
                             std::chrono::seconds(access.wait_seconds));
    }
    if (taken.in_use) {
        turn.reset();
        return Fault{fault::Kind::wait_ran_out, {name}};
    }
    if (!taken.created()) turn.reset();
    return std::nullopt;
}

}  // namespace

fault::Result<platform::File> open_to_write_beside(Console& console, const std::string& name,
                                                   const WriteAccess& access,
                                                   std::optional<platform::NewFile>& turn,
                                                   const names::Place& place) {
    // Checked before the turn is taken, since taking it clears a leftover
    // temporary file away.
    {
        fault::Result<platform::File> before = open_checked(name, place, access);
        if (!before) return before;
    }
    if (std::optional<Fault> fault = take_turn(console, name, access, turn)) return *fault;
    // Another Kelvo may have saved a new file under the name meanwhile.
    return open_checked(name, place, access);
}

}  // namespace kelvo::cli
