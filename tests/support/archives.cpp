/*
 * Builds LZH archives byte by byte in memory. lzh_archive takes the members in order, has
 * level01_header or level2_header write each header, puts the member's data after it and closes
 * with a zero byte. Both header writers share the little-endian helpers and lzh_crc16. The data
 * goes in as given whatever method the member names, since nothing here compresses.
 */
#include "support/archives.h"

#include <ctime>

namespace kelvo::testing {

namespace {

void le16(Bytes& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void le32(Bytes& out, std::uint32_t v) {
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

// MS-DOS time and date of a time in UTC, time in the low word.
std::uint32_t dos_time(std::uint32_t unix_time) {
    // 1993-10-01 00:00:00 gives the date (13 << 9) | (10 << 5) | 1 = 0x1B41 and the time 0, so
    // 0x1B410000. Years count from 1980, so earlier times do not fit, and an odd second is rounded
    // down.
    const std::time_t t = unix_time;
    std::tm tm{};
    gmtime_r(&t, &tm);
    const auto time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    const auto date =
        static_cast<std::uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return time | (date << 16);
}

std::uint8_t sum_of(const Bytes& bytes) {
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(sum & 0xff);
}

// Levels 0 and 1: a header size byte and a sum byte before the rest.
Bytes level01_header(const LzhMember& m) {
    const std::uint32_t original = m.claimed_size.value_or(static_cast<std::uint32_t>(m.data.size()));
    Bytes rest = m.method;
    le32(rest, static_cast<std::uint32_t>(m.data.size()));
    le32(rest, original);
    le32(rest, dos_time(m.unix_time));
    rest += '\x20';
    rest += static_cast<char>(m.level);
    rest += static_cast<char>(m.name.size());
    rest += m.name;
    le16(rest, lzh_crc16(m.data));
    if (m.level == 1) {
        rest += 'M';
        le16(rest, 0);  // no extended header
    }
    Bytes header;
    // Size and sum cover what follows these two bytes. A 5-byte name at level 0 gives 22 + 5 = 27;
    // one byte holds the size, so such a name can have 233 bytes at most.
    header += static_cast<char>(rest.size());
    header += static_cast<char>(sum_of(rest));
    return header + rest;
}

// Level 2: the whole header's size first, the name and the header's own
// CRC in extended headers.
Bytes level2_header(const LzhMember& m) {
    const std::uint32_t original = m.claimed_size.value_or(static_cast<std::uint32_t>(m.data.size()));
    // 24 bytes up to the 'U', then each extended header as size word, type byte and content, then
    // the closing zero word: a 5-byte name gives 39.
    const std::size_t size = 24 + (3 + 2) + (3 + m.name.size()) + 2;
    Bytes header;
    le16(header, static_cast<std::uint32_t>(size));
    header += m.method;
    le32(header, static_cast<std::uint32_t>(m.data.size()));
    le32(header, original);
    le32(header, m.unix_time);
    header += '\x20';
    header += '\x02';
    le16(header, lzh_crc16(m.data));
    header += 'U';
    le16(header, 5);  // the header CRC's extended header
    header += '\x00';
    const std::size_t crc_at = header.size();
    le16(header, 0);
    le16(header, static_cast<std::uint32_t>(3 + m.name.size()));
    header += '\x01';
    header += m.name;
    le16(header, 0);
    // The CRC is taken while its own field still holds zero, and only then patched in.
    const std::uint16_t crc = lzh_crc16(header);
    header[crc_at] = static_cast<char>(crc & 0xff);
    header[crc_at + 1] = static_cast<char>(crc >> 8);
    return header;
}

}  // namespace

std::uint16_t lzh_crc16(const Bytes& bytes) {
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

Bytes lzh_archive(const std::vector<LzhMember>& members) {
    Bytes out;
    for (const LzhMember& m : members) {
        out += m.level == 2 ? level2_header(m) : level01_header(m);
        out += m.data;
    }
    out += '\0';
    return out;
}

}  // namespace kelvo::testing
