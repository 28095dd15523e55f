// Real-world inputs: every file of the third-party corpus (tests/corpus, as
// named in its MANIFEST.tsv) and every file made with gpg (tests/data/gpg) is
// listed in-process under several option sets. A run ends with status 0, or
// with status 1 and one of the program's own fatal diagnostics for a reason
// the file really has, and the listing must agree with that reason. The files
// that stop early or draw warnings are named in a table, with the line at
// which their listing stops, so that any change of behaviour on real data
// shows up here. A build with zlib and libbz2 lists inside compressed data,
// so the files with compressed data have a table of their own for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "decoders.h"
#include "harness.h"
#include "vorpex.h"

namespace {

// The diagnostics, from the program's own table (src/diagnostics.h).
const std::string NO_ZLIB = diagnostic::CANT_UNCOMPRESS;
const std::string EOF_MSG = diagnostic::UNEXPECTED_EOF;
const std::string NO_BOUNDARY = diagnostic::NO_ARMOR_BOUNDARY;
const std::string NO_ARMOR = diagnostic::NO_ARMOR;
const std::string BAD_CHAR = diagnostic::ILLEGAL_RADIX64_CHARACTER;
const std::string CORRUPT = diagnostic::CORRUPT_COMPRESSED;
const std::string TRUNCATED = diagnostic::TRUNCATED_COMPRESSED;
const std::string NESTED = diagnostic::COMPRESSION_NESTED;
std::string unknown_version(int v) {
  char text[64];
  std::snprintf(text, sizeof text, diagnostic::UNKNOWN_VERSION, v);
  return text;
}

// A file whose run does not simply list to the end with nothing on standard
// error.
struct Early {
  std::string file;                   // below tests/
  std::string fatal;                  // the last diagnostic; empty: the run ends with status 0
  std::vector<std::string> warnings;  // the warnings before it, in order
  std::string tail;                   // the last line of the "-u" listing, with its newline if it has one
  std::string why;                    // what in the file causes it
};

// For a build without compression (the minimal preset): reaching compressed data
// ends the run after its algorithm line.
// clang-format off
const Early EARLY[] = {
    // Compressed data packets (tag 8).
    {"corpus/gnupg/tests_openpgp_4gb-packet.asc", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "one-pass signature, then BZip2 data"},
    {"corpus/gnupg/tests_openpgp_samplemsgs_signed-1-key-2.gpg", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "signed message whose body is ZIP-compressed"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_clusterfuzz-testcase-minimized-fuzz_dump-5757362284265472", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "fuzzer input that starts with a ZIP packet"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_outofmemory-5570076898623488", NO_ZLIB, {},
     "\tComp alg - ZLIB <RFC1950>(comp 2)\n", "fuzzer input: a partial ZLIB packet"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_timeout-6462239459115008", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "fuzzer input: a BZip2 packet"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_timeout-7e498daecad7ee646371a466d4a317c59fe7db89", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "fuzzer input: a ZIP packet first"},
    {"corpus/rnp/src_tests_data_test_fuzz_verify_timeout-5229070269153280", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "12 octets: a ZIP packet header and algorithm"},
    {"corpus/rnp/src_tests_data_test_fuzz_verify_detached_outofmemory-23094cb781b2cf6d1749ebac8bd0576e51440498-z",
     NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "fuzzer input: a ZIP packet after a session key"},
    {"corpus/rnp/src_tests_data_test_large_packet_4g.bzip2.gpg", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "one-pass signature, then BZip2 data"},
    {"corpus/rnp/src_tests_data_test_messages_message.compr.128-rounds", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "nested compression, the outer layer ZIP"},
    {"corpus/rnp/src_tests_data_test_messages_message.txt.signed-mimemode", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "signed message whose body is ZIP-compressed"},
    {"corpus/rnp/src_tests_data_test_messages_message.zlib-quine", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "a ZIP packet that inflates to itself"},
    {"corpus/rnp/src_tests_data_test_partial_length_message.txt.partial-1g", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "one-pass signature, then BZip2 data"},
    {"corpus/rnp/src_tests_data_test_stream_armor_misc_headers.asc", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "armored ZIP packet"},
    {"corpus/rnp/src_tests_data_test_stream_z_128mb.zip.cut", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "a partial ZIP packet"},
    {"corpus/rpgp/tests_fuzz_minimized-from-e2a02fea22523e47a4d74b66bda8f455533bcfbb", NO_ZLIB, {},
     "\tComp alg - unknown(comp 103)\n", "fuzzer input: a compressed packet with algorithm 103 after several packets"},
    {"corpus/rpgp/tests_quine.out", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "a ZIP packet that inflates to itself"},
    {"corpus/pgpy/tests_testdata_packets_08.bzip2.compressed", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "a BZip2 packet"},
    {"corpus/pgpy/tests_testdata_packets_08.uncompressed.compressed", NO_ZLIB, {},
     "\tComp alg - Uncompressed(comp 0)\n", "a compressed packet of algorithm 0, which is not inflated either"},
    {"corpus/bc-java/pg_src_test_resources_org_bouncycastle_openpgp_test_dsa_sigs_dsa-2048-224-sign.gpg", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "signed message whose body is ZIP-compressed"},
    {"corpus/openpgp-php/tests_data_compressedsig-bzip2.gpg", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "signed message whose body is BZip2-compressed"},
    {"data/gpg/compressed-bzip2.gpg", NO_ZLIB, {},
     "\tComp alg - BZip2(comp 3)\n", "gpg --sign, BZip2"},
    {"data/gpg/compressed-zip.gpg", NO_ZLIB, {},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "gpg --sign, ZIP"},
    {"data/gpg/compressed-zlib.asc", NO_ZLIB, {},
     "\tComp alg - ZLIB <RFC1950>(comp 2)\n", "gpg --sign, ZLIB, armored"},
    {"data/gpg/compressed-zlib.gpg", NO_ZLIB, {},
     "\tComp alg - ZLIB <RFC1950>(comp 2)\n", "gpg --sign, ZLIB"},

    // Key packets of a version other than 2, 3 and 4.
    {"corpus/gnupg/tests_openpgp_samplekeys_pqc-sample-1.key.asc", unknown_version(5), {},
     "\tVer 5 - ", "v4 primary key, then a v5 subkey"},
    {"corpus/gnupg/tests_openpgp_samplekeys_v5-sample-1-pub.asc", unknown_version(5), {},
     "\tVer 5 - ", "v5 primary key"},
    {"corpus/rnp/src_tests_data_RFC9580_A.3.transferable-pubkey-v6.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 primary key"},
    {"corpus/rpgp/tests_rfc9580_v6-ed448-x448_tsk.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 secret key"},
    {"corpus/rnp/src_tests_data_RFC9580_A.4.transferable-seckey-v6.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 secret key"},
    {"corpus/rnp/src_tests_data_RFC9580_A.5.sample-locked-v6-seckey-argon2-aead.asc", unknown_version(6), {BAD_CHAR},
     "\tVer 6 - ", "armor ending without padding or a CRC line; a v6 secret key"},
    {"corpus/rpgp/tests_locked-tsk-go.asc", unknown_version(6), {}, "\tVer 6 - ", "v6 secret key"},
    {"corpus/rpgp/tests_locked-tsk-sq.asc", unknown_version(6), {}, "\tVer 6 - ", "v6 secret key"},
    {"corpus/gnupg/tests_openpgp_samplekeys_v5-sample-1-sec.asc", unknown_version(5), {},
     "\tVer 5 - ", "v5 secret key"},
    {"corpus/rnp/src_tests_data_test_stream_key_load_v5-ecc-448-sec.asc", unknown_version(5), {},
     "\tVer 5 - ", "v5 secret key"},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v6-mldsa-65-sample-sk.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 secret key"},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v6-mldsa-87-sample-sk.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 secret key"},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v6-slhdsa-128s-sample-sk.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 secret key"},
    {"corpus/rnp/src_tests_data_test_stream_key_load_v5-rsa-pub.asc", unknown_version(5), {},
     "\tVer 5 - ", "v5 RSA primary key"},
    {"corpus/rpgp/tests_rfc9580_v6-rsa_tsk.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 RSA secret key"},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v6-mldsa-65-sample-pk.asc", unknown_version(6), {},
     "\tVer 6 - ", "v6 ML-DSA-65+Ed25519 primary key"},
    {"corpus/rnp/src_tests_data_test_key_edge_cases_pubring-malf-key0-sub0.pgp", unknown_version(5), {},
     "\tVer 5 - ", "keyring whose first subkey was given version 5 on purpose"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_abrt-5093675862917120", unknown_version(5), {},
     "\tVer 5 - ", "fuzzer input: a v5 secret subkey first"},
    {"corpus/rnp/src_tests_data_test_fuzz_keyimport_crash_37e8ed57ee47c1991b387fa0506f361f9cd9c663",
     unknown_version(179), {},
     "\tVer 179 - ", "fuzzer input: after four key packets a public key packet whose version octet is 0xB3"},
    {"corpus/rnp/src_tests_data_test_fuzz_keyimport_leak_11307b70cc609c93fc3a49d37f3a31166df50f44",
     unknown_version(68), {},
     "\tVer 68 - ", "fuzzer input: a 2-octet secret subkey whose version octet is 0x44"},
    {"corpus/rnp/src_tests_data_test_key_edge_cases_key-empty-packets.pgp", unknown_version(180), {},
     "\tVer 180 - ", "an empty public key packet: its version is read from the next header, 0xB4 (a user ID)"},

    // Armor that is not there.
    {"corpus/rnp/src_tests_data_test_messages_message.txt.cleartext-nosig", NO_ARMOR, {},
     "", "clear-signed text whose signature armor line is followed directly by its tail line, with no blank line"},
    {"corpus/rnp/src_tests_data_test_messages_message.wrong-armor.asc", NO_ARMOR, {},
     "", "\"-----BEGIN PGP WEIRD MESSAGE---\" and no blank line after it"},
    {"corpus/rnp/src_tests_data_test_stream_armor_wrong_chars_header.asc", NO_BOUNDARY, {},
     "", "the only opening line has \" \\x82 \" in front of it"},
    {"corpus/rnp/src_tests_data_test_stream_key_load_ecc-25519-pub.spaces.asc", NO_BOUNDARY, {},
     "", "the opening lines are indented"},
    {"corpus/bc-java/pg_src_test_resources_pgpdata_openpgp-revocs.d_1365BEDEFD4262B692AA4E44F19F53BCBC6E3173.rev",
     NO_BOUNDARY, {},
     "", "gpg's stored revocation: the opening line is \":-----BEGIN PGP PUBLIC KEY BLOCK-----\""},

    // Input that ends inside a packet.
    {"corpus/gnupg/tests_openpgp_samplemsgs_issue2419.asc", EOF_MSG, {},
     "Old: ", "the armor holds the single octet 00, a header without its length octet"},
    {"corpus/rnp/src_tests_data_test_stream_armor_too_short_header.asc", EOF_MSG, {},
     "", "the radix-64 data begins with '=', so the stream is empty"},
    {"corpus/gnupg/tests_openpgp_plain-3o.asc", EOF_MSG, {},
     "New: unknown(tag 41)(110 bytes)\n",
     "ARMORED FILE of German text, read as packets until a body runs past the end"},
    {"corpus/pgpy/tests_testdata_blocks_armoredfile.asc", EOF_MSG, {},
     "New: unknown(tag 20)(104 bytes)\n", "ARMORED FILE of English text: 'T' is a header, 'h' a length of 104"},
    {"corpus/rnp/src_tests_data_RFC9580_A.7.-sample-inline-signed-message.asc", EOF_MSG, {},
     "\tFilename - _R\x15\x01",
     "a version 6 one-pass signature read as version 3: the rest of its salt and fingerprint are read as headers"},
    {"corpus/rpgp/tests_unit-tests_dearmor_fuzz_1", EOF_MSG, {},
     "\tString - ...", "the armor found holds \"KII\", two octets: a marker header of 130 octets with no body"},
    {"corpus/rpgp/tests_unit-tests_signed_public_key_details_write_len_expect.asc", EOF_MSG, {BAD_CHAR},
     "\tSub: unknown(sub 39, critical)(89 bytes)\n",
     "no pad or checksum, so the tail line ends the data; the key has no user ID and a garbled subpacket area"},
    {"corpus/interop/data_certificates_john-secret.pgp", EOF_MSG, {},
     "\tRSA q(4866 bits) - ...",
     "v3 secret key damaged by end-of-line conversion: a 0D was put before a 0A inside the MPI p"},
    {"corpus/rnp/src_tests_data_test_fuzz_keyring_crash-7ff10f10a95b78461d6f3578f5f99e870c792b9f", EOF_MSG, {},
     "\tRSA d(46335 bits) - ...", "41 octets: a v3 secret subkey whose MPI d claims 46335 bits"},
    {"corpus/rnp/src_tests_data_test_key_validity_alice-sigs-malf.pgp", EOF_MSG, {},
     "\tKey ID - 0x840C", "after two signatures a 124-octet one-pass signature with 6 octets left"},
    {"corpus/rnp/src_tests_data_test_messages_message.txt.cleartext-malf", EOF_MSG, {},
     "\tRSA m^d mod n(1279 bits) - ...", "the signature value claims 1279 bits where 128 octets are left"},
    {"corpus/rnp/src_tests_data_test_messages_message_mdc_8k_cut1.pgp", EOF_MSG, {},
     "New: \t(33 bytes) partial end\n", "a message cut inside the last chunk of its encrypted data"},
    {"corpus/rnp/src_tests_data_test_partial_length_pubring.gpg.partial", EOF_MSG, {},
     "\tRSA e(35072 bits) - ...",
     "a key packet with partial body lengths: the chunk length 0x89 is read as part of the MPI e"},
    {"corpus/rpgp/tests_fuzz_crash-1b1482d11c52075aabfc75256626a56c607787f3", EOF_MSG, {},
     "\tString - ...", "fuzzer input: a marker packet of 2192 octets near the end"},
    {"corpus/rpgp/tests_fuzz_minimized-from-82b02bbac39a10c7b98d020f78153ffb75c94607", EOF_MSG, {},
     "New: unknown(tag 25)(163 bytes)\n", "28 octets, the last header announcing 163"},
    {"corpus/go-crypto/openpgp_test_data_sym-corrupted-message-invalid-sig-header.asc", EOF_MSG, {},
     "New: unknown(tag 39)(1073741824 bytes) partial start\n",
     "corrupted on purpose: after the encrypted data, octets that frame as a chunk of 2^30"},

    // Complete listings with a warning: radix-64 data with neither pad nor
    // checksum, ended by the '-' of the tail line.
    {"corpus/rnp/src_tests_data_RFC9580_A.12.1.v4-skesk-argon2-aes128.asc", "", {BAD_CHAR},
     "\t\t(plain text + MDC SHA1(20 bytes))\n", "armor without checksum (RFC 9580 style)"},
    {"corpus/go-crypto/openpgp_test_data_argon2-sym-message.asc", "", {BAD_CHAR},
     "\t\t(plain text + MDC SHA1(20 bytes))\n", "armor without checksum"},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v4-eddsa-sample-pk.asc", "", {BAD_CHAR},
     "\tUnknown signature(pub 27)\n", "armor without checksum"},
};
// clang-format on

