// The byte source on binary input: octet values, the block boundaries, the
// consumed-octet counter across a refill, and read errors, which end the run
// instead of passing for the end of the input. Binary input is read in blocks
// of 64 KiB, from a file and from a pipe alike; the first table was written
// for blocks of 512 octets and still checks what it delivers around that
// place, the second puts the same cases at the 64 KiB boundaries.
#include <gtest/gtest.h>

#include "harness.h"
#include "packets.h"
#include "streams.h"

namespace {

// Goes with status 1 in the tables below: the input stopped inside a packet. Input that stops
// between packets, or in a body of indeterminate length, ends with no error text and status 0.
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
// The text after the second colon is the system's wording for EIO, so it changes with the errno
// that failing_input() is given.
const std::string READ_ERROR = "vorpex: read error: Input/output error.\n";

// A symmetric-key session key with an iterated and salted specifier and 5
// octets of encrypted key; the remaining length comes from the counter.
const std::string SKESK = hex(R"(
  8c 12                     # old format, tag 3, 18 octets
  04 09                     # version 4, AES256
  03 02 01 02 03 04 05 06 07 08 60  # iterated and salted, SHA1, salt, count
  aa bb cc dd ee            # encrypted session key
  80 00                     # the next packet
)");
// The 18 octets are version, algorithm, 11 of specifier and 5 of key. No field states the key's
// length, so it has to come from 18 - 13 consumed. A counter that went wrong at a refill would
// move the end of the packet and spoil the last line here, which belongs to the 80 00 after it.
// The count is (16 + (0x60 & 15)) << ((0x60 >> 4) + 6) = 16 << 12 = 65536.
const std::string SKESK_OUT =
    "Old: Symmetric-Key Encrypted Session Key Packet(tag 3)(18 bytes)\n"
    "\tNew version(4)\n"
    "\tSym alg - AES with 256-bit key(sym 9)\n"
    "\tIterated and salted string-to-key(s2k 3):\n"
    "\t\tHash alg - SHA1(hash 2)\n"
    "\t\tSalt - 01 02 03 04 05 06 07 08 \n"
    "\t\tCount - 65536(coded count 96)\n"
    "\tEncrypted session key\n"
    "\t\t-> sym alg(1 bytes) + session key\n"
    "Old: Reserved(tag 0)(0 bytes)\n";

// Listing of b0 01 ff. An octet 0xFF that passes through a signed char becomes -1, the usual EOF
// value, so it has to be shown to arrive as data.
const std::string TRUST_FF = "Old: Trust Packet(tag 12)(1 bytes)\n\tTrust - ff \n";

// A filler(n) takes n octets, so what follows it starts at offset n. The SKESK cases count back
// from 512: after filler(503) the octet at 512 is in the salt, after 507 it is the hash algorithm,
// after 508 the specifier type and after 498 the coded count. 83 opens a packet of indeterminate
// length, so a lone header octet may end the input, while b0 still needs a length octet and fails.
const Case SOURCE_CASES[] = {
    {"exactly 512 octets", {}, filler(512), filler_out(512), "", 0},
    {"512 octets ending in a header octet",
     {},
     filler(511) + hex("83"),
     filler_out(511) + "Old: Reserved(tag 0)(until eof)\n",
     "",
     0},
    {"513 octets, the last a header octet",
     {},
     filler(512) + hex("83"),
     filler_out(512) + "Old: Reserved(tag 0)(until eof)\n",
     "",
     0},
    {"513 octets, the last a body octet",
     {},
     filler(508) + hex("b0 03 aa bb cc"),
     filler_out(508) + "Old: Trust Packet(tag 12)(3 bytes)\n\tTrust - aa bb cc \n",
     "",
     0},
    {"513 octets, the last a header cut short", {}, filler(512) + hex("b0"), filler_out(512) + "Old: ", EOF_MSG, 1},
    {"0xFF as a header octet",
     {},
     hex("ff 01 ab  80 00"),
     "New: Private(tag 63)(1 bytes)\n\tPrivate - ...\nOld: Reserved(tag 0)(0 bytes)\n",
     "",
     0},
    {"0xFF as the last octet of a block", {}, filler(510) + hex("b0 01 ff"), filler_out(510) + TRUST_FF, "", 0},
    {"0xFF as the first octet of a block",
     {},
     filler(510) + hex("b0 01 ff  ff ff 00 00 00 00"),
     filler_out(510) + "Old: Trust Packet(tag 12)(1 bytes)\n\tTrust - ff \nNew: Private(tag 63)(0 bytes)\n"
                       "\tPrivate - ...\n",
     "",
     0},
    {"0xFF octets in a body",
     {},
     hex("b0 03 ff 00 ff"),
     "Old: Trust Packet(tag 12)(3 bytes)\n\tTrust - ff 00 ff \n",
     "",
     0},
    {"counter within one block", {}, SKESK, SKESK_OUT, "", 0},
    {"counter with a refill inside the salt", {}, filler(503) + SKESK, filler_out(503) + SKESK_OUT, "", 0},
    {"counter with a refill after the specifier type", {}, filler(507) + SKESK, filler_out(507) + SKESK_OUT, "", 0},
    {"counter with a refill before the specifier", {}, filler(508) + SKESK, filler_out(508) + SKESK_OUT, "", 0},
    {"counter with a refill before the coded count", {}, filler(498) + SKESK, filler_out(498) + SKESK_OUT, "", 0},
    {"counter with the specifier in a later block", {}, filler(1200) + SKESK, filler_out(1200) + SKESK_OUT, "", 0},
};

// A TEST_P runs for every table instantiated on its fixture, so each of the two tables has a
// fixture of its own; only BinaryBlocks repeats its cases through a pipe.
class ByteSource : public CaseTest {};

TEST_P(ByteSource, DeliversExactly) { expect_exact(); }

INSTANTIATE_TEST_SUITE_P(Cases, ByteSource, testing::ValuesIn(SOURCE_CASES), CaseName());

// The block in which binary input is read.
constexpr int BLOCK = 1 << 16;

// Reserved packets that fill octets 0 to `total` - 1, each at most a block
// long (a filler's length has two octets).
std::string fillers(int total) {
  // The strict comparison leaves 1 to BLOCK octets for the last filler, never 0: fillers(2 *
  // BLOCK) is one filler from the loop and one from the return. A new case must leave that last
  // one room for its header octet and two length octets; BLOCK + 700 leaves it 700.
  std::string s;
  for (; total > BLOCK; total -= BLOCK) s += filler(BLOCK);
  return s + filler(total);
}

// Has to split `total` exactly as fillers() does, because each filler is a packet with a listing
// of its own.
std::string fillers_out(int total) {
  std::string s;
  for (; total > BLOCK; total -= BLOCK) s += filler_out(BLOCK);
  return s + filler_out(total);
}

// The offsets before BLOCK repeat those before 512 above, such as BLOCK - 9 for 503. The cases at
// 2 * BLOCK need a second refill, so a counter that is right after one refill but not after two
// shows here.
const Case BLOCK_CASES[] = {
    {"exactly one block", {}, fillers(BLOCK), fillers_out(BLOCK), "", 0},
    {"exactly two blocks", {}, fillers(2 * BLOCK), fillers_out(2 * BLOCK), "", 0},
    {"a block ending in a header octet",
     {},
     fillers(BLOCK - 1) + hex("83"),
     fillers_out(BLOCK - 1) + "Old: Reserved(tag 0)(until eof)\n",
     "",
     0},
    {"a header octet first in the second block",
     {},
     fillers(BLOCK) + hex("83"),
     fillers_out(BLOCK) + "Old: Reserved(tag 0)(until eof)\n",
     "",
     0},
    {"a body octet first in the second block",
     {},
     fillers(BLOCK - 4) + hex("b0 03 aa bb cc"),
     fillers_out(BLOCK - 4) + "Old: Trust Packet(tag 12)(3 bytes)\n\tTrust - aa bb cc \n",
     "",
     0},
    {"a body across the second and third blocks",
     {},
     fillers(2 * BLOCK - 2) + hex("b0 03 aa bb cc  b0 01 dd"),
     fillers_out(2 * BLOCK - 2) + "Old: Trust Packet(tag 12)(3 bytes)\n\tTrust - aa bb cc \n" +
         "Old: Trust Packet(tag 12)(1 bytes)\n\tTrust - dd \n",
     "",
     0},
    {"a header cut short first in the second block",
     {},
     fillers(BLOCK) + hex("b0"),
     fillers_out(BLOCK) + "Old: ",
     EOF_MSG,
     1},
    {"0xFF last in a block", {}, fillers(BLOCK - 2) + hex("b0 01 ff"), fillers_out(BLOCK - 2) + TRUST_FF, "", 0},
    {"0xFF first in a block",
     {},
     fillers(BLOCK - 2) + hex("b0 01 ff  ff ff 00 00 00 00"),
     fillers_out(BLOCK - 2) + TRUST_FF + "New: Private(tag 63)(0 bytes)\n\tPrivate - ...\n",
     "",
     0},
    {"counter with a refill inside the salt",
     {},
     fillers(BLOCK - 9) + SKESK,
     fillers_out(BLOCK - 9) + SKESK_OUT,
     "",
     0},
    {"counter with a refill after the specifier type",
     {},
     fillers(BLOCK - 5) + SKESK,
     fillers_out(BLOCK - 5) + SKESK_OUT,
     "",
     0},
    {"counter with a refill before the specifier",
     {},
     fillers(BLOCK - 4) + SKESK,
     fillers_out(BLOCK - 4) + SKESK_OUT,
     "",
     0},
    {"counter with a refill before the coded count",
     {},
     fillers(BLOCK - 14) + SKESK,
     fillers_out(BLOCK - 14) + SKESK_OUT,
     "",
     0},
    {"counter with a refill inside the salt of the third block",
     {},
     fillers(2 * BLOCK - 9) + SKESK,
     fillers_out(2 * BLOCK - 9) + SKESK_OUT,
     "",
     0},
    {"counter with the specifier in a later block",
     {},
     fillers(BLOCK + 700) + SKESK,
     fillers_out(BLOCK + 700) + SKESK_OUT,
     "",
     0},
};

class BinaryBlocks : public CaseTest {};

TEST_P(BinaryBlocks, DeliverExactlyFromAFileAndFromAPipe) {
  const Case& c = GetParam();
  EXPECT_EQ(run(c.args, c.input), expected(c)) << "from a file";
  // A read from a pipe may return fewer octets than were asked for, so the refills need not fall
  // where they do for a file. The listing must be the same all the same.
  EXPECT_EQ(run_pipe(c.args, c.input), expected(c)) << "from a pipe";
}

INSTANTIATE_TEST_SUITE_P(Cases, BinaryBlocks, testing::ValuesIn(BLOCK_CASES), CaseName());

// Input that is delivered and then fails with EIO: the octets before the
// failure are listed, and the failure ends the run wherever it comes.
struct ReadErrorCase {
  // Holds no error text or status, since the test expects READ_ERROR and 1 for every case.
  std::string name;
  std::vector<std::string> args;
  std::string delivered;
  std::string out;
};

// `out` is what was already printed when the read failed. In 80 05 aa the header line is out
// before the body is read; in c0 ff 00 only one of the four octets after ff has arrived, so the
// line stops at "New: ". After 80 00 or a whole filler, a plain end of input would be a normal
// end, so these cases tell an error from an end.
const ReadErrorCase READ_ERROR_CASES[] = {
    {"at the first-octet peek", {}, "", ""},
    {"at the first-octet peek with -a", {"-a"}, "", ""},
    {"at a header position", {}, hex("80 00"), "Old: Reserved(tag 0)(0 bytes)\n"},
    {"inside a body", {}, hex("80 05 aa"), "Old: Reserved(tag 0)(5 bytes)\n"},
    {"inside a length", {}, hex("c0 ff 00"), "New: "},
    {"after a whole block", {}, filler(512), filler_out(512)},
    {"after more than one block", {}, filler(700), filler_out(700)},
    {"after a whole binary block", {}, fillers(BLOCK), fillers_out(BLOCK)},
    {"inside the second binary block",
     {},
     fillers(BLOCK) + hex("80 05 aa"),
     fillers_out(BLOCK) + "Old: Reserved(tag 0)(5 bytes)\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadErrorCase. It keeps failure messages to the case name instead of a dump of the object's
// bytes.
void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadError : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadError, EndsTheRun) {
  const ReadErrorCase& c = GetParam();
  EXPECT_EQ(run_streams(c.args, failing_input(c.delivered)), (Result{c.out, READ_ERROR, 1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadError, testing::ValuesIn(READ_ERROR_CASES), CaseName());

// The parameterized runs are registered as Cases/ReadError, so this plain test can share the name
// without sharing the fixture.
TEST(ReadError, ReportsTheErrorText) {
  // A second errno shows that the message follows the actual error and is not a fixed text.
  EXPECT_EQ(run_streams({}, failing_input(hex("80 00"), EISDIR)),
            (Result{"Old: Reserved(tag 0)(0 bytes)\n", "vorpex: read error: Is a directory.\n", 1}));
}

}  // namespace
