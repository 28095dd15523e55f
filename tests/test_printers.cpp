// The body byte printers, reached through the decoders that use them: dump
// (trust packets, private packets under "-p"), pdump (user IDs, marker
// packets under "-m"), kdump (key IDs), gdump (the "-g" form of dump and
// pdump) and skip; counts of zero and below; input that ends part-way.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using namespace std::string_literals;

// Cases that end inside a body expect this on the error stream together with status 1. The text
// printed before the end was met is still expected in the output, with no newline added after it.
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";
// The header octet b0 is old format, tag 12, with a one-octet length, so "b0 03" gives this line.
// The last two bits of the octet choose the length form: b1 takes two octets, b2 four, and b3 has
// no length and prints "until eof".
const std::string TRUST3 = "Old: Trust Packet(tag 12)(3 bytes)\n";
// From "cd 05": new format keeps the tag in the low six bits, and cd & 3f is 13.
const std::string UID5 = "New: User ID Packet(tag 13)(5 bytes)\n";
const std::string PRIVATE3 = "New: Private(tag 60)(3 bytes)\n";

// A one-pass signature: its key ID is printed by kdump.
const std::string ONE_PASS = hex("c4 0d  03 00 02 01  01 23 45 67 89 ab cd ef  00");
// The octets 03 00 02 01 give version, type, hash and algorithm, and the closing 00 gives "another
// one pass signature". The same text is expected with and without "-g", since key IDs have one
// form.
const std::string ONE_PASS_OUT =
    "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
    "\tNew version(3)\n"
    "\tSig type - Signature of a binary document(0x00).\n"
    "\tHash alg - SHA1(hash 2)\n"
    "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
    "\tKey ID - 0x0123456789ABCDEF\n"
    "\tNext packet - another one pass signature\n";

