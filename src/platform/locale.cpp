#include "platform/locale.h"

namespace kelvo::platform {

Utf8Characters::Utf8Characters() {
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8_);
}

Utf8Characters::~Utf8Characters() {
    if (utf8_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    freelocale(utf8_);
}

}  // namespace kelvo::platform