// For a build with zlib and libbz2 (VORPEX_COMPRESSION), which lists the
// packets inside compressed data of algorithms 0 to 3: what the files that
// a build without compression stops at such data do instead. An entry here takes the
// place of the file's entry in EARLY; one with neither a fatal diagnostic
// nor warnings lists to the end, its tail the last line of the packets
// inside.
// clang-format off
const Early INFLATED[] = {
    // Messages that list to the end.
    {"corpus/gnupg/tests_openpgp_4gb-packet.asc", "", {},
     "\tLiteral - ...\n",
     "BZip2 data: one-pass signature, then literal data of length 0xFFFFFFFF, which runs to the end of the inflated data"},
    {"corpus/gnupg/tests_openpgp_samplemsgs_signed-1-key-2.gpg", "", {},
     "\tUnknown signature(pub 22)\n", "ZIP data: one-pass signature, literal data, EdDSA signature"},
    {"corpus/rnp/src_tests_data_test_large_packet_4g.bzip2.gpg", "", {},
     "\tUnknown signature(pub 19)\n",
     "BZip2 data: one-pass signature, 4 GiB of literal data in partial chunks, ECDSA signature"},
    {"corpus/rnp/src_tests_data_test_messages_message.txt.signed-mimemode", "", {},
     "\tUnknown signature(pub 22)\n", "ZIP data: one-pass signature, literal data of format 'm', EdDSA signature"},
    {"corpus/rnp/src_tests_data_test_partial_length_message.txt.partial-1g", "", {},
     "\tUnknown signature(pub 19)\n",
     "BZip2 data: one-pass signature, literal data whose first chunk is 1 GiB, ECDSA signature"},
    {"corpus/pgpy/tests_testdata_packets_08.bzip2.compressed", "", {},
     "\tLiteral - ...\n", "BZip2 data: literal data"},
    {"corpus/pgpy/tests_testdata_packets_08.uncompressed.compressed", "", {},
     "\tLiteral - ...\n", "algorithm 0, data stored as it is: literal data"},
    {"corpus/bc-java/pg_src_test_resources_org_bouncycastle_openpgp_test_dsa_sigs_dsa-2048-224-sign.gpg", "", {},
     "\t\t-> hash(DSA q bits)\n", "ZIP data: one-pass signature, literal data, DSA signature"},
    {"corpus/openpgp-php/tests_data_compressedsig-bzip2.gpg", "", {},
     "\t\t-> PKCS-1\n", "BZip2 data: one-pass signature, literal data, RSA signature"},
    {"data/gpg/compressed-bzip2.gpg", "", {},
     "\t\t-> PKCS-1\n", "gpg --sign, BZip2: one-pass signature, literal data, signature"},
    {"data/gpg/compressed-zip.gpg", "", {},
     "\t\t-> PKCS-1\n", "gpg --sign, ZIP: one-pass signature, literal data, signature"},
    {"data/gpg/compressed-zlib.asc", "", {},
     "\t\t-> PKCS-1\n", "gpg --sign, ZLIB, armored: one-pass signature, literal data, signature"},
    {"data/gpg/compressed-zlib.gpg", "", {},
     "\t\t-> PKCS-1\n", "gpg --sign, ZLIB: one-pass signature, literal data, signature"},

    // Nesting past the bound.
    {"corpus/rnp/src_tests_data_test_messages_message.compr.128-rounds", "", {NESTED},
     "\tComp alg - ZLIB <RFC1950>(comp 2)\n",
     "128 compressed packets one inside the other: eight levels are listed, the ninth is named and passed over"},
    {"corpus/rnp/src_tests_data_test_messages_message.zlib-quine", EOF_MSG, {NESTED},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n",
     "a ZIP packet of 180 octets that inflates to its first 179: the ninth level's body, passed over, runs one octet "
     "past the inflated data"},
    {"corpus/rnp/src_tests_data_test_stream_armor_misc_headers.asc", EOF_MSG, {NESTED},
     "\tComp alg - ZIP <RFC1951>(comp 1)\n", "armored, the same ZIP packet as message.zlib-quine"},
    {"corpus/rpgp/tests_quine.out", TRUNCATED, {NESTED},
     "New: ",
     "a ZIP packet that inflates to itself, but whose deflate data runs 3 octets past its length of 176: each "
     "level's data is cut short, which shows after the ninth level has been passed over"},

    // Data that inflates to a packet cut short.
    {"corpus/rnp/src_tests_data_test_fuzz_dump_timeout-7e498daecad7ee646371a466d4a317c59fe7db89", EOF_MSG, {},
     "\tVer 241 - unknown\n",
     "fuzzer input: ZIP data holding a partial ZIP packet that inflates to a 7-octet signature with 3 octets of body"},
    {"corpus/rnp/src_tests_data_test_fuzz_verify_timeout-5229070269153280", EOF_MSG, {},
     "New: ", "12 octets: ZIP data that inflates to the single octet c3, a header without its length"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_outofmemory-5570076898623488", EOF_MSG, {},
     "\tPrivate - ...\n",
     "fuzzer input: a partial ZLIB packet whose first chunk claims 65536 octets of the 3187; its data ends with a "
     "private packet that runs to the end, and passing over the rest of the chunk meets the end of the input"},

    // Compressed data that the decompressor rejects or that is cut short.
    {"corpus/rnp/src_tests_data_test_fuzz_dump_timeout-6462239459115008", CORRUPT, {},
     "Old: ",
     "46 octets: a BZip2 block of octets aa, listed as 146542 marker packets of negative length until libbz2 "
     "rejects the data"},
    {"corpus/rnp/src_tests_data_test_fuzz_dump_clusterfuzz-testcase-minimized-fuzz_dump-5757362284265472", TRUNCATED,
     {}, "\tComp alg - ZIP <RFC1951>(comp 1)\n",
     "fuzzer input: stored deflate blocks holding a ZIP packet of length 0, whose algorithm octet comes after its "
     "empty body, and no data"},
    {"corpus/rnp/src_tests_data_test_fuzz_verify_detached_outofmemory-23094cb781b2cf6d1749ebac8bd0576e51440498-z",
     TRUNCATED, {}, "\t\t-> m = sym alg(1 byte) + checksum(2 bytes) + PKCS-1 block type 02\n",
     "fuzzer input: ZIP data holding a ZIP packet of 78 octets whose deflate data goes on past them, after it has "
     "inflated to 54 session key packets"},
    {"corpus/rnp/src_tests_data_test_stream_z_128mb.zip.cut", TRUNCATED, {},
     "New: \t(8192 bytes) partial continue\n",
     "a partial ZIP packet cut after 20000 octets, inside the literal data of a signed message"},
};
// clang-format on

