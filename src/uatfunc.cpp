// User attribute subpacket decoders (RFC 4880, section 5.12).
#include "decoders.h"
#include "output.h"
#include "printer.h"
#include "registry.h"
#include "run.h"
#include "source.h"

namespace {

// The fields of the image attribute.
constexpr Field IMAGE_ENCODING{"encoding", "\t\tImage encoding - "};
constexpr Field IMAGE_LENGTH{"image_length", "\t\tImage data(", " bytes)\n"};
constexpr Field HEADER_VERSION{"header_version", "\t\tUnknown header version(ver ", ")\n"};
constexpr Field DATA_LENGTH{"data_length", "\t\tUnknown data(", " bytes)\n"};

}  // namespace

// The image attribute (section 5.12.1): a header whose length is stored
// little-endian, then the image.
void image_attribute(Run& r, int len) {
  int lo = Getc(r);
  int hi = Getc(r);
  int header_len = lo | hi << 8;
  int version = Getc(r);
  if (version == 1) {
    int encoding = Getc(r);
    print_enum(r, IMAGE_ENCODING, IMAGE_ENCODING_NAMES, static_cast<unsigned int>(encoding));
    print_number(r, IMAGE_LENGTH, clamp_len(static_cast<long long>(len) - header_len));
    skip(r, clamp_len(static_cast<long long>(len) - 4));
  } else {
    print_number(r, HEADER_VERSION, version);
    print_number(r, DATA_LENGTH, clamp_len(static_cast<long long>(len) - header_len));
    skip(r, clamp_len(static_cast<long long>(len) - 3));
  }
}
