// vorpex: an inspector for OpenPGP packet streams (RFC 4880).
//
// What every module shares: the basic types, the run's entry, the
// diagnostics and hints, and what the build holds. The byte source
// (source.h), the output and its printers (output.h, printer.h), the
// registries (registry.h, dispatch.h) and the decoders (decoders.h) have
// headers of their own; the run (run.h) holds the state of them all.
#pragma once

#include <array>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include "diagnostics.h"

using string = const char*;
using byte = unsigned char;

// A body decoder: takes the body length (-1 when the body runs to the end
// of the input) and returns nothing.
struct Run;
using funcptr = void (*)(Run& r, int len);

// A reader of the byte source's chain: stores at most `max` items at `p` and
// returns their number; 0 means that the input has ended.
using reader = int (*)(Run& r, byte* p, unsigned int max);

// ---- vorpex: the run, options, diagnostics, output, body byte printers ----

// One complete run of the program, callable in-process: parses `argv`, lists
// the stream read from `in` (or from the file operand; in the modern listing
// each file operand in turn, "-" being `in`) to `out`, writes diagnostics to
// `err`, and returns the exit status. All module state is reset at the start
// of each run and of each file.
int vorpex_run(int argc, char** argv, FILE* in, FILE* out, FILE* err);

[[gnu::format(printf, 2, 3)]] void warning(Run& r, string fmt, ...);
// A warning of the armor reader: as warning, but JSON gives it in the
// record of its armored block.
[[gnu::format(printf, 2, 3)]] void armor_warning(Run& r, string fmt, ...);

// Hints: when standard error is a terminal, a classic listing that met what
// only the modern listing or another build lists ends with one line on
// standard error that says so and what to use. hints_on is set for such a
// run only (never with --modern or --json), so that the listing's hot paths
// test one flag; hint records what was met.
constexpr unsigned int HINT_MODERN = 1;       // a version, algorithm, tag or type that --modern names
constexpr unsigned int HINT_ARMOR = 2;        // further armored blocks left unread
constexpr unsigned int HINT_COMPRESSION = 4;  // compressed data in a build without compression
void hint(Run& r, unsigned int what);
// `value` looked up in `table` by the classic listing: a hint when the
// modern listing names it and the classic one does not (or otherwise).
struct NameTable;
void hint_name(Run& r, const NameTable& table, unsigned int value);
[[noreturn, gnu::format(printf, 2, 3)]] void warn_exit(Run& r, string fmt, ...);

// Remaining lengths come from wire values and may be far out of range; they
// are formed in 64 bits and clamped to int, so a negative result stays
// negative (and reads nothing) instead of overflowing.
constexpr int clamp_len(long long v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// ---- what the build holds ----

#ifdef VORPEX_COMPRESSION
constexpr bool compression_built = true;
#else
constexpr bool compression_built = false;
#endif

// Fingerprints are computed with Nettle, in a build with VORPEX_DIGESTS; a
// build without it lists no computed fingerprint or key ID.
#ifdef VORPEX_DIGESTS
constexpr bool digests_built = true;
#else
constexpr bool digests_built = false;
#endif
