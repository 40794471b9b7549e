// The character set this thread's text conversions take for the user's:
// libarchive converts member names to it, and Kelvo wants them as UTF-8
// whatever the process's locale is.
#pragma once

#include <locale.h>

namespace kelvo::platform {

// While it lives, the calling thread's character set is UTF-8 (LC_CTYPE of
// "C.UTF-8"); the thread's own locale comes back after. Where the system
// has no such locale, nothing changes.
class Utf8Characters {
public:
    Utf8Characters();
    ~Utf8Characters();
    Utf8Characters(const Utf8Characters&) = delete;
    Utf8Characters& operator=(const Utf8Characters&) = delete;

private:
    locale_t utf8_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace kelvo::platform
