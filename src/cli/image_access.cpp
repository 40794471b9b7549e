#include "cli/image_access.h"

#include <chrono>

#include "cli/texts.h"
#include "formats/rgb.h"
#include "names/open.h"
#include "pi/writer.h"
#include "platform/identity.h"

namespace kelvo::cli {

namespace {

fault::Result<> check_side_files(const std::string& name, const platform::FileId& image,
                                 const WriteAccess& access) {
    if (access.saves) {
        if (fault::Result<> checked = pi::check_save_names(name, image); !checked) return checked;
    }
    if (access.exports) return formats::check_rgb_names(name, image);
    return {};
}

fault::Result<platform::File> open_checked(const std::string& name, const names::Place& place,
                                           const WriteAccess& access) {
    fault::Result<platform::File> file = names::open_regular(name, place);
    if (!file) return file;
    if (const std::optional<platform::FileStatus> status = file->status()) {
        // The save goes by the name: it must lead to the file the walk opened.
        if (place && !platform::leads_to(name, status->id)) return fault::image_changed(name);
        if (fault::Result<> checked = check_side_files(name, status->id, access); !checked) {
            return checked.fault();
        }
    }
    return file;
}

fault::Result<> take_turn(Console& console, const std::string& name, const WriteAccess& access,
                          std::optional<platform::NewFile>& turn) {
    turn.emplace(pi::save_names(name).temporary);
    fault::Result<> taken = turn->create();
    const auto in_use = [&taken] { return !taken && taken.fault().is<fault::InUse>(); };
    if (in_use() && access.wait_seconds > 0) {
        const std::string seconds = std::to_string(access.wait_seconds);
        console.show_message({texts::WAITING_FOR_LOCK, {name, seconds}});
        static_cast<void>(console.output.flush());  // a failure shows when the run ends
        taken = turn->create(std::chrono::steady_clock::now() +
                             std::chrono::seconds(access.wait_seconds));
    }
    if (in_use()) {
        turn.reset();
        return fault::wait_ran_out(name);
    }
    if (!taken) turn.reset();
    return {};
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
    if (fault::Result<> taken = take_turn(console, name, access, turn); !taken) {
        return taken.fault();
    }
    // Another Kelvo may have saved a new file under the name meanwhile.
    return open_checked(name, place, access);
}

}  // namespace kelvo::cli
