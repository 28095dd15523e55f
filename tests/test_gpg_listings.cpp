// vorpex against GnuPG: every file made with gpg that has gpg's own listing
// beside it (tests/data/*/NAME.gpg-list.txt, the output of
// `gpg --list-packets NAME`) is listed by vorpex, and the two listings must
// agree on what both show: the packets and their tags and lengths, versions,
// key IDs, times, algorithm identifiers, integer sizes, string-to-key fields,
// signature classes, subpacket types and lengths, hash prefixes, user IDs
// and literal data headers. Both listings are read into the same facts; the
// values must be equal, and a fact that one of them shows and the other does
// not must be one of the differences by design in the tables below, each with
// its reason. An unknown line of gpg's listing fails the test, so that
// nothing gpg shows is passed over unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "vorpex.h"

namespace {

// ---- what a listing shows ----

// One packet as a listing shows it: its tag and, by kind of fact, the values
// shown, in their order.
struct Packet {
  int tag = -1;
  std::map<std::string, std::vector<std::string>> shown;
  void add(const std::string& kind, const std::string& value) { shown[kind].push_back(value); }
  std::string first(const std::string& kind) const {
    auto it = shown.find(kind);
    return it == shown.end() || it->second.empty() ? "" : it->second.front();
  }
};
using Packets = std::vector<Packet>;

// Hex octets written with or without blanks, in either case, as one word.
std::string hex_word(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- gpg --list-packets ----

// Lines of gpg's listing that show nothing to compare: headings whose packet
// the header line already names, the body length again, gpg's own notes and
// the protected secret integers, of which gpg shows no size either.
const std::regex GPG_IGNORED(
    R"(:(public|secret)( sub)? key packet:|:literal data packet:|:encrypted data packet:|:packet 63: .*|)"
    R"(\tlength: \d+|\tmdc_method: \d+|\traw data: .*|\tskey\[\d+\]: \[v4 protected\])");

struct GpgPattern {
  std::regex line;
  std::function<void(Packet&, const std::smatch&)> read;
};

std::string s2k_type(const std::string& gpg_name) {
  return gpg_name == "iter+salt" ? "3" : gpg_name == "salted" ? "1" : "0";
}

const std::vector<GpgPattern>& gpg_patterns() {
  static const std::vector<GpgPattern> patterns = {
      {std::regex(R"(\tversion (\d+), algo (\d+), created (\d+), expires \d+)"),
       [](Packet& p, const std::smatch& m) {
         p.add("version", m[1]);
         p.add("pub alg", m[2]);
         p.add("created", m[3]);
       }},
      {std::regex(R"(\t[ps]key\[\d+\]: \[(\d+) bits\].*)"),
       [](Packet& p, const std::smatch& m) { p.add("mpi", m[1]); }},
      {std::regex(R"(\tkeyid: ([0-9A-F]{16}))"), [](Packet& p, const std::smatch& m) { p.add("key id", m[1]); }},
      {std::regex(
           R"(\t(iter\+salt|salted|simple) S2K, algo: (\d+), (SHA1 protection|simple checksum), hash: (\d+)(, salt: ([0-9A-F]+))?)"),
       [](Packet& p, const std::smatch& m) {
         p.add("sym alg", m[2]);
         p.add("s2k", s2k_type(m[1]));
         p.add("protection", m[3] == "SHA1 protection" ? "sha1" : "checksum");
         p.add("s2k hash", m[4]);
         if (m[6].matched) p.add("salt", hex_word(m[6]));
       }},
      {std::regex(R"(\tprotect count: (\d+) \((\d+)\))"),
       [](Packet& p, const std::smatch& m) { p.add("count", std::string(m[1]) + " (" + std::string(m[2]) + ")"); }},
      {std::regex(R"(\tprotect IV:\s+([0-9a-f ]+))"),
       [](Packet& p, const std::smatch& m) { p.add("iv", hex_word(m[1])); }},
      {std::regex(R"(\tchecksum: ([0-9a-f]+))"), [](Packet& p, const std::smatch& m) { p.add("checksum", m[1]); }},
      {std::regex(R"re(:user ID packet: "(.*)")re"), [](Packet& p, const std::smatch& m) { p.add("user id", m[1]); }},
      {std::regex(R"(:signature packet: algo (\d+), keyid ([0-9A-F]{16}))"),
       [](Packet& p, const std::smatch& m) {
         p.add("pub alg", m[1]);
         p.add("key id", m[2]);
       }},
      {std::regex(R"(\tversion (\d+), created (\d+), md5len \d+, sigclass (0x[0-9a-f]{2}))"),
       [](Packet& p, const std::smatch& m) {
         p.add("version", m[1]);
         p.add("created", m[2]);
         p.add("class", m[3]);
       }},
      {std::regex(R"(\tdigest algo (\d+), begin of digest ([0-9a-f]{2}) ([0-9a-f]{2}))"),
       [](Packet& p, const std::smatch& m) {
         p.add("hash alg", m[1]);
         p.add("hash prefix", std::string(m[2]) + std::string(m[3]));
       }},
      {std::regex(R"(\t(critical )?(hashed )?subpkt (\d+) len (\d+) \((.*)\))"),
       [](Packet& p, const std::smatch& m) {
         p.add("subpacket", std::string(m[2].matched ? "hashed " : "") + std::string(m[3]) + " len " +
                                std::string(m[4]) + (m[1].matched ? " critical" : ""));
         std::smatch e;
         const std::string what = m[5];
         static const std::regex embedded(R"(signature: v(\d+), class (0x[0-9a-f]{2}), algo (\d+), digest algo (\d+))");
         if (m[3] == "32" && std::regex_match(what, e, embedded))
           p.add("embedded signature", "v" + std::string(e[1]) + " class " + std::string(e[2]) + " pub " +
                                           std::string(e[3]) + " hash " + std::string(e[4]));
       }},
      {std::regex(R"(\tdata: \[(\d+) bits\])"), [](Packet& p, const std::smatch& m) { p.add("mpi", m[1]); }},
      {std::regex(R"(:onepass_sig packet: keyid ([0-9A-F]{16}))"),
       [](Packet& p, const std::smatch& m) { p.add("key id", m[1]); }},
      {std::regex(R"(\tversion (\d+), sigclass (0x[0-9a-f]{2}), digest (\d+), pubkey (\d+), last=(\d))"),
       [](Packet& p, const std::smatch& m) {
         p.add("version", m[1]);
         p.add("class", m[2]);
         p.add("hash alg", m[3]);
         p.add("pub alg", m[4]);
         p.add("last", m[5]);
       }},
      {std::regex(R"(:pubkey enc packet: version (\d+), algo (\d+), keyid ([0-9A-F]{16}))"),
       [](Packet& p, const std::smatch& m) {
         p.add("version", m[1]);
         p.add("pub alg", m[2]);
         p.add("key id", m[3]);
       }},
      {std::regex(R"(:symkey enc packet: version (\d+), cipher (\d+), aead \d+,s2k (\d+), hash (\d+))"),
       [](Packet& p, const std::smatch& m) {
         p.add("version", m[1]);
         p.add("sym alg", m[2]);
         p.add("s2k", m[3]);
         p.add("s2k hash", m[4]);
       }},
      {std::regex(R"(\tsalt ([0-9A-F]+), count (\d+) \((\d+)\))"),
       [](Packet& p, const std::smatch& m) {
         p.add("salt", hex_word(m[1]));
         p.add("count", std::string(m[2]) + " (" + std::string(m[3]) + ")");
       }},
      {std::regex(R"re(\tmode (\w) \(\w+\), created (\d+), name="(.*)",)re"),
       [](Packet& p, const std::smatch& m) {
         p.add("format", m[1]);
         p.add("created", m[2]);
         p.add("file name", m[3]);
       }},
      {std::regex(R"(:compressed packet: algo=(\d+))"),
       [](Packet& p, const std::smatch& m) { p.add("comp alg", m[1]); }},
      {std::regex(R"(:attribute packet: \[jpeg image of size (\d+)\])"),
       [](Packet& p, const std::smatch& m) { p.add("image", "jpeg " + std::string(m[1])); }},
  };
  return patterns;
}

// gpg's listing: a header line "# off=N ctb=C tag=T hlen=H plen=P ..." per
// packet and the lines about it; its notes ("gpg: ...", and their indented
// continuations) are passed over.
Packets parse_gpg(std::string text) {
  // gpg ends its control packet's line without a newline.
  for (size_t at = text.find("# off=", 1); at != std::string::npos; at = text.find("# off=", at + 1))
    if (text[at - 1] != '\n') text.insert(at++, "\n");
  Packets packets;
  const std::regex header(R"(# off=\d+ ctb=[0-9a-f]{2} tag=(\d+) hlen=\d+ plen=(\d+)(.*))");
  for (const std::string& line : lines_of(text)) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      Packet p;
      p.tag = std::stoi(m[1]);
      const std::string rest = m[3];
      p.add("length", rest.find("partial") != std::string::npos         ? "partial"
                      : rest.find("indeterminate") != std::string::npos ? "to the end"
                                                                        : std::string(m[2]));
      packets.push_back(p);
      continue;
    }
    if (line.starts_with("gpg: ") || line.starts_with(" ") || std::regex_match(line, GPG_IGNORED)) continue;
    bool read = false;
    for (const GpgPattern& pattern : gpg_patterns()) {
      if (!std::regex_match(line, m, pattern.line)) continue;
      if (packets.empty()) break;
      pattern.read(packets.back(), m);
      read = true;
      break;
    }
    EXPECT_TRUE(read) << "a line of gpg's listing not understood: " << line;
  }
  return packets;
}