// A row holds name, options, input, expected output, expected error text and status. Four-octet
// lengths are taken as signed: 80 00 00 00 prints -2147483648 and ff ff ff fe prints -2. Such a
// body takes no octets, so the packet written right after it must be listed next; a printer that
// read even one octet would lose that header. The row with a NUL in its output needs the s suffix,
// because a plain literal would end at the NUL.
const Case PRINTER_CASES[] = {
    // dump
    {"dump", {}, hex("b0 03 00 ab 7f"), TRUST3 + "\tTrust - 00 ab 7f \n", "", 0},
    {"dump -g", {"-g"}, hex("b0 03 00 ab 7f"), TRUST3 + "\tTrust - \\x00\\xab\\x7f\n", "", 0},
    {"dump of nothing", {}, hex("b0 00"), "Old: Trust Packet(tag 12)(0 bytes)\n\tTrust - \n", "", 0},
    {"dump of a negative count reads nothing",
     {},
     hex("b2 80 00 00 00  b0 01 aa"),
     "Old: Trust Packet(tag 12)(-2147483648 bytes)\n\tTrust - \nOld: Trust Packet(tag 12)(1 bytes)\n\tTrust - aa \n",
     "",
     0},
    {"dump -g of a negative count reads nothing",
     {"-g"},
     hex("b2 ff ff ff fe  b0 00"),
     "Old: Trust Packet(tag 12)(-2 bytes)\n\tTrust - \nOld: Trust Packet(tag 12)(0 bytes)\n\tTrust - \n",
     "",
     0},
    {"dump until eof reads nothing", {}, hex("b3 aa bb"), "Old: Trust Packet(tag 12)(until eof)\n\tTrust - \n", "", 0},
    {"dump cut short prints what it read",
     {},
     hex("b0 05 01 02"),
     "Old: Trust Packet(tag 12)(5 bytes)\n\tTrust - 01 02 ",
     EOF_MSG,
     1},
    {"dump -g cut short",
     {"-g"},
     hex("b0 05 41 0a"),
     "Old: Trust Packet(tag 12)(5 bytes)\n\tTrust - A\\x0a",
     EOF_MSG,
     1},
    {"private packet with -p", {"-p"}, hex("fc 03 00 ab 7f"), PRIVATE3 + "\tPrivate - 00 ab 7f \n", "", 0},
    {"private packet with -pg", {"-pg"}, hex("fc 03 00 ab 7f"), PRIVATE3 + "\tPrivate - \\x00\\xab\\x7f\n", "", 0},
    {"private packet without -p", {}, hex("fc 03 00 ab 7f"), PRIVATE3 + "\tPrivate - ...\n", "", 0},
    {"private packet with -p and nothing to dump",
     {"-p"},
     hex("ff 00"),
     "New: Private(tag 63)(0 bytes)\n\tPrivate - \n",
     "",
     0},
    // pdump
    {"pdump copies octets unchanged", {}, hex("cd 05 41 00 0a 7f ff"), UID5 + "\tUser ID - A\0\n\x7f\xff\n"s, "", 0},
    {"gdump through pdump -g", {"-g"}, hex("cd 05 41 0a 20 7f ff"), UID5 + "\tUser ID - A\\x0a \\x7f\\xff\n", "", 0},
    {"pdump -g of NUL and newline",
     {"-g"},
     hex("cd 02 00 0a"),
     "New: User ID Packet(tag 13)(2 bytes)\n\tUser ID - \\x00\\x0a\n",
     "",
     0},
    {"pdump of nothing", {}, hex("cd 00"), "New: User ID Packet(tag 13)(0 bytes)\n\tUser ID - \n", "", 0},
    {"pdump of a negative count reads nothing",
     {},
     hex("cd ff 80 00 00 01  cd 01 41"),
     "New: User ID Packet(tag 13)(-2147483647 bytes)\n\tUser ID - \nNew: User ID Packet(tag 13)(1 bytes)\n"
     "\tUser ID - A\n",
     "",
     0},
    {"pdump cut short prints what it read", {}, hex("cd 05 41 42"), UID5 + "\tUser ID - AB", EOF_MSG, 1},
    {"marker packet with -m",
     {"-m"},
     hex("ca 03 50 47 50"),
     "New: Marker Packet(tag 10)(3 bytes)\n\tString - PGP\n",
     "",
     0},
    {"marker packet with -mg",
     {"-mg"},
     hex("ca 03 50 00 50"),
     "New: Marker Packet(tag 10)(3 bytes)\n\tString - P\\x00P\n",
     "",
     0},
    {"marker packet without -m",
     {},
     hex("ca 03 50 47 50"),
     "New: Marker Packet(tag 10)(3 bytes)\n\tString - ...\n",
     "",
     0},
    // kdump
    {"kdump", {}, ONE_PASS, ONE_PASS_OUT, "", 0},
    {"kdump ignores -g", {"-g"}, ONE_PASS, ONE_PASS_OUT, "", 0},
    {"kdump cut short prints 0x and what it read",
     {},
     hex("c4 0d  03 00 02 01  01 23"),
     "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
     "\tNew version(3)\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tHash alg - SHA1(hash 2)\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tKey ID - 0x0123",
     EOF_MSG,
     1},
    {"kdump of nothing left prints 0x",
     {},
     hex("c4 0d  03 00 02 01"),
     "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
     "\tNew version(3)\n"
     "\tSig type - Signature of a binary document(0x00).\n"
     "\tHash alg - SHA1(hash 2)\n"
     "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
     "\tKey ID - 0x",
     EOF_MSG,
     1},
    // skip
    {"skip", {}, hex("80 03 01 02 03  80 00"), "Old: Reserved(tag 0)(3 bytes)\nOld: Reserved(tag 0)(0 bytes)\n", "", 0},
    {"skip of a negative count reads nothing",
     {},
     hex("c0 ff ff ff ff f0  80 00"),
     "New: Reserved(tag 0)(-16 bytes)\nOld: Reserved(tag 0)(0 bytes)\n",
     "",
     0},
};

class Printers : public CaseTest {};

TEST_P(Printers, PrintExactly) { expect_exact(); }

// Each row becomes a test of its own. googletest refuses duplicate parameter names, so two rows
// must not come to the same name through CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, Printers, testing::ValuesIn(PRINTER_CASES), CaseName());

