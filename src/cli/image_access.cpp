/*
 * Opens an image for writing through `save::OpenImage::open`, handing it a callback that announces
 * a wait on the console.
 */
#include "cli/image_access.h"

#include "cli/texts.h"

namespace kelvo::cli {

fault::Result<save::OpenImage> open_to_write_beside(
    Console& console, const std::string& name, const save::Access& access,
    const names::Place& place, const std::optional<platform::FileStatus>& checked) {
    const auto notice = [&console](const std::string& image, unsigned seconds) {
        console.show_message({texts::WAITING_FOR_LOCK, {image, std::to_string(seconds)}});
        // Flushed at once, so that the message is seen during the wait and not after it.
        static_cast<void>(console.output.flush());  // a failure shows when the run ends
    };
    return save::OpenImage::open(name, access, notice, place, checked);
}

}  // namespace kelvo::cli
