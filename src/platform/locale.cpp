/*
 * Loads the UTF-8 locale and lends it to one thread at a time of need, restoring the previous one
 * after; the Utf8Locale must outlive every Utf8Characters using it.
 */
#include "platform/locale.h"

namespace kelvo::platform {

Utf8Locale::Utf8Locale()
    : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}

Utf8Locale::~Utf8Locale() {
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

Utf8Characters::Utf8Characters(const Utf8Locale& utf8) {
    if (utf8.get() == static_cast<locale_t>(nullptr)) return;
    previous_ = uselocale(utf8.get());
    switched_ = true;
}

Utf8Characters::~Utf8Characters() {
    if (switched_) uselocale(previous_);
}

}  // namespace kelvo::platform
