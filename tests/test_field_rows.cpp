// The field rows and the printers' verbs, written straight to a run: the
// number forms that replace the listing's "%02x" and "%2d", and scopes
// closed when they end but left to the record's end when a diagnostic
// unwinds them (the record's end closes what is open).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "json.h"
#include "run.h"

namespace {

// What `write` lists through a run of its own, as text or as JSON.
template <class Write>
std::string listed(bool json, Write write) {
  FILE* out = std::tmpfile();
  auto run = std::make_unique<::Run>(stdin, out, stderr);  // too large for the stack
  ::Run& r = *run;
  if (json) {
    r.jsonflag = 1;
    r.listing_printer = &r.json_printer;
  }
  // Written out at each newline, as to a terminal, and at the end.
  r.output.out_line_hooks = output_state::LINE_FLUSH;
  write(r);
  output_flush(r);
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

constexpr Field CLASS_HEX{"class", "\tClass - Unknown class(", ")\n", Digits::hex2};
constexpr Field REASON_WIDTH2{"reason", "\tReason - Unknown reason(", ")\n", Digits::width2};
constexpr Field VERSION{"version", "\tVer ", " - "};

struct NumberCase {
  const Field* row;
  long long value;
  const char* text;
};

TEST(FieldRows, NumbersAsTheListingWritesThem) {
  const NumberCase cases[] = {
      {&CLASS_HEX, 0x5, "\tClass - Unknown class(05)\n"},      {&CLASS_HEX, 0xab, "\tClass - Unknown class(ab)\n"},
      {&REASON_WIDTH2, 7, "\tReason - Unknown reason( 7)\n"},  {&REASON_WIDTH2, 42, "\tReason - Unknown reason(42)\n"},
      {&REASON_WIDTH2, -3, "\tReason - Unknown reason(-3)\n"}, {&VERSION, 4, "\tVer 4 - "},
      {&VERSION, 5000000000LL, "\tVer 5000000000 - "},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(listed(false, [&](::Run& r) { print_number(r, *c.row, c.value); }), c.text) << c.value;
    std::string json = listed(true, [&](::Run& r) {
      json_record_open(r, "test");
      json_open_fields(r);
      print_number(r, *c.row, c.value);
      json_record_close(r);
    });
    // No octets were read for the value: its range is empty.
    EXPECT_NE(json.find("{\"" + std::string(c.row->key) +
                        "\":{\"offset\":0,\"length\":0,\"value\":" + std::to_string(c.value) + "}}"),
              std::string::npos)
        << json;
  }
}

constexpr Field KDF{"kdf_parameters", "\tKDF parameters(", "):\n"};
constexpr Field HASH{"hash", "\t\tHash - "};

// A scope's fields nest in it; one that a diagnostic unwinds is not closed
// by its end, so the levels it left open are the record's to close.
TEST(FieldRows, ScopesCloseAtTheirEndButNotWhenUnwound) {
  auto write = [](::Run& r, bool unwound) {
    json_record_open(r, "test");
    json_open_fields(r);
    size_t depth = json_depth(r);
    try {
      Scope kdf(r, KDF, 3, "", "3");
      print_number(r, HASH, 8);
      if (unwound) throw std::runtime_error("ended");
    } catch (const std::runtime_error&) {
      EXPECT_EQ(json_depth(r), depth + 2);  // the field and its "fields"
    }
    json_record_close(r);
  };
  std::string text = listed(false, [&](::Run& r) {
    Scope kdf(r, KDF, 3, "", "3");
    print_number(r, HASH, 8);
  });
  EXPECT_EQ(text, "\tKDF parameters(3):\n\t\tHash - 8\n");
  std::string closed = listed(true, [&](::Run& r) { write(r, false); });
  EXPECT_NE(closed.find(R"({"kdf_parameters":{"offset":0,"length":0,"value":3,)"
                        R"("fields":{"hash":{"offset":0,"length":0,"value":8}}}})"),
            std::string::npos)
      << closed;
  EXPECT_EQ(listed(true, [&](::Run& r) { write(r, true); }), closed);
}

}  // namespace
