// The character set this thread's text conversions take for the user's:
// libarchive converts member names to it, and Kelvo wants them as UTF-8
// whatever the process's locale is.
#pragma once

#include <locale.h>

namespace kelvo::platform {

// The "C.UTF-8" locale, loaded once for as long as it is used (loading it
// reads the system's locale files).
class Utf8Locale {
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

    locale_t get() const { return locale_; }

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
};

// While it lives, the calling thread's character set is UTF-8; the thread's
// own locale comes back after. Where the system has no such locale, nothing
// changes.
class Utf8Characters {
public:
    explicit Utf8Characters(const Utf8Locale& utf8);
    ~Utf8Characters();
    Utf8Characters(const Utf8Characters&) = delete;
    Utf8Characters& operator=(const Utf8Characters&) = delete;

private:
    bool switched_ = false;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace kelvo::platform
