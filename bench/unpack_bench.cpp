// Unpack throughput against zlib's inflate and against memcpy, side by side in one process.
//
// The corpus is bench/make_corpus.sh's: one folder per kind of content (text, 32- and 64-bit PE
// executables, ELF executables, images, fonts). Each kind's files are laid end to end and cut
// into blocks of the builder's default block size; every block is packed at the maximum level
// (as the builder ships it) and compressed by zlib at level 9. Both must give every block back
// exactly before anything is timed.
//
// Each round times, kind by kind and taking turns, Unpack (which allocates its output block on
// every call, as its callers see it), inflate (into a buffer made beforehand) and memcpy of the
// unpacked bytes (the speed of just writing the output). The figures are output megabytes
// (10^6 bytes) per second, medians over the rounds, and the ratio of Unpack's speed to the
// others' as min/median/max over the rounds (each round's ratio is measured side by side).
// UnpackInPlace, as the archive reader unpacks a block it reads from a file (into the end of a
// room, each round's blocks copied there first), is timed beside them and compared with Unpack.
//
// Built twice: natively (host compiler, labelled as such) and for Windows with the engine's own
// compiler and flags, against the mingw build of zlib, run under Wine: that one is what ships.
//
// Usage: unpack_bench CORPUS [--rounds N] [--seconds S] [--blocks FILE] [--save-blocks FILE]
//   --blocks FILE       takes the packed blocks from FILE (made by --save-blocks) instead of
//                       packing: packing gives the same bytes on every host, and is far faster
//                       natively than under Wine. The Windows build only reads them: it is
//                       linked as the engine is, without the builder's packer
//   --save-blocks FILE  writes the packed blocks to FILE
// Exit code 0 when every round trip held, 1 otherwise, 2 for a usage error.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "core/win32.h"
#else
#include <chrono>
#endif

#include "builder/packer.h"
#include "core/string.h"
#include "payload/packed.h"
#if defined(UNPACK_BENCH_WITH_PACKER)
#include "payload/pack_writer.h"
#endif

