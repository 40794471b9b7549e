// Micro-benchmarks of the two inner loops of a listing: matching a name
// against a pattern, and reading a header from bytes already in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>  // snprintf
#include <string>
#include <vector>

#include "platform/byte_stream.h"
#include "pi/header.h"
#include "pi/reader.h"
#include "search/file_search.h"
#include "search/matcher.h"

namespace {

using kelvo::search::MatchResult;
using kelvo::search::Matcher;

// Folded names as the file search hands them to the matcher.
std::vector<std::string> picture_names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PIC%05zu.PI", i);
        names.emplace_back(name);
    }
    return names;
}

// Runs one prepared pattern over many names; the rate is names per second.
void match_names(benchmark::State& state, const std::string& pattern,
                 const std::vector<std::string>& names) {
    Matcher matcher(pattern);
    std::size_t matched = 0;
    for (auto _ : state) {
        for (const std::string& name : names) matched += matcher.match(name) == MatchResult::MATCH;
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

void BM_MatchStarDotPi(benchmark::State& state) {
    match_names(state, "*.PI", picture_names(1000));
}
BENCHMARK(BM_MatchStarDotPi);

void BM_MatchPrefixStar(benchmark::State& state) {
    match_names(state, "PIC001*.PI", picture_names(1000));
}
BENCHMARK(BM_MatchPrefixStar);

void BM_MatchSetsAndQuestions(benchmark::State& state) {
    match_names(state, "PIC[0-4]?[^13579]??.PI", picture_names(1000));
}
BENCHMARK(BM_MatchSetsAndQuestions);

// Names and pattern with double-byte characters (Shift-JIS for a picture
// word), so that every character costs a lead-byte test.
void BM_MatchShiftJis(benchmark::State& state) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 1000; ++i) {
        names.push_back("\x89\xe6\x91\x9c" + std::to_string(i) + "\x8e\xca\x90\x5e.PI");
    }
    match_names(state, "\x89\xe6*\x90\x5e.PI", names);
}
BENCHMARK(BM_MatchShiftJis);

// A new Matcher for every name, as wild_match makes: the cost of preparing
// a pattern on top of matching it.
void BM_WildMatchFresh(benchmark::State& state) {
    const std::vector<std::string> names = picture_names(1000);
    std::size_t matched = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            matched += kelvo::search::wild_match("PIC0*.PI", name) == MatchResult::MATCH;
        }
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_WildMatchFresh);

// The classic trap for backtracking matchers: many stars, a long name that
// holds the starred letter everywhere, and a last letter it never holds.
// Without remembering what each star found the work grows like name length
// to the power of the star count; here it must grow about linearly with the
// name (Complexity reports the fit).
void BM_MatchManyStarsNoMatch(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const std::string name(length, 'A');
    std::string pattern;
    for (int i = 0; i < 11; ++i) pattern += "*A";
    pattern += "*B";  // 12 stars
    Matcher matcher(pattern);
    MatchResult result = MatchResult::MATCH;
    for (auto _ : state) {
        result = matcher.match(name);
        benchmark::DoNotOptimize(result);
    }
    if (result != MatchResult::NO_MATCH) state.SkipWithError("the name should not match");
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MatchManyStarsNoMatch)->RangeMultiplier(2)->Range(16, 1024)->Complexity();

// Stars separated by sets and question marks, against a 200-byte name.
void BM_MatchStarsAndSetsLongName(benchmark::State& state) {
    const std::string name = std::string(196, 'A') + ".PI";
    Matcher matcher("*[A-C]*?*[^Z]*A*?*A*[AB]*A*?*A*X*.PI");
    MatchResult result = MatchResult::MATCH;
    for (auto _ : state) {
        result = matcher.match(name);
        benchmark::DoNotOptimize(result);
    }
    if (result != MatchResult::NO_MATCH) state.SkipWithError("the name should not match");
}
BENCHMARK(BM_MatchStarsAndSetsLongName);

