// Packet framing: header formats, every length form, partial bodies, the
// end of the stream, and the choice between binary and armored input.
#include <gtest/gtest.h>

#include "harness.h"
#include "vorpex.h"

namespace {

const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
const std::string ZIP = "\tComp alg - ZIP <RFC1951>(comp 1)\n";

// After a compressed packet's algorithm line a build without compression
// ends the run; a build with zlib and libbz2 lists the data inside (here an
// empty deflate stream, a last block of fixed codes holding only its end:
// 03 00) and goes on. The header line is the same in both.
const std::string AFTER_COMP_ERR = compression_built ? "" : "vorpex: can't uncompress without zlib/bzip2.\n";
const int AFTER_COMP_STATUS = compression_built ? 0 : 1;

const Case FRAMING_CASES[] = {
    {"empty input", {}, "", "", EOF_MSG, 1},
    {"empty input with -a", {"-a"}, "", "", "vorpex: binary input is not allowed.\n", 1},
    {"binary input with -a", {"-a"}, hex("83"), "", "vorpex: binary input is not allowed.\n", 1},
    {"old format, indeterminate length", {}, hex("83"), "Old: Reserved(tag 0)(until eof)\n", "", 0},
    {"indeterminate length ends the stream", {}, hex("83 01 02 03"), "Old: Reserved(tag 0)(until eof)\n", "", 0},
    {"new format header cut short", {}, hex("c6"), "New: ", EOF_MSG, 1},
    {"old format one-octet length", {}, hex("80 02 aa bb"), "Old: Reserved(tag 0)(2 bytes)\n", "", 0},
    {"old format two-octet length", {}, hex("81 00 01 aa"), "Old: Reserved(tag 0)(1 bytes)\n", "", 0},
    {"old format four-octet length", {}, hex("82 00 00 00 01 aa"), "Old: Reserved(tag 0)(1 bytes)\n", "", 0},
    {"old format four-octet length cut short", {}, hex("82 00 00"), "Old: ", EOF_MSG, 1},
    {"old format 0xFFFFFFFF is until eof", {}, hex("82 ff ff ff ff 00"), "Old: Reserved(tag 0)(until eof)\n", "", 0},
    {"old format 2^31 is negative and reads nothing",
     {},
     hex("82 80 00 00 00  80 00"),
     "Old: Reserved(tag 0)(-2147483648 bytes)\nOld: Reserved(tag 0)(0 bytes)\n",
     "",
     0},
    {"new format two-octet length",
     {},
     hex("c0 c0 00") + std::string(192, 'x'),
     "New: Reserved(tag 0)(192 bytes)\n",
     "",
     0},
    {"new format largest two-octet length",
     {},
     hex("c0 df ff") + std::string(8383, 'x'),
     "New: Reserved(tag 0)(8383 bytes)\n",
     "",
     0},
    {"new format five-octet length", {}, hex("c0 ff 00 00 00 02 aa bb"), "New: Reserved(tag 0)(2 bytes)\n", "", 0},
    {"new format five-octet 0xFFFFFFFF", {}, hex("c0 ff ff ff ff ff c0"), "New: Reserved(tag 0)(until eof)\n", "", 0},
    {"stream ends inside a body", {}, hex("80 05 aa bb"), "Old: Reserved(tag 0)(5 bytes)\n", EOF_MSG, 1},
    {"two packets", {}, hex("80 00 c0 00"), "Old: Reserved(tag 0)(0 bytes)\nNew: Reserved(tag 0)(0 bytes)\n", "", 0},
    {"unassigned tags",
     {},
     hex("bc 01 aa  cf 00  d0 00  d4 01 bb  fb 00"),
     "Old: unknown(tag 15)(1 bytes)\nNew: unknown(tag 15)(0 bytes)\nNew: unknown(tag 16)(0 bytes)\n"
     "New: unknown(tag 20)(1 bytes)\nNew: unknown(tag 59)(0 bytes)\n",
     "",
     0},
    {"header octet without bit 7 after the first",
     {},
     hex("80 00 3c 00"),
     "Old: Reserved(tag 0)(0 bytes)\nOld: unknown(tag 15)(0 bytes)\n",
     "",
     0},
    {"partial chunks of 1 and 2^30 octets declared",
     {},
     hex("c0 e0 aa  e1 bb cc  00"),
     "New: Reserved(tag 0)(1 bytes) partial start\nNew: \t(2 bytes) partial continue\nNew: \t(0 bytes) partial end\n",
     "",
     0},
    {"partial chunk of 2^30 octets runs out",
     {},
     hex("c0 fe aa"),
     "New: Reserved(tag 0)(1073741824 bytes) partial start\n",
     EOF_MSG,
     1},
    {"partial body ending in a five-octet 0xFFFFFFFF",
     {},
     hex("c0 e0 aa  ff ff ff ff ff  01 02"),
     "New: Reserved(tag 0)(1 bytes) partial start\nNew: \t(-1 bytes) partial end\n",
     "",
     0},
    {"partial body cut inside a chunk length",
     {},
     hex("c0 e0 aa"),
     "New: Reserved(tag 0)(1 bytes) partial start\nNew: ",
     EOF_MSG,
     1},
    {"new format five-octet length cut short", {}, hex("c0 ff 00 00"), "New: ", EOF_MSG, 1},
    // Compressed data shows no length unless its body is partial; the
    // further chunks of a partial body print no lines of their own.
    {"compressed data, old format",
     {},
     hex("a0 03 01 03 00"),
     "Old: Compressed Data Packet(tag 8)\n" + ZIP,
     AFTER_COMP_ERR,
     AFTER_COMP_STATUS},
    {"compressed data, old format indeterminate length",
     {},
     hex("a3 01 03 00"),
     "Old: Compressed Data Packet(tag 8)\n" + ZIP,
     AFTER_COMP_ERR,
     AFTER_COMP_STATUS},
    {"compressed data, new format",
     {},
     hex("c8 03 01 03 00"),
     "New: Compressed Data Packet(tag 8)\n" + ZIP,
     AFTER_COMP_ERR,
     AFTER_COMP_STATUS},
    {"compressed data, partial",
     {},
     hex("c8 e1 01 03  01 00"),
     "New: Compressed Data Packet(tag 8)(2 bytes) partial start\n" + ZIP,
     AFTER_COMP_ERR,
     AFTER_COMP_STATUS},
};

class Framing : public CaseTest {};

TEST_P(Framing, ListsExactly) { expect_exact(); }

INSTANTIATE_TEST_SUITE_P(Cases, Framing, testing::ValuesIn(FRAMING_CASES), CaseName());

}  // namespace
