// Key packets: public keys and subkeys of versions 2 to 4 and every
// algorithm branch, unknown versions, and secret keys with each string-to-key
// usage. Where a decoder skips by a computed length, an empty packet follows
// the body ("c0 00"), so that a skip of the wrong size shows in the framing.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The line for a creation time of four zero octets. The keys listed in full below all carry that
// time, so their expected texts share this string. It has to stay above V4_RSA_OUT and the case
// tables: strings at namespace scope in one source file are built in the order of their
// definitions, and a use before this line would read a string that is not built yet.
const std::string T0 = "\tPublic key creation time - Thu Jan  1 00:00:00 UTC 1970\n";
// What the two octets "c0 00" are listed as. In c0 the two high bits mark a new-format header and
// the other six give tag 0; 00 is the length. A skip that ends one octet early would take a body
// octet such as ee for the header, and one that ends an octet late would start at 00, which has no
// header bit. Either way this line would be missing from the listing.
const std::string NEXT = "New: Reserved(tag 0)(0 bytes)\n";
// Goes with status 1 in the rows whose input stops inside a field. The lines listed before the
// stop are still expected on the output, so those rows pair a partial listing with this message.
const std::string EOF_MSG = "vorpex: unexpected end of file.\n";

// A version 4 RSA key created at 0 with two integers of 0 bits:
//   04 | 00 00 00 00 | 01 | 00 00 | 00 00
const std::string V4_RSA = "04 00 00 00 00 01  00 00  00 00 ";
// The lines of V4_RSA after its header line. The header line is left to each case because the tag
// and the body length differ: the same 10 octets (1 version, 4 time, 1 algorithm, 2 and 2 for the
// integers) are a whole public key or subkey, or only the start of a secret key. An integer of 0
// bits is just its two-octet bit count. The "..." stands where -i would list an integer's octets.
const std::string V4_RSA_OUT = "\tVer 4 - new\n" + T0 +
                               "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
                               "\tRSA n(0 bits) - ...\n"
                               "\tRSA e(0 bits) - ...\n";
// The secret integers of a version 4 key by name only: their bit counts lie inside the encrypted
// octets, so no size can be listed. The line after these differs with the usage octet, "Encrypted
// SHA1 hash" for 254 and "Encrypted checksum" for 255 and for a plain cipher number, so each row
// adds its own. The version 3 row spells out its lines, since there the sizes are readable.
const std::string ENCRYPTED_RSA =
    "\tEncrypted RSA d\n"
    "\tEncrypted RSA p\n"
    "\tEncrypted RSA q\n"
    "\tEncrypted RSA u\n";

// One fixture for the three tables of this file. Each table is instantiated under its own prefix
// (Public, Versions, Secret), which keeps their tests apart although they share a body.
class Keys : public CaseTest {};

// Runs once for each row of each table. The expected listing, diagnostic and status all come from
// the row, so another form of key needs a new row and no new code.
TEST_P(Keys, ListExactly) { expect_exact(); }

