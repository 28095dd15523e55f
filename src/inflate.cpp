// Listing inside compressed data packets (RFC 4880, section 5.6), in builds
// with zlib and libbz2: algorithm 0 (uncompressed), 1 (raw deflate, RFC
// 1951), 2 (zlib, RFC 1950) and 3 (bzip2).
//
// The body becomes a nested stream of the byte source: the state of the
// stream that holds the packet is kept aside, and a reader that decompresses
// into a block buffer of its own is put on top of the chain, so that the
// packet loop lists the octets as they are inflated. That reader takes the
// compressed octets from the enclosing stream by switching the byte source
// back to it for as long as it takes, and decompresses them where they
// stand in that stream's block. Memory stays the same whatever the
// compression ratio: the buffers are static, and so is the arena that the
// decompressors' state comes from.
#include <bzlib.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

#include "decoders.h"
#include "run.h"
#include "source.h"

using namespace inflate_state;

namespace {

void* arena_take(Run& r, size_t items, size_t size) {
  if (size != 0 && items > ARENA_SIZE / size) return nullptr;
  size_t n = (items * size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
  if (n > ARENA_SIZE - r.input.inflate.arena_used) return nullptr;
  void* p = r.input.inflate.arena + r.input.inflate.arena_used;
  r.input.inflate.arena_used += n;
  return p;
}

// The decompressors' allocators take the run as their opaque pointer.
voidpf zlib_alloc(voidpf run, uInt items, uInt size) { return arena_take(*static_cast<Run*>(run), items, size); }
void zlib_free(voidpf, voidpf) {}

void* bzip2_alloc(void* run, int items, int size) {
  if (items < 0 || size < 0) return nullptr;
  return arena_take(*static_cast<Run*>(run), static_cast<size_t>(items), static_cast<size_t>(size));
}
void bzip2_free(void*, void*) {}

// ---- the body in the stream that holds it ----

Body body_of(Run& r, int len) {
  switch (body_length(r)) {
    case BodyLength::to_end: return {true, 0, false};
    case BodyLength::partial: return {false, len - 1, true};  // a partial chunk has at least 1 octet
    case BodyLength::fixed: break;
  }
  // The modern listing's length may be beyond what `len` holds.
  long long whole = whole_length(r, len);
  // A body too short for its algorithm octet has nothing after it.
  return {false, whole > 1 ? whole - 1 : 0, false};
}

// Reads the length of the next chunk; in the classic listing a last chunk of
// length 0xFFFFFFFF runs to the end of the stream, as it does for the
// framing.
void next_chunk(Run& r, Body& b) {
  long long len = read_chunk_len(r, &b.more);
  if (len == -1 && !b.more)
    b.to_end = true;
  else
    b.left = len > 0 ? len : 0;
}

// Takes the next octets of the body from the stream that holds it, which
// the byte source must be delivering: sets `*p` to them and returns their
// number. They stay in place until that stream is read again. Returns 0
// once the body, or that stream, has ended, and on every call after that.
unsigned int body_read(Run& r, Body& b, const byte** p) {
  while (!b.to_end && b.left == 0) {
    if (!b.more) return 0;
    next_chunk(r, b);
  }
  unsigned int want = b.to_end || b.left > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(b.left);
  int got = Getc1_run(r, p, want);
  if (got == 0) {
    b = {false, 0, false};
    return 0;
  }
  if (!b.to_end) b.left -= got;
  return static_cast<unsigned int>(got);
}

// Passes over what is left of the body, so that the enclosing stream goes
// on after the packet. The end of input inside a chunk is fatal, as it is
// for the framing; a body that runs to the end takes the rest of the stream.
void body_skip(Run& r, Body& b) {
  for (;;) {
    if (b.to_end) {
      const byte* p;
      while (Getc1_run(r, &p, UINT_MAX) > 0) {
      }
      return;
    }
    pass_octets(r, b.left);
    b.left = 0;
    if (!b.more) return;
    next_chunk(r, b);
  }
}

// ---- the nested streams ----

constexpr string CORRUPT = diagnostic::CORRUPT_COMPRESSED;
constexpr string TRUNCATED = diagnostic::TRUNCATED_COMPRESSED;

// Takes the next compressed octets of the body: the byte source delivers
// the enclosing stream meanwhile.
void fill(Run& r, Stream& s) {
  source_save(r, s.inner);
  source_restore(r, s.outer);
  --r.input.inflate.reading;
  s.in_avail = body_read(r, s.body, &s.in_next);
  ++r.input.inflate.reading;
  source_save(r, s.outer);
  source_restore(r, s.inner);
}

enum class Step { going, ended, corrupt };

// One call of the decompressor: from `s.in_next` to `dst`; `*made` is the
// number of octets it wrote.
Step decompress(Stream& s, byte* dst, unsigned int room, bool body_ended, unsigned int* made) {
  switch (s.alg) {
    case 0: {
      if (body_ended) return Step::ended;
      unsigned int n = s.in_avail < room ? s.in_avail : room;
      std::memcpy(dst, s.in_next, n);
      s.in_next += n;
      s.in_avail -= n;
      *made = n;
      return Step::going;
    }
    case 1:
    case 2: {
      s.z.next_in = const_cast<Bytef*>(s.in_next);
      s.z.avail_in = s.in_avail;
      s.z.next_out = dst;
      s.z.avail_out = room;
      int r = inflate(&s.z, Z_NO_FLUSH);
      s.in_next = s.z.next_in;
      s.in_avail = s.z.avail_in;
      *made = room - s.z.avail_out;
      if (r == Z_STREAM_END) return Step::ended;
      return r == Z_OK || r == Z_BUF_ERROR ? Step::going : Step::corrupt;
    }
    default: {
      s.bz.next_in = reinterpret_cast<char*>(const_cast<byte*>(s.in_next));
      s.bz.avail_in = s.in_avail;
      s.bz.next_out = reinterpret_cast<char*>(dst);
      s.bz.avail_out = room;
      int r = BZ2_bzDecompress(&s.bz);
      s.in_next = reinterpret_cast<const byte*>(s.bz.next_in);
      s.in_avail = s.bz.avail_in;
      *made = room - s.bz.avail_out;
      if (r == BZ_STREAM_END) return Step::ended;
      return r == BZ_OK ? Step::going : Step::corrupt;
    }
  }
}

// Decompresses into `p`, up to `max` octets, the end of the data or the
// first failure; returns the number of octets made.
unsigned int produce(Run& r, Stream& s, byte* p, unsigned int max) {
  unsigned int total = 0;
  while (total < max && !s.ended && !s.failure) {
    bool body_ended = false;
    if (s.in_avail == 0) {
      fill(r, s);
      body_ended = s.in_avail == 0;
    }
    unsigned int before = s.in_avail;
    unsigned int made = 0;
    Step step = decompress(s, p + total, max - total, body_ended, &made);
    total += made;
    if (step == Step::ended)
      s.ended = true;
    else if (step == Step::corrupt)
      s.failure = CORRUPT;
    else if (made == 0 && s.in_avail == before)
      // No progress: either the body has ended before the compressed data,
      // or the decompressor is stuck on what it has been given.
      s.failure = body_ended ? TRUNCATED : CORRUPT;
  }
  return total;
}

// The reader on top of the chain while a compressed body is listed. A
// failure is reported once the octets made before it have been delivered.
int read_inflate(Run& r, byte* p, unsigned int max) {
  Stream& s = r.input.inflate.streams[static_cast<size_t>(r.input.inflate.reading - 1)];
  if (s.failure) warn_exit(r, "%s", s.failure);
  unsigned int n = s.ended ? 0 : produce(r, s, p, max);
  if (n == 0 && s.failure) warn_exit(r, "%s", s.failure);
  return static_cast<int>(n);
}

void open_stream(Run& r, Stream& s, int alg, Body body) {
  s.alg = alg;
  s.body = body;
  s.in_next = nullptr;
  s.in_avail = 0;
  s.ended = false;
  s.failure = nullptr;
  s.arena_base = r.input.inflate.arena_used;
  if (alg == 1 || alg == 2) {
    s.z = z_stream{};
    s.z.zalloc = zlib_alloc;
    s.z.zfree = zlib_free;
    s.z.opaque = &r;
    // Negative window bits: raw deflate, with no zlib header or check.
    if (inflateInit2(&s.z, alg == 1 ? -MAX_WBITS : MAX_WBITS) != Z_OK) s.failure = CORRUPT;
  } else if (alg == 3) {
    s.bz = bz_stream{};
    s.bz.bzalloc = bzip2_alloc;
    s.bz.bzfree = bzip2_free;
    s.bz.opaque = &r;
    // A stream inside another compressed stream decodes in bzip2's small
    // mode: a full block takes 2.25 MB instead of 3.6 MB, for each level
    // open, at about half the speed; the outermost one, the only one of
    // ordinary messages, keeps the fast mode.
    int small = &s != &r.input.inflate.streams[0];
    if (BZ2_bzDecompressInit(&s.bz, 0, small) != BZ_OK) s.failure = CORRUPT;
  }
}

void close_stream(Run& r, Stream& s) {
  if (s.alg == 1 || s.alg == 2)
    inflateEnd(&s.z);
  else if (s.alg == 3)
    BZ2_bzDecompressEnd(&s.bz);
  r.input.inflate.arena_used = s.arena_base;
}

}  // namespace

void list_compressed(Run& r, int alg, int len) {
  Body body = body_of(r, len);
  if (r.input.inflate.open_streams == MAX_COMPRESSION_NESTING) {
    warning(r, diagnostic::COMPRESSION_NESTED);
    body_skip(r, body);
    body_taken(r);
    return;
  }
  // The packets inside are listed after the compressed packet's record,
  // which is closed here; one nested too deeply keeps its warning in it.
  packet_close_early(r);
  if (r.hexflag) hex_inner_start(r);
  Stream& s = r.input.inflate.streams[static_cast<size_t>(r.input.inflate.open_streams)];
  open_stream(r, s, alg, body);
  ++r.input.inflate.open_streams;
  source_save(r, s.outer);
  source_open(r, read_inflate, s.block, OUT_BLOCK);
  ++r.input.inflate.reading;
  // The inflated data may end before any packet: that lists nothing.
  list_packets(r);
  --r.input.inflate.reading;
  source_restore(r, s.outer);
  // The data may go on after the packets listed, when one of them ran to
  // the end: it is not inflated, only the rest of the body passed over.
  body_skip(r, s.body);
  close_stream(r, s);
  --r.input.inflate.open_streams;
  body_taken(r);
}
