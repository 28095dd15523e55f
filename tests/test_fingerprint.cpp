// Computed fingerprints and key IDs: the tap that keeps a key packet's
// public part (every build), and, in a build with VORPEX_DIGESTS, the
// fingerprints and key IDs of real keys against what other OpenPGP software
// computes for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "packets.h"
#include "run.h"
#include "vorpex.h"

#ifdef VORPEX_COMPRESSION
#include <zlib.h>
#endif

namespace {

// ---- the tap ----

// Octets 0, 1, 2, ... 255, 0, 1, ... so that a span shows where it came from.
std::string counting(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xff);
  return s;
}

// The byte source on binary input from a file of `data`, outside a run.
class Tap : public testing::Test {
 protected:
  void open(const std::string& data) {
    file_ = file_with(data);
    run_ = std::make_unique<::Run>(file_, stdout, stderr);
    set_binary(*run_);
  }
  void TearDown() override {
    run_.reset();
    if (file_) std::fclose(file_);
  }
  // The run whose byte source the test reads.
  ::Run& source() { return *run_; }
  std::string taken() {
    std::span<const byte> s = tap_end(source());
    return {reinterpret_cast<const char*>(s.data()), s.size()};
  }

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<::Run> run_;
};

// 64 KiB is one block of binary input: the span runs across a refill.
TEST_F(Tap, KeepsTheOctetsAcrossARefill) {
  const std::string data = counting(3 << 16);
  open(data);
  Getc_skip(source(), (1 << 16) - 100);
  tap_begin(source());
  const byte* p;
  Getc(source());
  Getc_run(source(), &p, 50);
  Getc_skip(source(), 120);  // across the refill: skipped octets are kept too
  Getc(source());
  EXPECT_EQ(taken(), data.substr((1 << 16) - 100, 172));
  // Stopped: a refill later copies nothing, and a second end gives nothing.
  Getc_skip(source(), 1 << 16);
  EXPECT_EQ(taken(), "");
}

// The skip runs far past the block, where the octets would be passed over
// with a seek: with the tap on they are read, and counted.
TEST_F(Tap, GivesNothingPastItsCapacity) {
  open(counting(3 << 16));
  Getc(source());
  tap_begin(source());
  Getc_skip(source(), 1 << 17);
  EXPECT_EQ(taken(), "");
  // The next tap starts afresh.
  tap_begin(source());
  Getc(source());
  EXPECT_EQ(taken(), std::string(1, '\x01'));
}

// A decoder cut off at its body's end never ends its tap: once the stream
// has gone past that end, the tap gives nothing.
TEST_F(Tap, GivesNothingOnceTheStreamPassedTheBodyEnd) {
  open(counting(1000));
  Getc(source());
  fence_push(source(), 10);
  tap_begin(source());
  Getc(source());
  fence_pop(source());
  Getc_skip(source(), 20);
  EXPECT_EQ(taken(), "");
  fence_push(source(), 10);
  tap_begin(source());
  Getc_skip(source(), 10);
  fence_pop(source());
  EXPECT_EQ(taken(), counting(1000).substr(22, 10));
}

// ---- the listing ----

const std::string RSA_PUB = "data/gpg/rsa-pub.gpg";
const std::string RSA_E_LINE = "\tRSA e(17 bits) - ...\n";
const std::string RSA_PRIMARY_LINES =
    "\tComputed fingerprint - 94 b5 a7 2f b1 18 11 8e 30 04 1d f1 b0 45 3d cc 3b a6 50 bf \n"
    "\tComputed key ID - 0xB0453DCC3BA650BF\n";