// Files whose compressed data inflates to gigabytes: decompressing them
// takes seconds, so a build that lists inside compressed data lists them
// once, with -u (the 1 GiB literal would be shown by -l).
const std::set<std::string> INFLATE_TO_GIGABYTES = {
    "corpus/rnp/src_tests_data_test_large_packet_4g.bzip2.gpg",
    "corpus/rnp/src_tests_data_test_partial_length_message.txt.partial-1g",
};

const Early* find_in(const Early* begin, const Early* end, const std::string& file) {
  for (const Early* e = begin; e != end; ++e)
    if (e->file == file) return e;
  return nullptr;
}

const Early* default_early_for(const std::string& file) { return find_in(std::begin(EARLY), std::end(EARLY), file); }
const Early* inflated_for(const std::string& file) { return find_in(std::begin(INFLATED), std::end(INFLATED), file); }

// The entry for this build, if the file has one.
const Early* early_for(const std::string& file) {
  const Early* inflated = compression_built ? inflated_for(file) : nullptr;
  return inflated ? inflated : default_early_for(file);
}

// Option sets that reach the paths which show bytes instead of "...".
const std::vector<std::vector<std::string>> OPTION_SETS = {
    {"-u"}, {}, {"-i"}, {"-l", "-m", "-p"}, {"-g", "-i", "-l", "-m", "-p", "-u"},
};

