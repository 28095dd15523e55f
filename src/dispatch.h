// The registries that choose a decoder: the versions of each packet kind
// whose layout depends on its version octet. The classic listing decodes
// what RFC 4880 defines; the modern listing ("--modern", "--json") decodes
// the versions of RFC 9580, LibrePGP and RFC 9980 too. Each view has its
// rows and a decoder for any version not in them, so that a decoder is
// written for one view and never asks which one the run lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vorpex.h"

// Where a value was defined.
enum class Since : uint8_t { rfc4880, rfc9580, librepgp, rfc9980 };

// The decoder of a body whose version octet has been read: `len` is the
// body's length as the framing gave it.
using VersionDecoder = void (*)(Run& r, int len, int version);

struct VersionRow {
  int version;
  string name;  // as the modern listing names the version; "" where it names none
  Since since;
  VersionDecoder decoder;
};

struct VersionView {
  std::span<const VersionRow> rows;
  VersionDecoder other;  // a version not in the rows
};

struct VersionTable {
  VersionView classic;
  VersionView modern;
};

// The modern rows of a packet kind whose classic rows stay as they are:
// those rows, then the versions added after RFC 4880.
template <size_t N, size_t M>
constexpr std::array<VersionRow, N + M> versions_added(const std::array<VersionRow, N>& classic,
                                                       const std::array<VersionRow, M>& added) {
  std::array<VersionRow, N + M> rows{};
  for (size_t i = 0; i < N; ++i) rows[i] = classic[i];
  for (size_t i = 0; i < M; ++i) rows[N + i] = added[i];
  return rows;
}

// The row of `version` in `view`, if it has one.
constexpr const VersionRow* version_row(const VersionView& view, int version) {
  for (const VersionRow& row : view.rows)
    if (row.version == version) return &row;
  return nullptr;
}