TEST(Fingerprint, TheClassicListingHasNone) {
  Result r = run_with_digests({"-u", test_path(RSA_PUB)}, "");
  EXPECT_EQ(r.out.find("Computed"), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

TEST(Fingerprint, HelpSaysWhatTheBuildComputes) {
  Result r = run({"--help"}, "");
  EXPECT_NE(r.out.find(digests_built ? "with the computed fingerprint and key ID of each key"
                                     : "(computed fingerprints need a build with VORPEX_DIGESTS)"),
            std::string::npos)
      << r.out;
}

#ifndef VORPEX_DIGESTS

TEST(Fingerprint, ABuildWithoutDigestsListsNone) {
  Result r = run_with_digests({"--modern", "-u", test_path(RSA_PUB)}, "");
  EXPECT_EQ(r.out.find("Computed"), std::string::npos);
  EXPECT_EQ(r.status, 0);
}

#else

// The fingerprint and key ID of each key packet, in the order of the
// packets, as the peers write them (upper-case hex). An empty fingerprint
// marks a key of which only the key ID is known.
struct KeyPrint {
  std::string fingerprint;
  std::string key_id;
};

struct PeerCase {
  std::string file;
  std::vector<KeyPrint> keys;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.file; }

const KeyPrint RSA_PRIMARY = {"94B5A72FB118118E30041DF1B0453DCC3BA650BF", "B0453DCC3BA650BF"};
const KeyPrint RSA_SUBKEY = {"2F9A05ED2136749CCA7C78BAF4FAB1708617F6EC", "F4FAB1708617F6EC"};
const KeyPrint DSA_PRIMARY = {"2572F0FB41A32B5D1DFD0AFD81C9B8A1F54220D5", "81C9B8A1F54220D5"};
const KeyPrint ELGAMAL_SUBKEY = {"C7DF9D882C99C254ECDA95F424757B05A484AC17", "24757B05A484AC17"};
const KeyPrint ED25519_PRIMARY = {"BE61863CA0DD45AF64DFD6386A8EA9AD6916EA51", "6A8EA9AD6916EA51"};
const KeyPrint CV25519_SUBKEY = {"5B4DD197C7109309CDF2A2D7A5B8EB2AA13AA03B", "A5B8EB2AA13AA03B"};
const KeyPrint PGP263 = {"CCD99FD6A66E720FB8DEEB1B0E970899", "DC70C124A50283F1"};
const KeyPrint V5_PRIMARY = {"19347BC9872464025F99DF3EC2E0000ED9884892E1F7B3EA4C94009159569B54", "19347BC987246402"};
const KeyPrint V5_SUBKEY = {"E4557C2B02FFBF4B04F87401EC336AF7133D0F85BE7FD09BAEFD9CAEB8C93965", "E4557C2B02FFBF4B"};
const KeyPrint V6_PRIMARY = {"CB186C4F0609A697E4D52DFA6C722B0C1F1E27C18A56708F6525EC27BAD9ACC9", "CB186C4F0609A697"};
const KeyPrint V6_SUBKEY = {"12C83F1E706F6308FE151A417743A1F033790E93E9978488D1DB378DA9930885", "12C83F1E706F6308"};

// How each value was obtained:
// - v3: GnuPG 1.4.23 (Debian gnupg1), `gpg1 --with-colons --with-fingerprint FILE`
//   (GnuPG 2.2 skips v3 keys; RNP 0.16 puts length octets into the MD5 input);
// - v4: GnuPG 2.2.40, `gpg --with-colons --import-options show-only --import FILE`,
//   and Sequoia sq 0.27, `sq inspect FILE`, which agree where both list a key (sq
//   leaves out some subkeys, e.g. revoked ones, but lists none differently);
//   the v4 Ed25519 key of algorithm 27: sq and OpenPGP.js;
// - v5 and v6: OpenPGP.js 6.3.2 (npm openpgp), readKeys with
//   config.enableParsingV5Entities, then getFingerprint() and getKeyID() of the
//   key and its subkeys (the v5 sample's also stand in its file's header, as
//   GnuPG 2.4 lists them);
// - keys of the post-quantum algorithms, which no peer here knows: the
//   issuer fingerprint subpacket of the primary key's self-signatures, and the
//   recipient of the PKESK in the sample message encrypted to the subkey
//   (rnp's draft-ietf-openpgp-pqc/*-sample-message*.asc): for the v6 ML-KEM
//   subkey a v6 PKESK with its fingerprint, for the v4 one a v3 PKESK with its
//   key ID.
const std::vector<PeerCase> PEER_CASES = {
    {"corpus/gnupg/tests_openpgp_pgp263-test.pub.asc", {PGP263}},
    {"corpus/gnupg/tests_openpgp_pgp263-test.sec.asc", {PGP263}},
    {"corpus/interop/data_certificates_john.pgp", {{"B7AF2DF41BD81DF0167A27A432D1778F", "554FE2CC2D28B459"}}},
    // Armored: the public part runs across refills of the 512-octet block.
    {"data/gpg/rsa-pub.asc", {RSA_PRIMARY, RSA_SUBKEY}},
    {"data/gpg/rsa-sec.gpg", {RSA_PRIMARY, RSA_SUBKEY}},
    {"data/gpg/dsa-elg-sec.gpg", {DSA_PRIMARY, ELGAMAL_SUBKEY}},
    {"data/gpg/ecc-sec.gpg", {ED25519_PRIMARY, CV25519_SUBKEY}},
    {"data/gpg/keyring.gpg",
     {RSA_PRIMARY,
      RSA_SUBKEY,
      DSA_PRIMARY,
      ELGAMAL_SUBKEY,
      ED25519_PRIMARY,
      CV25519_SUBKEY,
      {"44555715D592A4B0CE53EB19EE4A1634060C3465", "EE4A1634060C3465"},
      {"1D766C1890E828F261B9BF6867A159C5A5723464", "67A159C5A5723464"}}},
    {"corpus/gnupg/tests_openpgp_samplekeys_ecc-sample-1-pub.asc",
     {{"502D1A5365D1C0CAA69945390BA52DF0BAA59D9C", "0BA52DF0BAA59D9C"},
      {"C3DC0554FF5EEF325081D6E377CEB7A34089AB73", "77CEB7A34089AB73"}}},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v4-eddsa-sample-pk.asc",
     {{"342E5DB2DE345215CB2C944F7102FFED3B9CF12D", "7102FFED3B9CF12D"}, {"", "A4F95F985ED61A51"}}},
    {"corpus/gnupg/tests_openpgp_samplekeys_v5-sample-1-pub.asc", {V5_PRIMARY, V5_SUBKEY}},
    {"corpus/gnupg/tests_openpgp_samplekeys_v5-sample-1-sec.asc", {V5_PRIMARY, V5_SUBKEY}},
    {"corpus/rnp/src_tests_data_test_stream_key_load_v5-rsa-pub.asc",
     {{"B856A4197113D431927B925248F026615F9F390B26BC1676E81F072C70F539E9", "B856A4197113D431"},
      {"2D400055B0345C33363F03A72F4D2363C18298ED005780BFB2C4351FEE15446C", "2D400055B0345C33"}}},
    {"corpus/rnp/src_tests_data_RFC9580_A.3.transferable-pubkey-v6.asc", {V6_PRIMARY, V6_SUBKEY}},
    {"corpus/rnp/src_tests_data_RFC9580_A.4.transferable-seckey-v6.asc", {V6_PRIMARY, V6_SUBKEY}},
    {"corpus/rpgp/tests_rfc9580_v6-ed448-x448_tsk.asc",
     {{"87D0E62B8E5F944C0091C22BCF6A99F1732C81D587FBA861501293573A701B2D", "87D0E62B8E5F944C"},
      {"5079022B76B09C30B95CA76F0FFF16979EC4176C6398277D0A75CE0759C4DCED", "5079022B76B09C30"}}},
    {"corpus/rpgp/tests_rfc9580_v6-rsa_tsk.asc",
     {{"07B5CE3B900EC2BC207F05AD1BA71037170B5DFA2542E4E36621D329F1177AAB", "07B5CE3B900EC2BC"},
      {"13F271F63CD389330F9EE27FD842AD8A205A38B7FDF9835684BA6EB6AD4E918B", "13F271F63CD38933"}}},
    {"corpus/rnp/src_tests_data_draft-ietf-openpgp-pqc_v6-mldsa-65-sample-pk.asc",
     {{"A3E2E14B6A493FF930FB27321F125E9A6880338BE9FB7DA3AE065EA65793242F", "A3E2E14B6A493FF9"},
      {"7DAE8FBCE23022607167AF72A002E774E0CA379A2D7AE072384E1E8FDE3265E4", "7DAE8FBCE2302260"}}},
};

// The computed values of a modern listing, in the peers' form: the
// fingerprint's octets without blanks and the key ID without "0x", both in
// upper case.
std::vector<KeyPrint> computed(const std::string& listing) {
  const std::string fpr_label = "\tComputed fingerprint - ";
  const std::string id_label = "\tComputed key ID - 0x";
  std::vector<KeyPrint> keys;
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    at = end + 1;
    if (line.starts_with(fpr_label)) {
      std::string hex_text;
      for (char c : line.substr(fpr_label.size()))
        if (c != ' ') hex_text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      keys.push_back({hex_text, ""});
    } else if (line.starts_with(id_label) && !keys.empty()) {
      keys.back().key_id = line.substr(id_label.size());
    }
  }
  return keys;
}

