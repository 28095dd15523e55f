// Listing inside compressed data packets (RFC 4880, section 5.6), in builds
// with zlib and libbz2: algorithm 0 (uncompressed), 1 (raw deflate, RFC
// 1951), 2 (zlib, RFC 1950) and 3 (bzip2).
//
// The body becomes a nested stream of the byte source: the state of the
// stream that holds the packet is kept aside, and a reader that decompresses
// is put on top of the chain, so that the packet loop lists the octets as
// they are inflated. That reader takes the compressed octets from the
// enclosing stream by switching the byte source back to it for as long as
// it takes. Memory stays the same whatever the compression ratio: the
// buffers are static, and so is the arena that the decompressors' state
// comes from.
#include <bzlib.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

#include "vorpex.h"

namespace {

// Decompressed octets are made a block of this size at a time, and handed
// out a block buffer of the byte source at a time.
constexpr unsigned int OUT_BLOCK = 1 << 15;

// ---- the decompressors' memory ----
//
// One region of the arena per open stream, given back when the stream
// closes. inflate takes about 40 KiB (its state and a 32 KiB window); bzip2
// about 64 KiB of state and four octets per octet of the block size that its
// stream header names, 900,000 at most.
constexpr size_t ARENA_PER_STREAM = 4 * 900'000 + (size_t{128} << 10);
constexpr size_t ARENA_ALIGN = alignof(std::max_align_t);

alignas(ARENA_ALIGN) byte arena[MAX_COMPRESSION_NESTING * ARENA_PER_STREAM];
size_t arena_used;

void* arena_take(size_t items, size_t size) {
  if (size != 0 && items > sizeof arena / size) return nullptr;
  size_t n = (items * size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
  if (n > sizeof arena - arena_used) return nullptr;
  void* p = arena + arena_used;
  arena_used += n;
  return p;
}

voidpf zlib_alloc(voidpf, uInt items, uInt size) { return arena_take(items, size); }
void zlib_free(voidpf, voidpf) {}

void* bzip2_alloc(void*, int items, int size) {
  if (items < 0 || size < 0) return nullptr;
  return arena_take(static_cast<size_t>(items), static_cast<size_t>(size));
}
void bzip2_free(void*, void*) {}

// ---- the body in the stream that holds it ----

// Where a compressed packet's body stands: the octets left of its current
// chunk (a body with a length is one chunk), or the rest of the stream.
struct Body {
  bool to_end;  // the body runs to the end of the stream that holds it
  int left;     // octets left in the current chunk
  bool more;    // further chunks follow the current one (a partial body)
};

Body body_of(int len) {
  switch (body_length()) {
    case BodyLength::to_end:
      return {true, 0, false};
    case BodyLength::partial:
      return {false, len - 1, true};  // a partial chunk has at least 1 octet
    case BodyLength::fixed:
      break;
  }
  // A body too short for its algorithm octet has nothing after it.
  return {false, len > 1 ? len - 1 : 0, false};
}

// Reads the length of the next chunk; a last chunk of length 0xFFFFFFFF runs
// to the end of the stream, as it does for the framing.
void next_chunk(Body& b) {
  int len = read_chunk_len(&b.more);
  if (len == -1 && !b.more)
    b.to_end = true;
  else
    b.left = len > 0 ? len : 0;
}

// Takes up to `want` octets of the body into `dst` from the stream that
// holds it, which the byte source must be delivering. Returns 0 once the
// body, or that stream, has ended, and on every call after that.
unsigned int body_read(Body& b, byte* dst, unsigned int want) {
  while (!b.to_end && b.left == 0) {
    if (!b.more) return 0;
    next_chunk(b);
  }
  unsigned int n = b.to_end || static_cast<unsigned int>(b.left) > want ? want : static_cast<unsigned int>(b.left);
  const byte* p;
  int got = Getc1_run(&p, n);
  if (got == 0) {
    b = {false, 0, false};
    return 0;
  }
  std::memcpy(dst, p, static_cast<size_t>(got));
  if (!b.to_end) b.left -= got;
  return static_cast<unsigned int>(got);
}

// Passes over what is left of the body, so that the enclosing stream goes
// on after the packet. The end of input inside a chunk is fatal, as it is
// for the framing; a body that runs to the end takes the rest of the stream.
void body_skip(Body& b) {
  for (;;) {
    if (b.to_end) {
      const byte* p;
      while (Getc1_run(&p, UINT_MAX) > 0) {
      }
      return;
    }
    skip(b.left);
    b.left = 0;
    if (!b.more) return;
    next_chunk(b);
  }
}

// ---- the nested streams ----

struct Stream {
  int alg;
  Body body;
  ByteSource outer;  // the stream that holds the packet, while this one is read
  ByteSource inner;  // this stream, while compressed octets are taken
  z_stream z;
  bz_stream bz;
  byte in[SOURCE_BLOCK];
  const byte* in_next;
  unsigned int in_avail;
  byte out[OUT_BLOCK];
  unsigned int out_pos;
  unsigned int out_end;
  bool ended;      // the decompressed data has ended
  string failure;  // ends the run once the octets made before it are delivered
  size_t arena_base;
};

std::array<Stream, MAX_COMPRESSION_NESTING> streams;
int open_streams;  // compressed streams open, one inside the other
int reading;       // the stream the byte source delivers: 0 the input, k streams[k - 1]

constexpr string CORRUPT = "corrupt compressed data.";
constexpr string TRUNCATED = "truncated compressed data.";

// Takes the next compressed octets of the body into `s.in`: the byte source
// delivers the enclosing stream meanwhile. Only called when this stream's
// block buffer is empty, so nothing of it needs keeping but its reader and
// counter.
unsigned int fill(Stream& s) {
  source_save(s.inner);
  source_restore(s.outer);
  --reading;
  unsigned int n = body_read(s.body, s.in, sizeof s.in);
  ++reading;
  source_save(s.outer);
  source_restore(s.inner);
  return n;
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

// Makes the next block of decompressed octets in `s.out`, up to the end of
// the data or the first failure.
void produce(Stream& s) {
  s.out_pos = s.out_end = 0;
  while (s.out_end < OUT_BLOCK && !s.ended && !s.failure) {
    bool body_ended = false;
    if (s.in_avail == 0) {
      s.in_avail = fill(s);
      s.in_next = s.in;
      body_ended = s.in_avail == 0;
    }
    unsigned int before = s.in_avail;
    unsigned int made = 0;
    Step step = decompress(s, s.out + s.out_end, OUT_BLOCK - s.out_end, body_ended, &made);
    s.out_end += made;
    if (step == Step::ended)
      s.ended = true;
    else if (step == Step::corrupt)
      s.failure = CORRUPT;
    else if (made == 0 && s.in_avail == before)
      // No progress: either the body has ended before the compressed data,
      // or the decompressor is stuck on what it has been given.
      s.failure = body_ended ? TRUNCATED : CORRUPT;
  }
}

// The reader on top of the chain while a compressed body is listed.
int read_inflate(byte* p, unsigned int max) {
  Stream& s = streams[static_cast<size_t>(reading - 1)];
  if (s.out_pos == s.out_end) {
    if (s.failure) warn_exit("%s", s.failure);
    if (s.ended) return 0;
    produce(s);
    if (s.out_end == 0) {
      if (s.failure) warn_exit("%s", s.failure);
      return 0;
    }
  }
  unsigned int n = s.out_end - s.out_pos;
  if (n > max) n = max;
  std::memcpy(p, s.out + s.out_pos, n);
  s.out_pos += n;
  return static_cast<int>(n);
}

void open_stream(Stream& s, int alg, Body body) {
  s.alg = alg;
  s.body = body;
  s.in_next = s.in;
  s.in_avail = 0;
  s.out_pos = s.out_end = 0;
  s.ended = false;
  s.failure = nullptr;
  s.arena_base = arena_used;
  if (alg == 1 || alg == 2) {
    s.z = z_stream{};
    s.z.zalloc = zlib_alloc;
    s.z.zfree = zlib_free;
    // Negative window bits: raw deflate, with no zlib header or check.
    if (inflateInit2(&s.z, alg == 1 ? -MAX_WBITS : MAX_WBITS) != Z_OK) s.failure = CORRUPT;
  } else if (alg == 3) {
    s.bz = bz_stream{};
    s.bz.bzalloc = bzip2_alloc;
    s.bz.bzfree = bzip2_free;
    if (BZ2_bzDecompressInit(&s.bz, 0, 0) != BZ_OK) s.failure = CORRUPT;
  }
}

void close_stream(Stream& s) {
  if (s.alg == 1 || s.alg == 2)
    inflateEnd(&s.z);
  else if (s.alg == 3)
    BZ2_bzDecompressEnd(&s.bz);
  arena_used = s.arena_base;
}

}  // namespace

void inflate_reset() {
  open_streams = 0;
  reading = 0;
  arena_used = 0;
}

void list_compressed(int alg, int len) {
  Body body = body_of(len);
  if (open_streams == MAX_COMPRESSION_NESTING) {
    warning("compressed data nested too deeply.");
    body_skip(body);
    body_taken();
    return;
  }
  Stream& s = streams[static_cast<size_t>(open_streams)];
  open_stream(s, alg, body);
  ++open_streams;
  source_save(s.outer);
  source_open(read_inflate);
  ++reading;
  // The inflated data may end before any packet: that lists nothing.
  list_packets();
  --reading;
  source_restore(s.outer);
  // The data may go on after the packets listed, when one of them ran to
  // the end: it is not inflated, only the rest of the body passed over.
  body_skip(s.body);
  close_stream(s);
  --open_streams;
  body_taken();
}