std::vector<std::string> manifest_files() {
  std::istringstream in(read_test_file("corpus/MANIFEST.tsv"));
  std::vector<std::string> files;
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line))
    if (!line.empty()) files.push_back("corpus/" + line.substr(0, line.find('\t')));
  return files;
}

// Every data file made with gpg: not its notes (.md), not gpg's own listings
// (.txt), not dot-files.
std::vector<std::string> gpg_files() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test_path("data/gpg"))) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && name[0] != '.' && ext != ".txt" && ext != ".md") files.push_back("data/gpg/" + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> all_files() {
  std::vector<std::string> files = manifest_files();
  const std::vector<std::string> gpg = gpg_files();
  files.insert(files.end(), gpg.begin(), gpg.end());
  return files;
}

// The last line, with its newline if it has one; "" for no output.
std::string last_line(const std::string& out) {
  if (out.empty()) return "";
  const size_t nl = out.rfind('\n', out.size() - 2);
  return nl == std::string::npos ? out : out.substr(nl + 1);
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_header(const std::string& line) { return starts_with(line, "Old: ") || starts_with(line, "New: "); }

size_t header_count(const std::string& out) {
  size_t n = 0;
  for (const std::string& line : lines_of(out)) n += is_header(line);
  return n;
}

bool is_compressed_header(const std::string& line) {
  return is_header(line) && line.find("Compressed Data Packet(tag 8)") != std::string::npos;
}

size_t compressed_count(const std::string& out) {
  size_t n = 0;
  for (const std::string& line : lines_of(out)) n += is_compressed_header(line);
  return n;
}

// Whether the listing agrees with the diagnostic that ended the run.
testing::AssertionResult agrees(const std::string& fatal, const std::string& out) {
  const std::string last = last_line(out);
  const std::vector<std::string> lines = lines_of(out);
  if (fatal.empty()) {
    if (!out.empty() && out.back() == '\n') return testing::AssertionSuccess();
    return testing::AssertionFailure() << "a complete listing ends with a newline";
  }
  if (fatal == NO_BOUNDARY || fatal == NO_ARMOR) {
    // The armor search comes before the first packet.
    if (out.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "nothing is listed before the armor is found";
  }
  if (fatal == NO_ZLIB) {
    if (lines.size() >= 2 && starts_with(last, "\tComp alg - ") && ends_with(last, "\n") &&
        lines[lines.size() - 2].find("Compressed Data Packet(tag 8)") != std::string::npos)
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the listing ends with a compressed packet's algorithm line";
  }
  if (diagnostic_matches(diagnostic::UNKNOWN_VERSION, fatal)) {
    const size_t digits = fatal.find_first_of("0123456789");
    const std::string v = fatal.substr(digits, fatal.find_first_not_of("0123456789", digits) - digits);
    bool key_header = false;
    for (const char* name : {"Public Key Packet(tag 6)", "Secret Key Packet(tag 5)", "Secret Subkey Packet(tag 7)",
                             "Public Subkey Packet(tag 14)"})
      key_header |= lines.size() >= 2 && is_header(lines[lines.size() - 2]) &&
                    lines[lines.size() - 2].find(name) != std::string::npos;
    if (key_header && last == "\tVer " + v + " - ") return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the listing ends with the version of a key packet, " << v;
  }
  if (fatal == EOF_MSG) {
    // The input ended while octets were being taken: inside a line, or
    // inside a body or chunk whose length the last line announced.
    if (out.empty() || !ends_with(out, "\n") || ends_with(last, "bytes)\n") || ends_with(last, "partial start\n") ||
        ends_with(last, "partial continue\n") || ends_with(last, "partial end\n"))
      return testing::AssertionSuccess();
    if (compression_built) {
      // Inside compressed data the end also comes where the listing shows
      // no length: in the rest of a compressed body, passed over after a
      // packet inside that runs to the end of its stream or after a
      // compressed packet nested too deeply; or in the body of a signature
      // of unknown version, which is passed over.
      std::string header;
      for (const std::string& line : lines)
        if (is_header(line)) header = line;
      if (ends_with(header, "(until eof)") || starts_with(last, "\tComp alg - ") ||
          (starts_with(last, "\tVer ") && ends_with(last, " - unknown\n")))
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the end of the input comes inside something the listing began";
  }
  if (compression_built && (fatal == CORRUPT || fatal == TRUNCATED)) {
    // The decompressor fails on the data of a compressed packet listed.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      if (is_compressed_header(lines[i]) && starts_with(lines[i + 1], "\tComp alg - "))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the listing shows the compressed packet whose data fails";
  }
  return testing::AssertionFailure() << "not a diagnostic of the program: " << fatal;
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST_P(Corpus, ListsOrStopsForItsReason) {
  const std::string& file = GetParam();
  const std::string input = read_test_file(file);
  const Early* early = early_for(file);
  const std::string fatal = early ? early->fatal : "";
  std::string err;
  if (early) {
    for (const std::string& w : early->warnings) err += "vorpex: " + w + "\n";
    if (!fatal.empty()) err += "vorpex: " + fatal + "\n";
  }
  SCOPED_TRACE(early ? "expected because: " + early->why : "expected to list to the end");

  // What compressed data inflates to is not bounded by the input.
  const bool inflated = compression_built && inflated_for(file) != nullptr;
  const size_t option_sets = compression_built && INFLATE_TO_GIGABYTES.count(file) ? 1 : OPTION_SETS.size();
  size_t headers = 0;
  for (size_t i = 0; i < option_sets; ++i) {
    const std::vector<std::string>& args = OPTION_SETS[i];
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE("options: " + shown);

    const Result r = run(args, input);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, fatal.empty() ? 0 : 1);
    EXPECT_TRUE(agrees(fatal, r.out)) << last_line(r.out);
    if (!inflated) {
      EXPECT_LE(r.out.size(), 4096 + 64 * input.size()) << "the listing is bounded by the input";
    }
    if (i == 0 && early) {
      EXPECT_EQ(last_line(r.out), early->tail);
    }
    // The warning comes with the compressed packet one level past the
    // bound, and every level up to it is listed.
    if (early && std::find(early->warnings.begin(), early->warnings.end(), NESTED) != early->warnings.end()) {
      EXPECT_GE(compressed_count(r.out), size_t{MAX_COMPRESSION_NESTING} + 1);
    }

    // The options change how octets are shown, never which are read.
    if (i == 0) headers = header_count(r.out);
    EXPECT_EQ(header_count(r.out), headers);

    // With -g every octet of a text is shown printable, so every line is a
    // header line or a field line.
    if (std::find(args.begin(), args.end(), "-g") != args.end()) {
      for (const std::string& line : lines_of(r.out)) EXPECT_TRUE(is_header(line) || starts_with(line, "\t")) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(all_files()),
                         [](const auto& info) { return case_name(info.param); });

TEST(CorpusTable, NamesEachFileOnceAndOnlyFilesThatAreRun) {
  const std::vector<std::string> files = all_files();
  std::set<std::string> seen;
  for (const Early& e : EARLY) {
    EXPECT_NE(std::find(files.begin(), files.end(), e.file), files.end()) << e.file;
    EXPECT_TRUE(seen.insert(e.file).second) << "listed twice: " << e.file;
    EXPECT_TRUE(!e.fatal.empty() || !e.warnings.empty()) << "nothing unusual about " << e.file;
  }
}

// Every file that a build without compression stops at compressed data of a known
// algorithm has an entry for the build that lists inside, and only those.
TEST(CorpusTable, InflatedNamesTheFilesStoppedAtCompressedData) {
  std::set<std::string> seen;
  for (const Early& e : INFLATED) {
    const Early* stop = default_early_for(e.file);
    EXPECT_TRUE(stop && stop->fatal == NO_ZLIB) << "not stopped at compressed data without compression: " << e.file;
    EXPECT_TRUE(seen.insert(e.file).second) << "listed twice: " << e.file;
    EXPECT_NE(e.fatal, NO_ZLIB) << e.file;
  }
  for (const Early& e : EARLY) {
    if (e.fatal == NO_ZLIB && e.tail.find("unknown(comp ") == std::string::npos) {
      EXPECT_TRUE(seen.count(e.file)) << "no entry for the build that lists inside compressed data: " << e.file;
    }
  }
  for (const std::string& file : INFLATE_TO_GIGABYTES) EXPECT_TRUE(seen.count(file)) << file;
}

// The manifest and the folder agree, so no corpus file escapes the run.
TEST(CorpusManifest, NamesEveryFileOfTheFolder) {
  const std::vector<std::string> listed = manifest_files();
  std::set<std::string> on_disk;
  const std::filesystem::path root = test_path("corpus");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = std::filesystem::relative(entry.path(), root).generic_string();
    if (rel == "MANIFEST.tsv" || rel == "README.md" || entry.path().filename() == "LICENSE" ||
        entry.path().filename().string()[0] == '.')
      continue;
    on_disk.insert("corpus/" + rel);
  }
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), on_disk);
  EXPECT_EQ(listed.size(), on_disk.size()) << "a file is named twice in the manifest";
}

}  // namespace