// Every octet value 00..FF in one body, against the forms written out here.
std::string all_octets() {
  // The octet at index i has the value i, which the key ID test relies on when it cuts this string
  // into eights. It starts with a NUL, so it must be passed on as a std::string and not through
  // c_str().
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Takes 0 to 255 only, as a larger or negative value would index outside the 16 digits. With 0xab,
// i >> 4 is 10 and i & 15 is 11, giving "ab"; `digits` decides the letter case.
std::string hex_form(int i, const char* digits) { return {digits[i >> 4], digits[i & 15]}; }

TEST(AllOctets, DumpIsLowerCaseHexWithBlanks) {
  std::string want = "Old: Trust Packet(tag 12)(256 bytes)\n\tTrust - ";
  // The blank follows each octet, the last one included, so the line ends in "ff " before its
  // newline.
  for (int i = 0; i < 256; ++i) want += hex_form(i, "0123456789abcdef") + " ";
  // The length octets 01 00 are 256, most significant first.
  EXPECT_EQ(run({}, hex("b1 01 00") + all_octets()), (Result{want + "\n", "", 0}));
}

TEST(AllOctets, GdumpShowsOnlyBlankToTildeAsThemselves) {
  std::string shown;
  // The edges are 1f, shown as \x1f, 20 and 7e, shown as themselves, and 7f, shown as \x7f. A
  // backslash (5c) lies inside the range and is expected single, not doubled.
  for (int i = 0; i < 256; ++i)
    shown += i >= 0x20 && i <= 0x7e ? std::string(1, static_cast<char>(i)) : "\\x" + hex_form(i, "0123456789abcdef");
  EXPECT_EQ(run({"-g"}, hex("b1 01 00") + all_octets()),
            (Result{"Old: Trust Packet(tag 12)(256 bytes)\n\tTrust - " + shown + "\n", "", 0}));
  // pdump under "-g" prints the same text as dump.
  EXPECT_EQ(run({"-g"}, hex("cd c0 40") + all_octets()),
            (Result{"New: User ID Packet(tag 13)(256 bytes)\n\tUser ID - " + shown + "\n", "", 0}));
}

TEST(AllOctets, PdumpCopiesEveryOctet) {
  // The new format's two-octet length c0 40 is ((c0 - c0) << 8) + 40 + c0 in hex, that is 64 + 192
  // = 256.
  EXPECT_EQ(run({}, hex("cd c0 40") + all_octets()),
            (Result{"New: User ID Packet(tag 13)(256 bytes)\n\tUser ID - " + all_octets() + "\n", "", 0}));
}

TEST(AllOctets, KdumpIsUpperCaseHex) {
  // Key IDs made of every octet value, through 32 one-pass signatures.
  std::string input, want;
  for (int k = 0; k < 32; ++k) {
    // Four fixed octets, eight of key ID and the flag make up the 13 of the header. The flag 01
    // selects "other than one pass signature" in the expected text.
    input += hex("c4 0d  03 00 02 01") + all_octets().substr(static_cast<size_t>(8 * k), 8) + hex("01");
    std::string id;
    // The digits come from the index itself, as octet i has value i: the last packet, k = 31,
    // covers 248 to 255 and gives F8F9FAFBFCFDFEFF.
    for (int i = 8 * k; i < 8 * k + 8; ++i) id += hex_form(i, "0123456789ABCDEF");
    want +=
        "New: One-Pass Signature Packet(tag 4)(13 bytes)\n"
        "\tNew version(3)\n"
        "\tSig type - Signature of a binary document(0x00).\n"
        "\tHash alg - SHA1(hash 2)\n"
        "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
        "\tKey ID - 0x" +
        id + "\n\tNext packet - other than one pass signature\n";
  }
  // The 32 packets go through one run, so a key ID that took an octet too many or too few would
  // also upset the packets after it.
  EXPECT_EQ(run({}, input), (Result{want, "", 0}));
}

// Bodies far larger than one input block and one output buffer.
TEST(LongBodies, DumpAndPdumpAcrossBlocks) {
  std::string body;
  // The period 26 divides no power of two, so a block of such a size that was dropped or repeated
  // would break the run of letters as well as the length.
  for (int i = 0; i < 70000; ++i) body += static_cast<char>('a' + i % 26);
  std::string dumped;
  for (char c : body) dumped += hex_form(static_cast<unsigned char>(c), "0123456789abcdef") + " ";
  // The length octets 00 01 11 70 are 65536 + 4464 = 70000.
  EXPECT_EQ(run({}, hex("cd ff 00 01 11 70") + body),
            (Result{"New: User ID Packet(tag 13)(70000 bytes)\n\tUser ID - " + body + "\n", "", 0}));
  // Each octet becomes three characters here, so the 70000 octets read turn into 210000 written,
  // and output fills up faster than input is used.
  EXPECT_EQ(run({}, hex("cc ff 00 01 11 70") + body),
            (Result{"New: Trust Packet(tag 12)(70000 bytes)\n\tTrust - " + dumped + "\n", "", 0}));
}

}  // namespace
