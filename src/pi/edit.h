// Applying the edit request to a header in memory.
#pragma once

#include "cli/options.h"
#include "pi/header.h"

namespace kelvo::pi {

// The digital 8-colour palette of "-8": black, blue, red, magenta, green,
// cyan, yellow, white, twice.
extern const std::array<std::uint8_t, 48> DIGITAL8_PALETTE;

// Changes the header as the request asks and works out its new size. The
// request keeps the normalised dot ratio and a deleted start point for the
// files that follow. A MAG palette that does not fit the image, and a bad
// ".RGB" file, end the run.
void apply_edit_request(Header& header, cli::EditRequest& request);

}  // namespace kelvo::pi
