// User attribute subpacket decoders (RFC 4880, section 5.12).
#include "registry.h"
#include "run.h"

// The image attribute (section 5.12.1): a header whose length is stored
// little-endian, then the image.
void image_attribute(Run& r, int len) {
  int lo = Getc(r);
  int hi = Getc(r);
  int header_len = lo | hi << 8;
  int version = Getc(r);
  if (version == 1) {
    int encoding = Getc(r);
    field_enum(r, "encoding", "\t\tImage encoding - ", IMAGE_ENCODING_NAMES, static_cast<unsigned int>(encoding));
    field_decimal(r, "image_length", "\t\tImage data(", clamp_len(static_cast<long long>(len) - header_len),
                  " bytes)\n");
    skip(r, clamp_len(static_cast<long long>(len) - 4));
  } else {
    field_decimal(r, "header_version", "\t\tUnknown header version(ver ", version, ")\n");
    field_decimal(r, "data_length", "\t\tUnknown data(", clamp_len(static_cast<long long>(len) - header_len),
                  " bytes)\n");
    skip(r, clamp_len(static_cast<long long>(len) - 3));
  }
}