// ---- vorpex -u ----

// A time as vorpex lists it under -u, "Wed Jan  1 12:00:00 UTC 2025", in
// seconds since 1970.
std::string seconds_of(const std::string& text) {
  static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char weekday[4];
  char month[4];
  int day, hour, minute, second, year;
  if (std::sscanf(text.c_str(), "%3s %3s %d %d:%d:%d UTC %d", weekday, month, &day, &hour, &minute, &second, &year) !=
      7)
    return "unreadable time " + text;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = static_cast<int>(months.find(month) / 3);
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return std::to_string(timegm(&tm));
}

// vorpex's listing: a header line per packet, then its field lines, one tab
// in, the contents of a string-to-key specifier or a subpacket two tabs in.
// An embedded signature's lines are the lines of a signature, one tab in,
// after its subpacket's line; they end after its integers. Only its
// version, class and algorithms are taken, which is what gpg shows of it.
class VorpexParser {
 public:
  Packets parse(const std::string& out) {
    for (const std::string& line : lines_of(out)) take(line);
    end_embedded();
    return packets_;
  }

 private:
  Packets packets_;
  std::string context_;  // the one-tab line above a two-tab one: "s2k", "sub 2", ...
  bool in_embedded_ = false;
  bool embedded_prefix_read_ = false;
  std::string embedded_;
  std::string image_encoding_;