// A row holds its name, the arguments, the input, the expected output, the expected diagnostic and
// the status. A changed input needs its length octet and the "(n bytes)" text changed with it:
// version 3 has 1 + 4 + 2 + 1 + 3 + 3 = 14 octets, hence 0e, and its days 01 02 are 258. In the
// version 2 row the length counts the final "c0 00" as well: the fields take 12 of the 14. For an
// unknown algorithm the skip is the length less the 6 octets read: 2 for a body of 8, 0 for 6, and
// -4 for 2, which must skip nothing.
const Case PUBLIC_CASES[] = {
    {"version 3 carries RSA integers whatever the algorithm",
     {"-u"},
     hex("c6 0e  03 00 00 00 00  01 02  11  00 08 ff  00 08 ee"),
     "New: Public Key Packet(tag 6)(14 bytes)\n"
     "\tVer 3 - old\n" +
         T0 +
         "\tValid days - 258[0 is forever]\n"
         "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\tRSA n(8 bits) - ...\n"
         "\tRSA e(8 bits) - ...\n",
     "",
     0},
    // Nothing after the two integers is consumed: the rest of the body is
    // read as the next packet.
    {"version 2 reads nothing after its integers",
     {"-u"},
     hex("c6 0e  02 00 00 00 00  00 00  01  00 00  00 00  c0 00"),
     "New: Public Key Packet(tag 6)(14 bytes)\n"
     "\tVer 2 - old\n" +
         T0 +
         "\tValid days - 0[0 is forever]\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n(0 bits) - ...\n"
         "\tRSA e(0 bits) - ...\n" +
         NEXT,
     "",
     0},
    {"version 4 RSA", {"-u"}, hex("c6 0a " + V4_RSA), "New: Public Key Packet(tag 6)(10 bytes)\n" + V4_RSA_OUT, "", 0},
    {"version 4 RSA encrypt-only and sign-only",
     {"-u"},
     hex("c6 0a  04 00 00 00 00 02  00 00  00 00   c6 0a  04 00 00 00 00 03  00 00  00 00"),
     "New: Public Key Packet(tag 6)(10 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - RSA Encrypt-Only(pub 2)\n\tRSA n(0 bits) - ...\n\tRSA e(0 bits) - ...\n"
         "New: Public Key Packet(tag 6)(10 bytes)\n\tVer 4 - new\n" +
         T0 + "\tPub alg - RSA Sign-Only(pub 3)\n\tRSA n(0 bits) - ...\n\tRSA e(0 bits) - ...\n",
     "",
     0},
    {"version 4 ElGamal 16 and 20",
     {"-u"},
     hex("c6 0d  04 00 00 00 00 10  00 01 01  00 00  00 00"
         "c6 0c  04 00 00 00 00 14  00 00  00 00  00 00"),
     "New: Public Key Packet(tag 6)(13 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ElGamal Encrypt-Only(pub 16)\n"
         "\tElGamal p(1 bits) - ...\n\tElGamal g(0 bits) - ...\n\tElGamal y(0 bits) - ...\n"
         "New: Public Key Packet(tag 6)(12 bytes)\n\tVer 4 - new\n" +
         T0 +
         "\tPub alg - Reserved formerly ElGamal Encrypt or Sign(pub 20)\n"
         "\tElGamal p(0 bits) - ...\n\tElGamal g(0 bits) - ...\n\tElGamal y(0 bits) - ...\n",
     "",
     0},
    {"version 4 DSA",
     {"-u", "-i"},
     hex("c6 12  04 00 00 00 00 11  00 08 01  00 08 02  00 08 03  00 08 04"),
     "New: Public Key Packet(tag 6)(18 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\tDSA p(8 bits) - 01 \n\tDSA q(8 bits) - 02 \n\tDSA g(8 bits) - 03 \n\tDSA y(8 bits) - 04 \n",
     "",
     0},
    {"unknown algorithm skips the rest of the body",
     {"-u"},
     hex("c6 08  04 00 00 00 00 12  aa bb  c0 00"),
     "New: Public Key Packet(tag 6)(8 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - Reserved for Elliptic Curve(pub 18)\n"
         "\tUnknown public key(pub 18)\n" +
         NEXT,
     "",
     0},
    {"unknown algorithm in a body of 6 skips nothing",
     {"-u"},
     hex("c6 06  04 00 00 00 00 12  c0 00"),
     "New: Public Key Packet(tag 6)(6 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - Reserved for Elliptic Curve(pub 18)\n"
         "\tUnknown public key(pub 18)\n" +
         NEXT,
     "",
     0},
    // The fields are read beyond a body declared too short; nothing is
    // skipped for the negative rest.
    {"unknown algorithm in a body of 2 skips nothing",
     {"-u"},
     hex("c6 02  04 00 00 00 00 ff  c0 00"),
     "New: Public Key Packet(tag 6)(2 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - unknown(pub 255)\n"
         "\tUnknown public key(pub 255)\n" +
         NEXT,
     "",
     0},
    {"unknown algorithm in a body running to the end",
     {"-u"},
     hex("9b  04 00 00 00 00 16  aa bb"),
     "Old: Public Key Packet(tag 6)(until eof)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - unknown(pub 22)\n"
         "\tUnknown public key(pub 22)\n",
     "",
     0},
    {"public subkey",
     {"-u"},
     hex("ce 0a " + V4_RSA),
     "New: Public Subkey Packet(tag 14)(10 bytes)\n" + V4_RSA_OUT,
     "",
     0},
    {"creation time cut short",
     {"-u"},
     hex("c6 0a  04 00 00"),
     "New: Public Key Packet(tag 6)(10 bytes)\n\tVer 4 - new\n",
     EOF_MSG,
     1},
};

