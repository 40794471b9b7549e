// Archives built from bytes for the tests: LZH files with stored (-lh0-)
// members in header levels 0, 1 and 2, as the tools of the time wrote them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kelvo::testing {

struct LzhMember {
    Bytes name;  // as stored: Shift-JIS or any other bytes
    Bytes data;
    int level = 0;
    std::string method = "-lh0-";
    // A size the header claims in place of the data's own.
    std::optional<std::uint32_t> claimed_size;
    std::uint32_t unix_time = 749433600;  // 1993-10-01 00:00:00 UTC (levels 0/1: local DOS time)
};

// The members, each header and data in turn, and the end mark.
Bytes lzh_archive(const std::vector<LzhMember>& members);

// CRC-16 (polynomial 0xA001, reflected), as LZH headers and data carry it.
std::uint16_t lzh_crc16(const Bytes& bytes);

}  // namespace kelvo::testing