  Packet& packet() { return packets_.back(); }

  void end_embedded() {
    if (in_embedded_) packet().add("embedded signature", embedded_);
    in_embedded_ = false;
  }

  // `pattern` is a literal: its compiled form is kept by its address.
  static bool match(const std::string& s, std::smatch& m, const char* pattern) {
    static std::map<const char*, std::regex> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) it = compiled.emplace(pattern, std::regex(pattern)).first;
    return std::regex_match(s, m, it->second);
  }

  void header(const std::string& line) {
    end_embedded();
    Packet p;
    std::smatch m;
    static const std::regex tag(R"(\(tag (\d+)\))");
    static const std::regex bytes(R"(\((-?\d+) bytes\)$)");
    if (std::regex_search(line, m, tag)) p.tag = std::stoi(m[1]);
    if (line.find("(until eof)") != std::string::npos)
      p.add("length", "to the end");
    else if (line.find("partial start") != std::string::npos)
      p.add("length", "partial");
    else if (std::regex_search(line, m, bytes))
      p.add("length", m[1]);
    packets_.push_back(p);
    context_.clear();
  }

  // A line of an embedded signature; false once the lines after it begin.
  bool embedded_line(const std::string& text, int depth) {
    std::smatch m;
    if (depth == 1 && embedded_prefix_read_ &&
        (text.starts_with("Hashed Sub: ") || text.starts_with("Sub: ") || text.starts_with("Hash left "))) {
      end_embedded();
      return false;
    }
    if (depth == 1 && text.starts_with("Hash left ")) embedded_prefix_read_ = true;
    if (depth != 1) return true;
    if (match(text, m, R"(Ver (\d+) - .*)")) embedded_ += "v" + std::string(m[1]);
    if (match(text, m, R"(Sig type - .*\((0x[0-9a-f]{2})\)\.)")) embedded_ += " class " + std::string(m[1]);
    if (match(text, m, R"(Pub alg - .*\(pub (\d+)\))")) embedded_ += " pub " + std::string(m[1]);
    if (match(text, m, R"(Hash alg - .*\(hash (\d+)\))")) embedded_ += " hash " + std::string(m[1]);
    return true;
  }

  void take(const std::string& line) {
    if (line.starts_with("New: \t(")) return;  // a further chunk of a partial body
    if (line.starts_with("Old: ") || line.starts_with("New: ")) {
      header(line);
      return;
    }
    if (packets_.empty()) return;
    int depth = 0;
    while (depth < static_cast<int>(line.size()) && line[depth] == '\t') ++depth;
    const std::string text = line.substr(static_cast<size_t>(depth));
    if (in_embedded_ && embedded_line(text, depth)) return;
    if (depth == 1)
      field(text);
    else if (depth == 2)
      contents(text);
  }

  void field(const std::string& text) {
    Packet& p = packet();
    std::smatch m;
    context_.clear();
    if (p.tag == 17 && text.starts_with("Sub: "))  // a user attribute subpacket
      context_ = "image";
    else if (match(text, m, R"(Ver (\d+)( - .*)?)") || match(text, m, R"((?:New|Old|Unknown) version\((\d+)\))"))
      p.add("version", m[1]);
    else if (match(text, m, R"((?:Public key creation|File modified|Creation) time - (.*))"))
      p.add("created", seconds_of(m[1]));
    else if (match(text, m, R"(Pub alg - .*\(pub (\d+)\))"))
      p.add("pub alg", m[1]);
    else if (match(text, m, R"(Hash alg - .*\(hash (\d+)\))"))
      p.add("hash alg", m[1]);
    else if (match(text, m, R"(Sym alg - .*\(sym (\d+)\))"))
      p.add("sym alg", m[1]);
    else if (match(text, m, R"(Comp alg - .*\(comp (\d+)\))"))
      p.add("comp alg", m[1]);
    else if (match(text, m, R"(.*string-to-key\(s2k (\d+)\).*)")) {
      p.add("s2k", m[1]);
      context_ = "s2k";
    } else if (match(text, m, R"(IV - (.*))"))
      p.add("iv", hex_word(m[1]));
    else if (match(text, m, R"(Checksum - (.*))"))
      p.add("checksum", hex_word(m[1]));
    else if (text == "Encrypted SHA1 hash")
      p.add("protection", "sha1");
    else if (text == "Encrypted checksum")
      p.add("protection", "checksum");
    else if (match(text, m, R"(.*\((\d+) bits\)( - .*)?)"))
      p.add("mpi", m[1]);
    else if (match(text, m, R"(Sig type - .*\((0x[0-9a-f]{2})\)\.)"))
      p.add("class", m[1]);
    else if (match(text, m, R"(Key ID - 0x([0-9A-F]{16}))"))
      p.add("key id", m[1]);
    else if (match(text, m, R"((Hashed Sub|Sub): .*\(sub (\d+)(, critical)?\)(\(critical\))?\((-?\d+) bytes\))")) {
      const bool critical = m[3].matched || m[4].matched;
      p.add("subpacket", std::string(m[1] == "Hashed Sub" ? "hashed " : "") + std::string(m[2]) + " len " +
                             std::string(m[5]) + (critical ? " critical" : ""));
      context_ = "sub " + std::string(m[2]);
      if (m[2] == "32") {
        in_embedded_ = true;
        embedded_prefix_read_ = false;
        embedded_.clear();
      }
    } else if (match(text, m, R"(Hash left 2 bytes - ([0-9a-f]{2}) ([0-9a-f]{2}) )"))
      p.add("hash prefix", std::string(m[1]) + std::string(m[2]));
    else if (match(text, m, R"(Next packet - (other than|another) one pass signature)"))
      p.add("last", m[1] == "other than" ? "1" : "0");
    else if (match(text, m, R"(User ID - (.*))"))
      p.add("user id", m[1]);
    else if (match(text, m, R"(Format - (binary|text|UTF-8 text|local))"))
      p.add("format", std::string(1, m[1] == "UTF-8 text" ? 'u' : std::string(m[1])[0]));
    else if (match(text, m, R"(Filename - (.*))"))
      p.add("file name", m[1]);
  }

  void contents(const std::string& text) {
    Packet& p = packet();
    std::smatch m;
    if (context_ == "s2k" && match(text, m, R"(Hash alg - .*\(hash (\d+)\))"))
      p.add("s2k hash", m[1]);
    else if (context_ == "s2k" && match(text, m, R"(Salt - (.*))"))
      p.add("salt", hex_word(m[1]));
    else if (context_ == "s2k" && match(text, m, R"(Count - (\d+)\(coded count (\d+)\))"))
      p.add("count", std::string(m[1]) + " (" + std::string(m[2]) + ")");
    else if (context_ == "sub 2" && match(text, m, R"(Time - (.*))"))
      p.add("created", seconds_of(m[1]));
    else if (context_ == "sub 16" && match(text, m, R"(Key ID - 0x([0-9A-F]{16}))"))
      p.add("key id", m[1]);
    else if (context_ == "image" && match(text, m, R"(Image encoding - (\w+)\(enc \d+\))"))
      image_encoding_ = m[1];
    else if (context_ == "image" && image_encoding_ == "JPEG" && match(text, m, R"(Image data\((\d+) bytes\))"))
      p.add("image", "jpeg " + std::string(m[1]));
  }
};