// The third argument makes the test names from the rows. GoogleTest requires those names to be
// unique within one instantiation, so rows of the same table should not share a name.
INSTANTIATE_TEST_SUITE_P(Public, Keys, testing::ValuesIn(PUBLIC_CASES), CaseName());

// Versions other than 2, 3 and 4 end the run after the unfinished version
// text, for all four key packets.
const Case VERSION_CASES[] = {
    {"public key version 1",
     {},
     hex("c6 01 01"),
     "New: Public Key Packet(tag 6)(1 bytes)\n\tVer 1 - ",
     "vorpex: unknown version (1).\n",
     1},
    {"public key version 5",
     {},
     hex("c6 01 05 aa"),
     "New: Public Key Packet(tag 6)(1 bytes)\n\tVer 5 - ",
     "vorpex: unknown version (5).\n",
     1},
    {"public subkey version 0",
     {},
     hex("ce 01 00"),
     "New: Public Subkey Packet(tag 14)(1 bytes)\n\tVer 0 - ",
     "vorpex: unknown version (0).\n",
     1},
    {"secret key version 5",
     {},
     hex("c5 01 05"),
     "New: Secret Key Packet(tag 5)(1 bytes)\n\tVer 5 - ",
     "vorpex: unknown version (5).\n",
     1},
    {"secret subkey version 255",
     {},
     hex("c7 01 ff"),
     "New: Secret Subkey Packet(tag 7)(1 bytes)\n\tVer 255 - ",
     "vorpex: unknown version (255).\n",
     1},
    {"the listing before it stays",
     {"-u"},
     hex("c6 0a " + V4_RSA + " c6 01 01"),
     "New: Public Key Packet(tag 6)(10 bytes)\n" + V4_RSA_OUT + "New: Public Key Packet(tag 6)(1 bytes)\n\tVer 1 - ",
     "vorpex: unknown version (1).\n",
     1},
};

// These rows go through the same body as the successful ones, with status 1 and a diagnostic in
// the row. The expected output stops after "Ver n - " without a line break, since the version is
// printed before it is found to be unknown. The aa after version 5 must leave no trace in the
// listing.
INSTANTIATE_TEST_SUITE_P(Versions, Keys, testing::ValuesIn(VERSION_CASES), CaseName());

// The salt as the listing prints it. Each octet is followed by a space, the last one too, so the
// trailing space is part of the expected text and trimming it would fail the rows that use it.
const std::string SALT = "01 02 03 04 05 06 07 08 ";
// The initialization vector for the AES rows, whose block is 16 octets. The length of the vector
// is stored nowhere in the packet; it follows from the cipher number.
const std::string IV16 = "10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f ";
// The vector for IDEA and CAST5, whose blocks are 8 octets. Ciphers 0, 14 and 100 in the table
// below get an empty one, listed as "IV - " and nothing more.
const std::string IV8 = "a0 a1 a2 a3 a4 a5 a6 a7 ";

