// The three report forms of a Pi header: the brief table row, the comment
// table row and the detailed block. Each returns its exact bytes.
#pragma once

#include <string>

#include "pi/header.h"

namespace kelvo::report {

std::string header_line(const pi::Header& header);
std::string comment_line(const pi::Header& header);
// `label` is "[FILE]" for a listing, or the before/after label of an edit.
std::string header_detail(const pi::Header& header, const char* label);

}  // namespace kelvo::report