// ---- the differences by design ----

bool is_key(const Packet& p) { return p.tag == 5 || p.tag == 6 || p.tag == 7 || p.tag == 14; }
// RFC 4880 defines no elliptic-curve algorithm (18 ECDH, 19 ECDSA, 22 EdDSA).
bool is_ecc(const Packet& p) {
  const std::string a = p.first("pub alg");
  return a == "18" || a == "19" || a == "22";
}

enum class Side { gpg, vorpex };

// Facts that one listing shows and the other does not, on purpose.
struct OneSided {
  std::string packets;  // which packets
  std::function<bool(const Packet&)> applies;
  std::vector<std::string> kinds;
  Side shown_by;
  std::string reason;
};

const std::vector<OneSided>& one_sided() {
  static const std::vector<OneSided> table = {
      {"key packets",
       is_key,
       {"key id"},
       Side::gpg,
       "gpg computes a key's ID from its fingerprint, a SHA-1 hash of the key; vorpex hashes nothing and shows "
       "key IDs where the data carries them"},
      {"key packets of an elliptic-curve algorithm",
       [](const Packet& p) { return is_key(p) && is_ecc(p); },
       {"mpi", "sym alg", "s2k", "s2k hash", "salt", "count", "iv", "protection"},
       Side::gpg,
       "RFC 4880 defines no elliptic-curve algorithm: vorpex names it and skips the rest of the body"},
      {"signatures of an elliptic-curve algorithm",
       [](const Packet& p) { return p.tag == 2 && is_ecc(p); },
       {"mpi"},
       Side::gpg,
       "RFC 4880 defines no elliptic-curve algorithm: vorpex does not decode the signature value"},
      {"integrity-protected data packets",
       [](const Packet& p) { return p.tag == 18; },
       {"version"},
       Side::vorpex,
       "gpg does not show the version octet of a symmetrically encrypted and MDC packet"},
      {"compressed packets of indeterminate length",
       [](const Packet& p) { return p.tag == 8 && p.first("length") == "to the end"; },
       {"length"},
       Side::gpg,
       "the RFC 4880 listing prints no length for compressed data of indeterminate length"},
  };
  return table;
}