// After the public part comes the usage octet. 0 means plain integers and a checksum; 254 and 255
// are followed by a cipher octet and a string-to-key specifier; another value is itself the cipher
// number. The encrypted rest is skipped by the length that remains. In the AES-128 row that is 41
// - 10 (public part) - 2 (usage, cipher) - 11 (specifier) - 16 (IV) = 2 octets, the "ee ee" before
// the next packet. Its coded count 96 is 0x60: (16 + 0) shifted left by 6 + 6 gives 65536.
const Case SECRET_CASES[] = {
    {"usage 0, RSA",
     {"-u"},
     hex("c5 15 " + V4_RSA + " 00  00 00  00 00  00 00  00 00  12 34  c0 00"),
     "New: Secret Key Packet(tag 5)(21 bytes)\n" + V4_RSA_OUT +
         "\tRSA d(0 bits) - ...\n"
         "\tRSA p(0 bits) - ...\n"
         "\tRSA q(0 bits) - ...\n"
         "\tRSA u(0 bits) - ...\n"
         "\tChecksum - 12 34 \n" +
         NEXT,
     "",
     0},
    {"usage 0, DSA",
     {"-u"},
     hex("c5 14  04 00 00 00 00 11  00 00  00 00  00 00  00 00   00  00 08 ff  12 34  c0 00"),
     "New: Secret Key Packet(tag 5)(20 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\tDSA p(0 bits) - ...\n\tDSA q(0 bits) - ...\n\tDSA g(0 bits) - ...\n\tDSA y(0 bits) - ...\n"
         "\tDSA x(8 bits) - ...\n"
         "\tChecksum - 12 34 \n" +
         NEXT,
     "",
     0},
    {"usage 0, ElGamal 20",
     {"-u"},
     hex("c5 11  04 00 00 00 00 14  00 00  00 00  00 00   00  00 00  12 34  c0 00"),
     "New: Secret Key Packet(tag 5)(17 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - Reserved formerly ElGamal Encrypt or Sign(pub 20)\n"
         "\tElGamal p(0 bits) - ...\n\tElGamal g(0 bits) - ...\n\tElGamal y(0 bits) - ...\n"
         "\tElGamal x(0 bits) - ...\n"
         "\tChecksum - 12 34 \n" +
         NEXT,
     "",
     0},
    {"usage 254, AES-128, iterated and salted",
     {"-u"},
     hex("c5 29 " + V4_RSA +
         " fe 07  03 02 01 02 03 04 05 06 07 08 60"
         "  10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f  ee ee  c0 00"),
     "New: Secret Key Packet(tag 5)(41 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tIterated and salted string-to-key(s2k 3):\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\t\tSalt - " +
         SALT +
         "\n"
         "\t\tCount - 65536(coded count 96)\n"
         "\tIV - " +
         IV16 + "\n" + ENCRYPTED_RSA + "\tEncrypted SHA1 hash\n" + NEXT,
     "",
     0},
    {"usage 254 with the GnuPG extension has no IV",
     {"-u"},
     hex("c5 13 " + V4_RSA + " fe 07  65 00 47 4e 55 01  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(19 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tGnuPG string-to-key(s2k 101)\n" +
         ENCRYPTED_RSA + "\tEncrypted SHA1 hash\n" + NEXT,
     "",
     0},
    {"usage 255, AES-256, simple",
     {"-u"},
     hex("c5 1f " + V4_RSA + " ff 09  00 02  10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(31 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - AES with 256-bit key(sym 9)\n"
         "\tSimple string-to-key(s2k 0):\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\tIV - " +
         IV16 + "\n" + ENCRYPTED_RSA + "\tEncrypted checksum\n" + NEXT,
     "",
     0},
    {"usage 254, cipher 0 has an empty IV",
     {"-u"},
     hex("c5 0e " + V4_RSA + " fe 00  02  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(14 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - Plaintext or unencrypted data(sym 0)\n"
         "\tReserved string-to-key(s2k 2)\n"
         "\tIV - \n" +
         ENCRYPTED_RSA + "\tEncrypted SHA1 hash\n" + NEXT,
     "",
     0},
    {"usage 254, cipher 14 has an empty IV",
     {"-u"},
     hex("c5 18 " + V4_RSA + " fe 0e  03 02 01 02 03 04 05 06 07 08 60  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(24 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - unknown(sym 14)\n"
         "\tIterated and salted string-to-key(s2k 3):\n"
         "\t\tHash alg - SHA1(hash 2)\n"
         "\t\tSalt - " +
         SALT +
         "\n"
         "\t\tCount - 65536(coded count 96)\n"
         "\tIV - \n" +
         ENCRYPTED_RSA + "\tEncrypted SHA1 hash\n" + NEXT,
     "",
     0},
    {"usage 1 names IDEA",
     {"-u"},
     hex("c5 14 " + V4_RSA + " 01  a0 a1 a2 a3 a4 a5 a6 a7  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(20 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - IDEA(sym 1)\n"
         "\tSimple string-to-key for IDEA\n"
         "\tIV - " +
         IV8 + "\n" + ENCRYPTED_RSA + "\tEncrypted checksum\n" + NEXT,
     "",
     0},
    {"usage 9 is still the IDEA line, with a 16-octet IV",
     {"-u"},
     hex("c5 1c " + V4_RSA + " 09  10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(28 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - AES with 256-bit key(sym 9)\n"
         "\tSimple string-to-key for IDEA\n"
         "\tIV - " +
         IV16 + "\n" + ENCRYPTED_RSA + "\tEncrypted checksum\n" + NEXT,
     "",
     0},
    {"usage 100 has an empty IV",
     {"-u"},
     hex("c5 0c " + V4_RSA + " 64  ee  c0 00"),
     "New: Secret Key Packet(tag 5)(12 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - unknown(sym 100)\n"
         "\tSimple string-to-key for IDEA\n"
         "\tIV - \n" +
         ENCRYPTED_RSA + "\tEncrypted checksum\n" + NEXT,
     "",
     0},
    {"encrypted ElGamal and DSA",
     {"-u"},
     hex("c5 15  04 00 00 00 00 10  00 00  00 00  00 00  01  a0 a1 a2 a3 a4 a5 a6 a7"
         "c5 17  04 00 00 00 00 11  00 00  00 00  00 00  00 00  01  a0 a1 a2 a3 a4 a5 a6 a7"),
     "New: Secret Key Packet(tag 5)(21 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - ElGamal Encrypt-Only(pub 16)\n"
         "\tElGamal p(0 bits) - ...\n\tElGamal g(0 bits) - ...\n\tElGamal y(0 bits) - ...\n"
         "\tSym alg - IDEA(sym 1)\n\tSimple string-to-key for IDEA\n\tIV - " +
         IV8 +
         "\n"
         "\tEncrypted ElGamal x\n\tEncrypted checksum\n"
         "New: Secret Key Packet(tag 5)(23 bytes)\n\tVer 4 - new\n" +
         T0 +
         "\tPub alg - DSA Digital Signature Algorithm(pub 17)\n"
         "\tDSA p(0 bits) - ...\n\tDSA q(0 bits) - ...\n\tDSA g(0 bits) - ...\n\tDSA y(0 bits) - ...\n"
         "\tSym alg - IDEA(sym 1)\n\tSimple string-to-key for IDEA\n\tIV - " +
         IV8 + "\n\tEncrypted DSA x\n\tEncrypted checksum\n",
     "",
     0},
    // Version 3 encrypts only the integers' octets: their sizes are listed,
    // and under -i their encrypted octets, then the checksum.
    {"version 3, usage 254",
     {"-u", "-i"},
     hex("c5 28  03 00 00 00 00  00 00  01  00 08 c1  00 08 c2"
         "  fe 03  00 01  a0 a1 a2 a3 a4 a5 a6 a7"
         "  00 08 d1  00 08 d2  00 08 d3  00 08 d4  12 34  c0 00"),
     "New: Secret Key Packet(tag 5)(40 bytes)\n\tVer 3 - old\n" + T0 +
         "\tValid days - 0[0 is forever]\n"
         "\tPub alg - RSA Encrypt or Sign(pub 1)\n"
         "\tRSA n(8 bits) - c1 \n"
         "\tRSA e(8 bits) - c2 \n"
         "\tSym alg - CAST5(sym 3)\n"
         "\tSimple string-to-key(s2k 0):\n"
         "\t\tHash alg - MD5(hash 1)\n"
         "\tIV - " +
         IV8 +
         "\n"
         "\tEncrypted RSA d(8 bits) - d1 \n"
         "\tEncrypted RSA p(8 bits) - d2 \n"
         "\tEncrypted RSA q(8 bits) - d3 \n"
         "\tEncrypted RSA u(8 bits) - d4 \n"
         "\tChecksum - 12 34 \n" +
         NEXT,
     "",
     0},
    {"version 3, usage 0, RSA integers whatever the algorithm",
     {"-u"},
     hex("c5 17  03 00 00 00 00  00 00  10  00 00  00 00   00  00 00  00 00  00 00  00 00  12 34  c0 00"),
     "New: Secret Key Packet(tag 5)(23 bytes)\n\tVer 3 - old\n" + T0 +
         "\tValid days - 0[0 is forever]\n"
         "\tPub alg - ElGamal Encrypt-Only(pub 16)\n"
         "\tRSA n(0 bits) - ...\n"
         "\tRSA e(0 bits) - ...\n"
         "\tRSA d(0 bits) - ...\n"
         "\tRSA p(0 bits) - ...\n"
         "\tRSA q(0 bits) - ...\n"
         "\tRSA u(0 bits) - ...\n"
         "\tChecksum - 12 34 \n" +
         NEXT,
     "",
     0},
    // An algorithm not known here: the public part skips the whole rest of
    // the body, and the secret part reads nothing more, so the next header
    // comes from the first octet after the body.
    {"version 4, unknown algorithm",
     {"-u"},
     hex("c5 0b  04 00 00 00 00 16  fe 07 03 02 aa  c0 00"),
     "New: Secret Key Packet(tag 5)(11 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - unknown(pub 22)\n"
         "\tUnknown public key(pub 22)\n" +
         NEXT,
     "",
     0},
    {"version 4 subkey, unknown algorithm",
     {"-u"},
     hex("c7 08  04 00 00 00 00 12  00 aa  c0 00"),
     "New: Secret Subkey Packet(tag 7)(8 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - Reserved for Elliptic Curve(pub 18)\n"
         "\tUnknown public key(pub 18)\n" +
         NEXT,
     "",
     0},
    {"version 4, unknown algorithm, nothing after the algorithm",
     {"-u"},
     hex("c5 06  04 00 00 00 00 13  c0 00"),
     "New: Secret Key Packet(tag 5)(6 bytes)\n\tVer 4 - new\n" + T0 +
         "\tPub alg - Reserved for ECDSA(pub 19)\n"
         "\tUnknown public key(pub 19)\n" +
         NEXT,
     "",
     0},
    {"secret subkey",
     {"-u"},
     hex("c7 15 " + V4_RSA + " 00  00 00  00 00  00 00  00 00  12 34"),
     "New: Secret Subkey Packet(tag 7)(21 bytes)\n" + V4_RSA_OUT +
         "\tRSA d(0 bits) - ...\n"
         "\tRSA p(0 bits) - ...\n"
         "\tRSA q(0 bits) - ...\n"
         "\tRSA u(0 bits) - ...\n"
         "\tChecksum - 12 34 \n",
     "",
     0},
    // With a body running to the end of the input the encrypted material is
    // not skipped, and the run ends after the packet.
    {"usage 254 in a body running to the end",
     {"-u"},
     hex("97 " + V4_RSA + " fe 07  02  10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f  ee ee ee"),
     "Old: Secret Key Packet(tag 5)(until eof)\n" + V4_RSA_OUT +
         "\tSym alg - AES with 128-bit key(sym 7)\n"
         "\tReserved string-to-key(s2k 2)\n"
         "\tIV - " +
         IV16 + "\n" + ENCRYPTED_RSA + "\tEncrypted SHA1 hash\n",
     "",
     0},
    {"IV cut short",
     {"-u"},
     hex("c5 1c " + V4_RSA + " 09  10 11"),
     "New: Secret Key Packet(tag 5)(28 bytes)\n" + V4_RSA_OUT +
         "\tSym alg - AES with 256-bit key(sym 9)\n"
         "\tSimple string-to-key for IDEA\n"
         "\tIV - 10 11 ",
     EOF_MSG,
     1},
};

// Two of these rows have no packet after the key to check the framing. In 97 the low two bits are
// 3, the old format's length up to the end of the input, so there is no remaining length to skip
// by. In "IV cut short" the length promises 28 octets but the input ends after two of the vector,
// and these two are expected on an unfinished line because octets are printed as they are read.
INSTANTIATE_TEST_SUITE_P(Secret, Keys, testing::ValuesIn(SECRET_CASES), CaseName());

// The worked order of lines for a version 4 RSA secret key with usage 254:
// a public subkey after it is listed from the first octet after the body,
// whatever the length of the encrypted material.
TEST(SecretKey, EncryptedMaterialIsSkippedByTheRemainingLength) {
  // The body is 39 octets without material, so these sizes give bodies of 39, 40, 139 and 339.
  // With 0 the skip has nothing to pass over; 300 is the one that takes the body over 191 and into
  // the two-octet length form.
  for (int material : {0, 1, 100, 300}) {
    // 10 octets of public key, 2 of usage and cipher, 11 of string-to-key and 16 of IV make up the
    // 39 fixed ones. The material is all ee, which has both header bits set: a skip that fell
    // short would list a packet of another tag where the subkey is expected.
    std::string body = hex(V4_RSA + " fe 09  03 08 01 02 03 04 05 06 07 08 ff") + std::string(16, '\x10') +
                       std::string(static_cast<size_t>(material), '\xee');
    // A one-octet length below 192, else "c0" and the length less 192.
    std::string length = body.size() < 192 ? std::string(1, static_cast<char>(body.size()))
                                           : hex("c0") + static_cast<char>(body.size() - 192);
    // c5 is the new-format header of tag 5 and ce that of tag 14. The subkey follows the material
    // directly, so it is listed properly only if the skip ends exactly at the body's end. The
    // length built above has a fixed first octet c0, which covers bodies of 192 to 447 octets;
    // larger ones would need another first octet. For 339 the second octet is 339 - 192 = 147.
    std::string input = hex("c5") + length + body + hex("ce 0a " + V4_RSA);
    // Only the body length in the first line changes with the material; the names of the encrypted
    // integers are the same even when there are no octets for them. The coded count ff gives (16 +
    // 15) shifted left by 15 + 6, which is 65011712.
    std::string out = "New: Secret Key Packet(tag 5)(" + std::to_string(body.size()) + " bytes)\n" + V4_RSA_OUT +
                      "\tSym alg - AES with 256-bit key(sym 9)\n"
                      "\tIterated and salted string-to-key(s2k 3):\n"
                      "\t\tHash alg - SHA256(hash 8)\n"
                      "\t\tSalt - " +
                      SALT +
                      "\n"
                      "\t\tCount - 65011712(coded count 255)\n"
                      "\tIV - 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 \n" +
                      ENCRYPTED_RSA + "\tEncrypted SHA1 hash\nNew: Public Subkey Packet(tag 14)(10 bytes)\n" +
                      V4_RSA_OUT;
    // Output, diagnostic and status are compared as one value. EXPECT lets the loop go on after a
    // failure, and the message tells which size failed.
    EXPECT_EQ(run({"-u"}, input), (Result{out, "", 0})) << material << " octets of material";
  }
}

// The secret part's lines for an algorithm it has no fields for are reached
// only where the public part is decoded but the secret part is not: in the
// modern listing, algorithm 8 (LibrePGP's ML-KEM composite), whose public
// fields are known and whose secret ones are not. The classic listing skips
// such a key whole after its public part.
TEST(SecretKey, AnAlgorithmWithoutSecretFields) {
  // 6 + 11 + 3 + 6 = 26 octets, which the lengths in both headers below count on. The notes after
  // "#" are not octets. The line break before the closing delimiter matters: the strings below
  // append more hex to this text, and without the break it would become part of the last note.
  const std::string PUBLIC_8 = R"(
    04 00 00 00 00 08                       # version 4, time 0, algorithm 8
    0a 2b 06 01 04 01 97 55 01 05 01        # the curve: Curve25519
    00 07 40                                # the ECC point, 7 bits
    00 00 00 02 aa bb                       # the ML-KEM key, 2 octets
  )";
  // Length 0x20 is 32: the 26 public octets, usage 0, three octets of secret material and the
  // two-octet checksum. The material has no known layout, so its size can only be what remains
  // before the checksum, 32 - 26 - 1 - 2 = 3.
  const std::string plain = hex("c5 20" + PUBLIC_8 + "00  11 22 33  cc dd");
  // Length 0x32 is 50: the 26 public octets, then usage 254, AES-128 and a simple string-to-key
  // with SHA1 (4 octets), the 16 of the IV and 4 encrypted ones.
  const std::string encrypted =
      hex("c5 32" + PUBLIC_8 + "fe 07 00 02  01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10" + "e1 e2 e3 e4");
  Result r = run({"--modern"}, plain);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Only the end of the listing is compared, as the public lines are not the subject here. The
  // checksum shows that the material was passed over by the right amount: with nothing skipped it
  // would read "11 22".
  EXPECT_TRUE(r.out.ends_with("\tUnknown secret key(pub 8)\n\tChecksum - cc dd \n")) << r.out;
  r = run({"--modern"}, encrypted);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // With encrypted material no octets are left to list, so the last line depends on the usage
  // alone: 254 means a SHA1 hash. The status and the empty diagnostic above show that the skip
  // stayed within the input.
  EXPECT_TRUE(r.out.ends_with("\tUnknown encrypted key(pub 8)\n\tEncrypted SHA1 hash\n")) << r.out;
  // Both inputs must end alike here. Without --modern, algorithm 8 is unknown, so the rest of the
  // body after the first 6 octets is skipped, 26 octets of the plain key and 44 of the encrypted
  // one, and the usage octet that tells them apart is never looked at.
  for (const std::string& input : {plain, encrypted}) {
    r = run({}, input);
    EXPECT_EQ(r.status, 0);
    // Matching the end of the output also rules out anything after the public part: no secret key
    // line, no checksum, and no further packet listed from octets left over in the body.
    EXPECT_TRUE(r.out.ends_with("\tPub alg - unknown(pub 8)\n\tUnknown public key(pub 8)\n")) << r.out;
  }
}

}  // namespace