// The file search's own loop: keys made once per directory entry, then
// matched as codes. The names are those of bench/make_files.cpp with 244
// bytes, the pattern the six-star one of the listing comparison with the
// ".PI" a file name gets; the second pattern ends in what every name ends
// in, so that the segments between the stars must be placed.
void match_keys(benchmark::State& state, const std::string& pattern) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < 5000; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "F%07zu.PI", i);
        keys.push_back(std::string(244 - 11, 'A') + number);
    }
    Matcher matcher(pattern);
    std::size_t matched = 0;
    for (auto _ : state) {
        for (const std::string& key : keys) {
            matched += matcher.match_byte_codes(key) == MatchResult::MATCH;
        }
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}

void BM_MatchKeysSixStarsNoMatch(benchmark::State& state) {
    match_keys(state, "*A*A*A*A*A*A*B.PI");
}
BENCHMARK(BM_MatchKeysSixStarsNoMatch);

void BM_MatchKeysSixStarsPlaced(benchmark::State& state) {
    match_keys(state, "*A*A*A*B*A*A*.PI");
}
BENCHMARK(BM_MatchKeysSixStarsPlaced);

// Making keys: codes read by each name's rule, ASCII letters raised, done
// once per directory entry.
void BM_NameKeyShiftJis(benchmark::State& state) {
    const std::string name = "pic\x89\xe6\x91\x9c_00123.pi";
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::search::name_key(name));
}
BENCHMARK(BM_NameKeyShiftJis);

void BM_NameKeyUtf8(benchmark::State& state) {
    const std::string name = "pic\xe7\x94\xbb\xe5\x83\x8f_00123.pi";  // 画像
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::search::name_key(name));
}
BENCHMARK(BM_NameKeyUtf8);

void BM_NameKeyLongAscii(benchmark::State& state) {
    const std::string name = std::string(233, 'a') + "f0000001.pi";
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::search::name_key(name));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * name.size()));
}
BENCHMARK(BM_NameKeyLongAscii);

void word_be(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Byte by byte: g++ 12 warns falsely about vector::insert of a string here.
void append(std::vector<std::uint8_t>& out, const std::string& bytes) {
    for (char c : bytes) out.push_back(static_cast<std::uint8_t>(c));
}

// A typical header: user line, a one-line comment, a hidden comment, the
// start point, and a 16- or 256-colour palette.
std::vector<std::uint8_t> header_bytes(int planes) {
    std::vector<std::uint8_t> out = {'P', 'i'};
    append(out, "User:TARO\r\nA picture of the harbour at dawn\r\n\x1A");
    append(out, std::string("draft 3\0\0\x01\x01", 11));  // hidden, mode, ratio
    out.push_back(static_cast<std::uint8_t>(planes));
    append(out, "X68K");
    word_be(out, 5);
    append(out, std::string("\x01\x00\x10\x00\x20", 5));
    word_be(out, 640);
    word_be(out, 400);
    const std::size_t palette = planes == 4 ? 48 : 768;
    for (std::size_t i = 0; i < palette; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
    out.resize(out.size() + 64, 0x55);  // the start of the picture data
    return out;
}

void read_header(benchmark::State& state, int planes) {
    const std::vector<std::uint8_t> bytes = header_bytes(planes);
    kelvo::pi::Header header;
    kelvo::pi::ReadEnd result = kelvo::pi::ReadEnd::READ_OK;
    for (auto _ : state) {
        kelvo::platform::ByteStream input(bytes);
        result = kelvo::pi::read_pi_header(header, "BENCH.PI", input).end;
        benchmark::DoNotOptimize(header);
    }
    if (result != kelvo::pi::ReadEnd::READ_OK) state.SkipWithError("the header should read cleanly");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * header.data_offset);
}

void BM_ReadPiHeader16Colours(benchmark::State& state) { read_header(state, 4); }
BENCHMARK(BM_ReadPiHeader16Colours);

void BM_ReadPiHeader256Colours(benchmark::State& state) { read_header(state, 8); }
BENCHMARK(BM_ReadPiHeader256Colours);

}  // namespace

BENCHMARK_MAIN();