class PeerFingerprints : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerFingerprints, EqualThePeers) {
  const PeerCase& c = GetParam();
  Result r = run_with_digests({"--modern", "-u", test_path(c.file)}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<KeyPrint> got = computed(r.out);
  ASSERT_EQ(got.size(), c.keys.size()) << r.out;
  for (size_t i = 0; i < got.size(); ++i) {
    if (!c.keys[i].fingerprint.empty()) {
      EXPECT_EQ(got[i].fingerprint, c.keys[i].fingerprint) << "key " << i;
    }
    EXPECT_EQ(got[i].key_id, c.keys[i].key_id) << "key " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, PeerFingerprints, testing::ValuesIn(PEER_CASES),
                         [](const auto& info) { return case_name(info.param.file); });

// Right after the last public field, before the secret part.
TEST(Fingerprint, LinesFollowThePublicPart) {
  Result pub = run_with_digests({"--modern", "-u", test_path(RSA_PUB)}, "");
  EXPECT_NE(pub.out.find(RSA_E_LINE + RSA_PRIMARY_LINES + "Old: User ID Packet"), std::string::npos) << pub.out;
  Result sec = run_with_digests({"--modern", "-u", test_path("data/gpg/rsa-sec.gpg")}, "");
  EXPECT_NE(sec.out.find(RSA_E_LINE + RSA_PRIMARY_LINES + "\tSym alg - AES with 128-bit key(sym 7)\n"),
            std::string::npos)
      << sec.out;
}

TEST(Fingerprint, JsonMembers) {
  Result r = run_with_digests({"--json", test_path(RSA_PUB)}, "");
  // The last members of the key's fields, with no octets of their own.
  EXPECT_NE(r.out.find(R"("rsa_e":{"offset":267,"length":5,"bits":17},)"
                       R"("computed_fingerprint":{"hex":"94b5a72fb118118e30041df1b0453dcc3ba650bf"},)"
                       R"("computed_key_id":{"value":"b0453dcc3ba650bf"}},"length":272})"),
            std::string::npos)
      << r.out;
}

// The harness leaves the computed lines out of what run returns, so that
// the expected listings of other tests serve both builds.
TEST(Fingerprint, RunLeavesThemOut) {
  Result with = run_with_digests({"--modern", "-u", test_path(RSA_PUB)}, "");
  Result without = run({"--modern", "-u", test_path(RSA_PUB)}, "");
  EXPECT_EQ(without.out.find("Computed"), std::string::npos);
  std::string expected = with.out;
  for (size_t at; (at = expected.find(RSA_PRIMARY_LINES)) != std::string::npos;)
    expected.erase(at, RSA_PRIMARY_LINES.size());
  EXPECT_EQ(computed(without.out).size(), 0u);
  EXPECT_EQ(computed(expected).size(), 1u);  // the subkey's
  Result json = run({"--json", test_path(RSA_PUB)}, "");
  EXPECT_EQ(json.out.find("computed_"), std::string::npos);
}

// The key packets of rsa-pub.gpg after `before`, which places them in the
// stream: a refill of the block falls inside the public part.
std::string keys_after(const std::string& before) { return before + read_test_file(RSA_PUB); }

TEST(Fingerprint, PublicPartAcrossABinaryRefill) {
  // The primary key's body starts 150 octets before the end of the first
  // 64 KiB block.
  Result r = run_with_digests({"--modern", "-u"}, keys_after(filler((1 << 16) - 153)));
  EXPECT_EQ(computed(r.out).size(), 2u);
  EXPECT_NE(r.out.find(RSA_E_LINE + RSA_PRIMARY_LINES), std::string::npos) << r.out;
}

#ifdef VORPEX_COMPRESSION

// Inside compressed data the packets come from a nested stream with a block
// of its own (32 KiB), refilled from the enclosing stream's block (64 KiB)
// meanwhile; only the nested stream's octets belong to the key.
TEST(Fingerprint, PublicPartInsideCompressedData) {
  // Stored (algorithm 0) behind 7 octets of header and algorithm, the key's
  // body runs across the nested stream's refill at 32 KiB, which takes the
  // last octets of the input's first 64 KiB block and refills that too.
  const std::string inner = keys_after(filler((1 << 15) - 160)) + filler(1 << 15);
  Result stored = run_with_digests({"--modern", "-u"}, packet(8, '\0' + inner));
  EXPECT_NE(stored.out.find(RSA_E_LINE + RSA_PRIMARY_LINES), std::string::npos) << stored.out;
  EXPECT_EQ(computed(stored.out).size(), 2u);

  std::vector<Bytef> z(compressBound(inner.size()));
  uLongf z_len = z.size();
  ASSERT_EQ(compress2(z.data(), &z_len, reinterpret_cast<const Bytef*>(inner.data()), inner.size(), 9), Z_OK);
  std::string zlib_body(reinterpret_cast<const char*>(z.data()), z_len);
  Result zlib = run_with_digests({"--modern", "-u"}, packet(8, '\2' + zlib_body));
  EXPECT_NE(zlib.out.find(RSA_E_LINE + RSA_PRIMARY_LINES), std::string::npos) << zlib.out;
  EXPECT_EQ(computed(zlib.out).size(), 2u);
}

#endif  // VORPEX_COMPRESSION

#endif  // VORPEX_DIGESTS

}  // namespace
