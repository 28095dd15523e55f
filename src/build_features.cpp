// The lines after the version line of "--version", as curl's --version
// writes them: a script can tell what a build lists from "Features:", and a
// person which library versions it runs with. The versions are the ones
// that the libraries report at run time, which is what a shared library of
// another release would change.
#include "build_features.h"

#include <cstring>

#include "run.h"

#ifdef VORPEX_COMPRESSION
#include <bzlib.h>
#include <zlib.h>
#endif
#ifdef VORPEX_DIGESTS
#include <nettle/version.h>
#endif

void write_features(FILE* f) {
  std::fputs("Features:", f);
  if constexpr (compression_built) std::fputs(" compression", f);
  if constexpr (digests_built) std::fputs(" digests", f);
  if constexpr (!compression_built && !digests_built) std::fputs(" none", f);
  std::fputc('\n', f);
#ifdef VORPEX_COMPRESSION
  // libbz2 gives its version and release date ("1.0.8, 13-Jul-2019").
  const char* bzip2 = BZ2_bzlibVersion();
  std::fprintf(f, "Compression: zlib %s, libbz2 %.*s (lists inside compressed data)\n", zlibVersion(),
               static_cast<int>(std::strcspn(bzip2, ",")), bzip2);
#else
  std::fputs("Compression: absent (compressed data ends the listing; a build with zlib and libbz2 lists it)\n", f);
#endif
#ifdef VORPEX_DIGESTS
  std::fprintf(f, "Digests: Nettle %d.%d (computed fingerprints and key IDs in the modern listing)\n",
               nettle_version_major(), nettle_version_minor());
#else
  std::fputs("Digests: absent (no computed fingerprints; a build with Nettle computes them)\n", f);
#endif
}
