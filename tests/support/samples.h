// The sample images shipped in samples/, built from their fields.
#pragma once

#include <map>
#include <string>

#include "support/fixtures.h"

namespace kelvo::testing {

// File name -> bytes.
std::map<std::string, Bytes> sample_files();

}  // namespace kelvo::testing
