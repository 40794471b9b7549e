#include "platform/new_file.h"

#include <cerrno>  // ENOENT

namespace kelvo::platform {

NewFile::~NewFile() {
    if (!created_ || kept_) return;
    file_.close();
    remove_file(path_);
}

int NewFile::create(mode_t permissions) {
    if (int rc = remove_file(path_); rc != 0 && rc != ENOENT) return rc;
    OpenResult opened = create_new(path_, permissions);
    if (opened.error != 0) return opened.error;
    file_ = std::move(opened.file);
    created_ = true;
    return 0;
}

int NewFile::finish() {
    if (int rc = file_.sync(); rc != 0) return rc;
    return file_.close();
}

}  // namespace kelvo::platform