// Packets that one listing shows and the other cannot.
struct Unseen {
  std::string what;
  std::string reason;
  bool only_without_compression;
  // Drops the packets from the two lists; true when there were any.
  std::function<bool(Packets& gpg, Packets& vorpex)> drop;
};

// Drops what follows the first packet with one of `tags`.
bool drop_after(Packets& packets, const std::set<int>& tags) {
  auto it = std::find_if(packets.begin(), packets.end(), [&](const Packet& p) { return tags.count(p.tag) > 0; });
  if (it == packets.end() || it + 1 == packets.end()) return false;
  packets.erase(it + 1, packets.end());
  return true;
}

const std::vector<Unseen>& unseen() {
  static const std::vector<Unseen> table = {
      {"the packets inside encrypted data",
       "gpg decrypts with the keys of the home directory it was run in and lists what is inside; vorpex decrypts "
       "nothing (an encrypted data packet is the last of its message)",
       false,
       [](Packets& gpg, Packets&) {
         return drop_after(gpg, {9, 18});
       }},
      {"the packets inside compressed data, in a build without compression",
       "such a build names the compressed packet and ends the run with \"can't uncompress without zlib/bzip2.\"", true,
       [](Packets& gpg, Packets&) { return !compression_built && drop_after(gpg, {8}); }},
      {"a clear-signed text",
       "gpg lists the signed text as its own control packet (tag 63) and a literal packet, and not the signature; "
       "vorpex lists the signature, which gpg does not show",
       false,
       [](Packets& gpg, Packets& vorpex) {
         if (gpg.size() != 2 || gpg[0].tag != 63 || gpg[1].tag != 11) return false;
         EXPECT_TRUE(std::all_of(vorpex.begin(), vorpex.end(), [](const Packet& p) { return p.tag == 2; }));
         gpg.clear();
         vorpex.clear();
         return true;
       }},
  };
  return table;
}