namespace {

// The corpus folders, in the order the table lists them.
const char* const kKindFolders[] = {"text", "pe", "pe64", "elf", "image", "font"};
const char* const kKindNames[] = {"text", "PE 32-bit", "PE 64-bit", "ELF", "images", "fonts"};
constexpr uint32_t kBlocksMagic = 0x31425556u;  // "VUB1"

double Now() {
#ifdef _WIN32
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

bool ReadFile(const std::string& path, std::string* data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->append(buffer, got);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

struct Kind {
  std::string name;
  std::string data;
  std::vector<size_t> block_starts;
  std::vector<core::String> packed;
  std::vector<std::vector<unsigned char>> deflated;
  size_t packed_bytes = 0, deflated_bytes = 0;
  std::vector<double> unpack_seconds, inflate_seconds, copy_seconds;  // per round, per byte pass
  std::vector<double> in_place_seconds;

  size_t BlockLength(size_t i) const {
    return std::min<size_t>(builder::kDefaultBlockSize, data.size() - block_starts[i]);
  }
};

// The corpus from its MANIFEST (folder/name, tab, size, tab, source), grouped by kind folder.
bool LoadCorpus(const std::string& root, std::vector<Kind>* kinds) {
  std::string manifest;
  if (!ReadFile(root + "/MANIFEST", &manifest)) {
    std::fprintf(stderr, "unpack_bench: %s/MANIFEST cannot be read (bench/make_corpus.sh)\n",
                 root.c_str());
    return false;
  }
  kinds->assign(sizeof kKindFolders / sizeof kKindFolders[0], Kind());
  for (size_t k = 0; k < kinds->size(); ++k) (*kinds)[k].name = kKindNames[k];
  size_t at = 0;
  while (at < manifest.size()) {
    size_t end = manifest.find('\n', at);
    if (end == std::string::npos) end = manifest.size();
    const std::string line = manifest.substr(at, end - at);
    at = end + 1;
    const std::string file = line.substr(0, line.find('\t'));
    const std::string folder = file.substr(0, file.find('/'));
    for (size_t k = 0; k < kinds->size(); ++k) {
      if (folder != kKindFolders[k]) continue;
      if (!ReadFile(root + "/" + file, &(*kinds)[k].data)) {
        std::fprintf(stderr, "unpack_bench: %s/%s cannot be read\n", root.c_str(), file.c_str());
        return false;
      }
    }
  }
  kinds->erase(std::remove_if(kinds->begin(), kinds->end(),
                              [](const Kind& kind) { return kind.data.empty(); }),
               kinds->end());
  for (Kind& kind : *kinds) {
    for (size_t s = 0; s < kind.data.size(); s += builder::kDefaultBlockSize) {
      kind.block_starts.push_back(s);
    }
  }
  return !kinds->empty();
}

#if defined(UNPACK_BENCH_WITH_PACKER)
void PackAll(std::vector<Kind>* kinds) {
  std::vector<builder::BlockSpan> spans;
  for (const Kind& kind : *kinds) {
    for (size_t i = 0; i < kind.block_starts.size(); ++i) {
      spans.push_back(
          {kind.data.data() + kind.block_starts[i], static_cast<int>(kind.BlockLength(i))});
    }
  }
  std::vector<core::String> packed = builder::PackBlocks(spans, builder::PackLevel::kMaximum);
  size_t next = 0;
  for (Kind& kind : *kinds) {
    for (size_t i = 0; i < kind.block_starts.size(); ++i) kind.packed.push_back(packed[next++]);
  }
}
#endif

void PutU32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

bool SaveBlocks(const std::string& path, const std::vector<Kind>& kinds) {
  std::string out;
  PutU32(&out, kBlocksMagic);
  for (const Kind& kind : kinds) {
    for (const core::String& block : kind.packed) {
      PutU32(&out, static_cast<uint32_t>(block.Length()));
      out.append(block.Data(), static_cast<size_t>(block.Length()));
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

bool LoadBlocks(const std::string& path, std::vector<Kind>* kinds) {
  std::string in;
  if (!ReadFile(path, &in) || in.size() < 4 || GetU32(in, 0) != kBlocksMagic) return false;
  size_t at = 4;
  for (Kind& kind : *kinds) {
    for (size_t i = 0; i < kind.block_starts.size(); ++i) {
      if (at + 4 > in.size()) return false;
      const size_t n = GetU32(in, at);
      at += 4;
      if (n > in.size() - at) return false;
      core::String block;
      block.Assign(in.data() + at, static_cast<int>(n));
      kind.packed.push_back(block);
      at += n;
    }
  }
  return at == in.size();
}

// Unpacks block in place, in a room of its own at whose end it is first copied.
payload::InPlaceResult UnpackInPlaceFromCopy(const core::String& block, core::String* room) {
  const int size = payload::InPlaceRoom(block.Text(), block.Length());
  if (size < 0) return payload::InPlaceResult::kFailed;
  room->SetLengthExact(size);
  std::memcpy(room->Data() + (size - block.Length()), block.Text(),
              static_cast<size_t>(block.Length()));
  return payload::UnpackInPlace(room, block.Length());
}

// zlib level 9 of every block, and both formats' round trips. False names the first failure.
bool Prepare(Kind* kind) {
  std::vector<unsigned char> out(builder::kDefaultBlockSize);
  for (size_t i = 0; i < kind->block_starts.size(); ++i) {
    const char* raw = kind->data.data() + kind->block_starts[i];
    const size_t n = kind->BlockLength(i);
    uLongf size = compressBound(n);
    std::vector<unsigned char> z(size);
    if (compress2(z.data(), &size, reinterpret_cast<const Bytef*>(raw), n, 9) != Z_OK) {
      std::fprintf(stderr, "unpack_bench: %s block %zu: compress2 failed\n", kind->name.c_str(), i);
      return false;
    }
    z.resize(size);
    kind->deflated_bytes += size;
    kind->deflated.push_back(std::move(z));
    kind->packed_bytes += static_cast<size_t>(kind->packed[i].Length());

    core::String unpacked;
    if (!payload::Unpack(kind->packed[i].Data(), kind->packed[i].Length(), &unpacked) ||
        static_cast<size_t>(unpacked.Length()) != n || std::memcmp(unpacked.Data(), raw, n) != 0) {
      std::fprintf(stderr, "unpack_bench: %s block %zu: Unpack does not give it back\n",
                   kind->name.c_str(), i);
      return false;
    }
    core::String room;
    if (UnpackInPlaceFromCopy(kind->packed[i], &room) != payload::InPlaceResult::kUnpacked ||
        !(room == unpacked)) {
      std::fprintf(stderr, "unpack_bench: %s block %zu: UnpackInPlace does not give it back\n",
                   kind->name.c_str(), i);
      return false;
    }
    uLongf got = out.size();
    if (uncompress(out.data(), &got, kind->deflated[i].data(), kind->deflated[i].size()) != Z_OK ||
        got != n || std::memcmp(out.data(), raw, n) != 0) {
      std::fprintf(stderr, "unpack_bench: %s block %zu: inflate does not give it back\n",
                   kind->name.c_str(), i);
      return false;
    }
  }
  return true;
}

// Seconds per pass of pass(), repeating it for at least min_seconds.
template <typename Pass>
double SecondsPerPass(double min_seconds, Pass pass) {
  const double start = Now();
  int passes = 0;
  double elapsed;
  do {
    pass();
    ++passes;
    elapsed = Now() - start;
  } while (elapsed < min_seconds);
  return elapsed / passes;
}

size_t g_sink = 0;

void MeasureRound(Kind* kind, double min_seconds, std::vector<unsigned char>* out) {
  kind->unpack_seconds.push_back(SecondsPerPass(min_seconds, [&] {
    for (const core::String& block : kind->packed) {
      core::String unpacked;
      payload::Unpack(block.Data(), block.Length(), &unpacked);
      g_sink +=
          static_cast<size_t>(unpacked.Length()) + static_cast<unsigned char>(unpacked.Data()[0]);
    }
  }));
  kind->in_place_seconds.push_back(SecondsPerPass(min_seconds, [&] {
    for (const core::String& block : kind->packed) {
      core::String room;
      UnpackInPlaceFromCopy(block, &room);
      g_sink += static_cast<size_t>(room.Length()) + static_cast<unsigned char>(room.Data()[0]);
    }
  }));
  kind->inflate_seconds.push_back(SecondsPerPass(min_seconds, [&] {
    for (const auto& z : kind->deflated) {
      uLongf size = out->size();
      uncompress(out->data(), &size, z.data(), z.size());
      g_sink += size + (*out)[0];
    }
  }));
  kind->copy_seconds.push_back(SecondsPerPass(min_seconds, [&] {
    for (size_t i = 0; i < kind->block_starts.size(); ++i) {
      std::memcpy(out->data(), kind->data.data() + kind->block_starts[i], kind->BlockLength(i));
      g_sink += (*out)[i];
    }
  }));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Per-round ratios a[r] / b[r] as "min/median/max".
std::string Spread(const std::vector<double>& slow, const std::vector<double>& fast) {
  std::vector<double> r;
  for (size_t i = 0; i < slow.size(); ++i) r.push_back(slow[i] / fast[i]);
  std::sort(r.begin(), r.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f", r.front(), Median(r), r.back());
  return text;
}

#if defined(UNPACK_BENCH_WITH_PACKER) && defined(__linux__)
long StatusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

// Peak resident memory that one Unpack of the whole corpus (one block) adds beyond its output,
// from the kernel's high-water mark (reset through clear_refs); -1 when the system does not
// offer it.
long PeakExtraKilobytes(const std::vector<Kind>& kinds) {
  std::string corpus;
  for (const Kind& kind : kinds) corpus += kind.data;
  const core::String block = payload::Pack(corpus.data(), static_cast<int>(corpus.size()));
  const long before = StatusKilobytes("VmRSS:");
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset.flush()) return -1;
  }
  if (StatusKilobytes("VmHWM:") > before + 64) return -1;  // the reset did not take
  core::String out;
  if (!payload::Unpack(block.Data(), block.Length(), &out)) return -1;
  const long peak = StatusKilobytes("VmHWM:");
  return peak - before - static_cast<long>(corpus.size() / 1024);
}
#endif

const char* BuildLabel() {
#if defined(_WIN32) && defined(__i386__)
  return "i686 Windows build, the engine's compiler and flags (as shipped; run under Wine)";
#elif defined(_WIN32)
  return "Windows build";
#else
  return "native host build (not what ships)";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus, blocks_in, blocks_out;
  int rounds = 7;
  double min_seconds = 0.05;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--seconds" && i + 1 < argc) {
      min_seconds = std::atof(argv[++i]);
    } else if (a == "--blocks" && i + 1 < argc) {
      blocks_in = argv[++i];
    } else if (a == "--save-blocks" && i + 1 < argc) {
      blocks_out = argv[++i];
    } else if (corpus.empty() && a[0] != '-') {
      corpus = a;
    } else {
      std::fprintf(stderr,
                   "usage: unpack_bench CORPUS [--rounds N] [--seconds S] [--blocks FILE] "
                   "[--save-blocks FILE]\n");
      return 2;
    }
  }
  if (corpus.empty()) corpus = "build/corpus";

  std::vector<Kind> kinds;
  if (!LoadCorpus(corpus, &kinds)) return 1;
  if (!blocks_in.empty()) {
    if (!LoadBlocks(blocks_in, &kinds)) {
      std::fprintf(stderr, "unpack_bench: %s does not hold this corpus's blocks\n",
                   blocks_in.c_str());
      return 1;
    }
  } else {
#if defined(UNPACK_BENCH_WITH_PACKER)
    PackAll(&kinds);
#else
    std::fprintf(stderr, "unpack_bench: this build does not pack; give --blocks\n");
    return 2;
#endif
  }
  if (!blocks_out.empty() && !SaveBlocks(blocks_out, kinds)) {
    std::fprintf(stderr, "unpack_bench: %s cannot be written\n", blocks_out.c_str());
    return 1;
  }
  for (Kind& kind : kinds) {
    if (!Prepare(&kind)) return 1;
  }

  std::vector<unsigned char> out(builder::kDefaultBlockSize);
  for (int r = 0; r < rounds; ++r) {
    for (Kind& kind : kinds) MeasureRound(&kind, min_seconds, &out);
  }

  std::printf("Unpack against inflate and memcpy: %s\n", BuildLabel());
  std::printf(
      "blocks of %d MiB packed at the maximum level, zlib at level 9; %d rounds; speeds are "
      "medians, ratios min/median/max of the rounds\n",
      builder::kDefaultBlockSize >> 20, rounds);
  std::printf("%-10s %6s %7s %7s %8s %8s %8s %16s %16s\n", "kind", "MiB", "packed", "zlib-9",
              "Unpack", "inflate", "memcpy", "Unpack/inflate", "Unpack/memcpy");
  std::printf("%-10s %6s %7s %7s %8s %8s %8s %16s %16s\n", "", "", "%", "%", "MB/s", "MB/s", "MB/s",
              "", "");
  std::vector<double> all_unpack(rounds, 0), all_inflate(rounds, 0), all_copy(rounds, 0);
  std::vector<double> all_in_place(rounds, 0);
  size_t total = 0, packed_total = 0, deflated_total = 0;
  for (const Kind& kind : kinds) {
    const double mb = kind.data.size() / 1e6;
    std::printf("%-10s %6.1f %7.1f %7.1f %8.0f %8.0f %8.0f %16s %16s\n", kind.name.c_str(),
                kind.data.size() / 1048576.0, 100.0 * kind.packed_bytes / kind.data.size(),
                100.0 * kind.deflated_bytes / kind.data.size(), mb / Median(kind.unpack_seconds),
                mb / Median(kind.inflate_seconds), mb / Median(kind.copy_seconds),
                Spread(kind.inflate_seconds, kind.unpack_seconds).c_str(),
                Spread(kind.copy_seconds, kind.unpack_seconds).c_str());
    for (int r = 0; r < rounds; ++r) {
      all_unpack[r] += kind.unpack_seconds[r];
      all_inflate[r] += kind.inflate_seconds[r];
      all_copy[r] += kind.copy_seconds[r];
      all_in_place[r] += kind.in_place_seconds[r];
    }
    total += kind.data.size();
    packed_total += kind.packed_bytes;
    deflated_total += kind.deflated_bytes;
  }
  const double mb = total / 1e6;
  std::printf("%-10s %6.1f %7.1f %7.1f %8.0f %8.0f %8.0f %16s %16s\n", "all", total / 1048576.0,
              100.0 * packed_total / total, 100.0 * deflated_total / total, mb / Median(all_unpack),
              mb / Median(all_inflate), mb / Median(all_copy),
              Spread(all_inflate, all_unpack).c_str(), Spread(all_copy, all_unpack).c_str());
  std::vector<double> overall;
  for (int r = 0; r < rounds; ++r) overall.push_back(all_inflate[r] / all_unpack[r]);
  std::printf(
      "Unpack is %.2f times as fast as inflate on the whole corpus (median of %d rounds; "
      "target 2.5 as shipped)\n",
      Median(overall), rounds);
  std::printf(
      "UnpackInPlace (a block copied to the end of its room first) against Unpack on the whole "
      "corpus: %s (speed ratio, min/median/max of the rounds)\n",
      Spread(all_unpack, all_in_place).c_str());
#if defined(UNPACK_BENCH_WITH_PACKER) && defined(__linux__)
  const long extra = PeakExtraKilobytes(kinds);
  if (extra >= 0) {
    std::printf("Peak memory of one Unpack of the whole corpus beyond its output: %ld KiB\n",
                extra);
  }
#endif
  if (g_sink == 1) std::printf("\n");  // keeps the work observable
  return 0;
}
