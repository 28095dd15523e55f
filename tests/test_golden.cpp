// Whole listings of real files, one of each kind of key, signature and
// message: each is compared with its expected listing in tests/golden/, which
// was checked field by field against gpg's own listing of the same file
// (tests/golden/README.md says what was compared). "-u" keeps the times
// independent of the time zone.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

struct Golden {
  std::string name;   // tests/golden/<name>.txt
  std::string input;  // below tests/
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

const Golden GOLDEN[] = {
    {"v3-key", "corpus/interop/data_certificates_john.pgp"},
    {"rsa-pub", "data/gpg/rsa-pub.gpg"},
    {"dsa-elg-pub", "data/gpg/dsa-elg-pub.gpg"},
    {"ecc-pub", "corpus/gnupg/tests_openpgp_samplekeys_ecc-sample-1-pub.asc"},
    {"rsa-sec", "data/gpg/rsa-sec.gpg"},
    {"rsa-sec-plain", "data/gpg/rsa-sec-plain.gpg"},
    {"signed", "data/gpg/signed-uncompressed.gpg"},
    {"clearsigned", "data/gpg/clearsigned.asc"},
    {"pkesk-seipd", "corpus/pgpy/tests_testdata_messages_message.rsa.dsa.cam128.asc"},
    {"skesk-seipd", "data/gpg/encrypted-sym.gpg"},
    {"skesk-sed", "corpus/openpgp-php/tests_data_symmetric-blowfish.gpg"},
    {"photo-id", "data/gpg/photo-pub.gpg"},
    {"revocation-cert", "data/gpg/revoke-cert.asc"},
    {"designated-revoker", "data/gpg/revoker-pub.gpg"},
};

class GoldenListing : public testing::TestWithParam<Golden> {};

TEST_P(GoldenListing, MatchesTheCheckedListing) {
  const Golden& g = GetParam();
  const Result expected{read_test_file("golden/" + g.name + ".txt"), "", 0};
  EXPECT_EQ(run({"-u"}, read_test_file(g.input)), expected) << g.input;
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenListing, testing::ValuesIn(GOLDEN), CaseName());

}  // namespace