// ---- the comparison ----

struct Listings {
  Packets gpg;
  Packets vorpex;
  Result run;
  std::vector<std::string> unseen_applied;
  std::set<std::string> one_sided_applied;
};

// Every file that has gpg's listing beside it, below tests/.
std::vector<std::string> files_with_gpg_listings() {
  const std::string suffix = ".gpg-list.txt";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test_path("data"))) {
    const std::string path = std::filesystem::relative(entry.path(), test_path("")).generic_string();
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(path.substr(0, path.size() - suffix.size()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

Listings list_both(const std::string& file) {
  Listings l;
  l.gpg = parse_gpg(read_test_file(file + ".gpg-list.txt"));
  l.run = run({"-u"}, read_test_file(file));
  l.vorpex = VorpexParser().parse(l.run.out);
  for (const Unseen& u : unseen())
    if (u.drop(l.gpg, l.vorpex)) l.unseen_applied.push_back(u.what);
  return l;
}

std::string values(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return "[" + s + "]";
}

// Compares one pair of packets; adds the one-sided differences met to
// `applied`.
void compare(const Packet& gpg, const Packet& vorpex, size_t index, std::set<std::string>& applied) {
  std::set<std::string> kinds;
  for (const auto& [kind, v] : gpg.shown) kinds.insert(kind);
  for (const auto& [kind, v] : vorpex.shown) kinds.insert(kind);
  for (const std::string& kind : kinds) {
    const bool in_gpg = gpg.shown.count(kind) > 0;
    const bool in_vorpex = vorpex.shown.count(kind) > 0;
    if (in_gpg && in_vorpex) {
      EXPECT_EQ(values(gpg.shown.at(kind)), values(vorpex.shown.at(kind)))
          << "packet " << index << " (tag " << gpg.tag << "): " << kind;
      continue;
    }
    const Side side = in_gpg ? Side::gpg : Side::vorpex;
    bool by_design = false;
    for (const OneSided& d : one_sided()) {
      if (d.shown_by != side || !d.applies(gpg) || std::find(d.kinds.begin(), d.kinds.end(), kind) == d.kinds.end())
        continue;
      by_design = true;
      applied.insert(d.packets);
    }
    EXPECT_TRUE(by_design) << "packet " << index << " (tag " << gpg.tag << "): only " << (in_gpg ? "gpg" : "vorpex")
                           << " shows " << kind << " " << values(in_gpg ? gpg.shown.at(kind) : vorpex.shown.at(kind));
  }
}

class GpgListing : public testing::TestWithParam<std::string> {};

TEST_P(GpgListing, AgreesOnWhatBothShow) {
  const std::string& file = GetParam();
  Listings l = list_both(file);
  // A build without compression stops at compressed data.
  const bool compressed = std::any_of(l.vorpex.begin(), l.vorpex.end(), [](const Packet& p) { return p.tag == 8; });
  if (compressed && !compression_built)
    EXPECT_EQ(l.run.err, "vorpex: " + std::string(diagnostic::CANT_UNCOMPRESS) + "\n");
  else
    EXPECT_EQ(l.run.err, "");
  ASSERT_EQ(l.gpg.size(), l.vorpex.size()) << "the number of packets";
  for (size_t i = 0; i < l.gpg.size(); ++i) {
    EXPECT_EQ(l.gpg[i].tag, l.vorpex[i].tag) << "packet " << i;
    if (l.gpg[i].tag == l.vorpex[i].tag) compare(l.gpg[i], l.vorpex[i], i, l.one_sided_applied);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GpgListing, testing::ValuesIn(files_with_gpg_listings()),
                         [](const auto& info) { return case_name(info.param); });

// Every difference by design is met by some file, so that the tables say
// nothing that the data does not show; and the files are there.
TEST(GpgListingTables, EachDifferenceOccurs) {
  const std::vector<std::string> files = files_with_gpg_listings();
  EXPECT_GE(files.size(), 40u);
  std::set<std::string> unseen_met;
  std::set<std::string> one_sided_met;
  for (const std::string& file : files) {
    Listings l = list_both(file);
    unseen_met.insert(l.unseen_applied.begin(), l.unseen_applied.end());
    for (size_t i = 0; i < l.gpg.size() && i < l.vorpex.size(); ++i) compare(l.gpg[i], l.vorpex[i], i, one_sided_met);
  }
  for (const Unseen& u : unseen())
    if (!u.only_without_compression || !compression_built) {
      EXPECT_TRUE(unseen_met.count(u.what)) << u.what;
    }
  for (const OneSided& d : one_sided()) EXPECT_TRUE(one_sided_met.count(d.packets)) << d.packets;
}

}  // namespace
