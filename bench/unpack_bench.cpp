// Unpack throughput against zlib's inflate, side by side on the same corpus.
//
// The corpus has six kinds of content: text (the system's licence texts and package copyright
// files), C headers from /usr/include, executables from /usr/bin, generated binary tables,
// random bytes (as already-compressed data) and long runs. Each kind is cut into 1 MiB blocks,
// as an archive would be; every block is packed by the project's packer and compressed by zlib at
// level 9. The figures are output megabytes per second, best of several rounds, and the ratio of
// the two speeds. Unpack allocates its output block on every call, as its callers see it;
// inflate writes into a buffer made beforehand.
//
// Usage: unpack_bench [seconds per measurement, default 0.2]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/string.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

// Appends the regular files under root (sorted by path, those with the suffix when it is not
// empty), at most per_file bytes of each, until data holds limit bytes.
void AddFiles(const char* root, const char* suffix, size_t per_file, size_t limit,
              std::string* data) {
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().string();
    if (*suffix && (name.size() < strlen(suffix) ||
                    name.compare(name.size() - strlen(suffix), std::string::npos, suffix) != 0)) {
      continue;
    }
    paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<char> buffer(per_file);
  for (const auto& path : paths) {
    if (data->size() >= limit) break;
    std::ifstream in(path, std::ios::binary);
    in.read(buffer.data(), static_cast<std::streamsize>(std::min(per_file, limit - data->size())));
    data->append(buffer.data(), static_cast<size_t>(in.gcount()));
  }
}

// English-like filler for machines without enough text files.
void AddGeneratedText(size_t limit, std::string* data) {
  static const char* const kWords[] = {
      "the",   "of",      "and",      "to",    "in",     "is",       "that",    "for",
      "it",    "as",      "with",     "be",    "on",     "not",      "this",    "by",
      "are",   "or",      "software", "may",   "license", "program", "you",     "any",
      "which", "copyright", "under",  "terms", "source", "code",     "version", "work"};
  Random r(7);
  while (data->size() < limit) {
    *data += kWords[r.Next() % (sizeof kWords / sizeof kWords[0])];
    *data += (r.Next() % 13 == 0) ? ".\n" : " ";
  }
  data->resize(limit);
}

std::string Tables(size_t n) {
  std::string s;
  Random r(3);
  for (uint32_t i = 0; s.size() < n; ++i) {
    const uint32_t fields[6] = {i, 0x00400000u + i * 64u, r.Next() % 100u, (i % 9) ? 0u : 0x20u,
                                0x3F800000u + (i % 5) * 0x100000u, 0};
    s.append(reinterpret_cast<const char*>(fields), sizeof fields);
  }
  s.resize(n);
  return s;
}

std::string RandomBytes(size_t n) {
  std::string s(n, '\0');
  Random r(11);
  for (char& c : s) c = static_cast<char>(r.Next() >> 7);
  return s;
}

std::string Runs(size_t n) {
  std::string s;
  Random r(5);
  while (s.size() < n) {
    s.append(100 + r.Next() % 10000, static_cast<char>(r.Next() % 4 == 0 ? 0 : r.Next()));
    s += "section ";
    s += std::to_string(r.Next() % 1000);
    s += '\n';
  }
  s.resize(n);
  return s;
}

struct Kind {
  std::string name;
  std::string data;
  std::vector<core::String> packed;
  std::vector<std::vector<unsigned char>> deflated;
  size_t packed_bytes = 0;
  size_t deflated_bytes = 0;
  double pack_seconds = 0;
  double unpack_mbs = 0;
  double inflate_mbs = 0;
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Output rate in MB/s of run() (which produces bytes_per_call bytes) over at least min_seconds.
template <typename Run>
double Rate(size_t bytes_per_call, double min_seconds, Run run) {
  const Clock::time_point start = Clock::now();
  size_t calls = 0;
  double elapsed = 0;
  do {
    run();
    ++calls;
    elapsed = Seconds(start);
  } while (elapsed < min_seconds);
  return static_cast<double>(bytes_per_call) * calls / elapsed / 1e6;
}

bool Prepare(Kind* kind) {
  const std::string& d = kind->data;
  const Clock::time_point start = Clock::now();
  for (size_t at = 0; at < d.size(); at += kBlockSize) {
    const size_t n = std::min(kBlockSize, d.size() - at);
    kind->packed.push_back(payload::Pack(d.data() + at, static_cast<int>(n)));
    kind->packed_bytes += static_cast<size_t>(kind->packed.back().Length());
  }
  kind->pack_seconds = Seconds(start);
  for (size_t at = 0; at < d.size(); at += kBlockSize) {
    const size_t n = std::min(kBlockSize, d.size() - at);
    uLongf size = compressBound(n);
    std::vector<unsigned char> z(size);
    if (compress2(z.data(), &size, reinterpret_cast<const Bytef*>(d.data() + at), n, 9) != Z_OK) {
      return false;
    }
    z.resize(size);
    kind->deflated_bytes += size;
    kind->deflated.push_back(std::move(z));
  }
  // Both must give the bytes back before their speed means anything.
  std::vector<unsigned char> out(kBlockSize);
  for (size_t i = 0; i < kind->packed.size(); ++i) {
    const size_t at = i * kBlockSize;
    const size_t n = std::min(kBlockSize, d.size() - at);
    core::String unpacked;
    if (!payload::Unpack(kind->packed[i].Data(), kind->packed[i].Length(), &unpacked) ||
        static_cast<size_t>(unpacked.Length()) != n || memcmp(unpacked.Data(), d.data() + at, n)) {
      return false;
    }
    uLongf size = kBlockSize;
    if (uncompress(out.data(), &size, kind->deflated[i].data(), kind->deflated[i].size()) != Z_OK ||
        size != n || memcmp(out.data(), d.data() + at, n) != 0) {
      return false;
    }
  }
  return true;
}

// The best of kRounds rounds for each, the two taking turns so that a busy machine slows both
// alike.
void Measure(Kind* kind, double min_seconds) {
  size_t sink = 0;
  std::vector<unsigned char> out(kBlockSize);
  for (int round = 0; round < kRounds; ++round) {
    kind->unpack_mbs = std::max(kind->unpack_mbs, Rate(kind->data.size(), min_seconds, [&] {
      for (const core::String& block : kind->packed) {
        core::String unpacked;
        payload::Unpack(block.Data(), block.Length(), &unpacked);
        sink += static_cast<size_t>(unpacked.Length());
      }
    }));
    kind->inflate_mbs = std::max(kind->inflate_mbs, Rate(kind->data.size(), min_seconds, [&] {
      for (const auto& z : kind->deflated) {
        uLongf size = kBlockSize;
        uncompress(out.data(), &size, z.data(), z.size());
        sink += size;
      }
    }));
  }
  if (sink == 1) std::printf("\n");  // keeps the work observable
}

long StatusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

// Peak resident memory that one Unpack of the whole corpus adds beyond its output, from the
// kernel's high-water mark (reset through clear_refs); -1 when the system does not offer it.
long PeakExtraKilobytes(const std::string& corpus) {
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

}  // namespace

int main(int argc, char** argv) {
  const double min_seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
  std::vector<Kind> kinds(6);
  kinds[0].name = "text";
  AddFiles("/usr/share/common-licenses", "", 1 << 20, 1 << 20, &kinds[0].data);
  AddFiles("/usr/share/doc", "copyright", 1 << 20, 3 << 20, &kinds[0].data);
  AddGeneratedText(4 << 20, &kinds[0].data);
  kinds[1].name = "C headers";
  AddFiles("/usr/include", ".h", 1 << 20, 8 << 20, &kinds[1].data);
  kinds[2].name = "executables";
  AddFiles("/usr/bin", "", 1 << 20, 8 << 20, &kinds[2].data);
  kinds[3].name = "tables";
  kinds[3].data = Tables(4 << 20);
  kinds[4].name = "random";
  kinds[4].data = RandomBytes(4 << 20);
  kinds[5].name = "runs";
  kinds[5].data = Runs(4 << 20);

  std::printf("%-12s %8s %8s %8s %10s %10s %7s %9s\n", "kind", "MiB", "packed", "zlib -9",
              "Unpack", "inflate", "ratio", "pack");
  std::printf("%-12s %8s %8s %8s %10s %10s %7s %9s\n", "", "", "%", "%", "MB/s", "MB/s", "",
              "MB/s");
  double unpack_seconds = 0, inflate_seconds = 0;
  size_t total = 0, packed_total = 0, deflated_total = 0;
  std::string corpus;
  for (Kind& kind : kinds) {
    if (kind.data.empty()) continue;
    if (!Prepare(&kind)) {
      std::fprintf(stderr, "%s: a round trip failed\n", kind.name.c_str());
      return 1;
    }
    Measure(&kind, min_seconds);
    const double mb = kind.data.size() / 1e6;
    std::printf("%-12s %8.1f %8.1f %8.1f %10.0f %10.0f %7.2f %9.1f\n", kind.name.c_str(),
                kind.data.size() / 1048576.0, 100.0 * kind.packed_bytes / kind.data.size(),
                100.0 * kind.deflated_bytes / kind.data.size(), kind.unpack_mbs, kind.inflate_mbs,
                kind.unpack_mbs / kind.inflate_mbs, mb / kind.pack_seconds);
    unpack_seconds += mb / kind.unpack_mbs;
    inflate_seconds += mb / kind.inflate_mbs;
    total += kind.data.size();
    packed_total += kind.packed_bytes;
    deflated_total += kind.deflated_bytes;
    corpus += kind.data;
  }
  const double mb = total / 1e6;
  std::printf("%-12s %8.1f %8.1f %8.1f %10.0f %10.0f %7.2f\n", "all", total / 1048576.0,
              100.0 * packed_total / total, 100.0 * deflated_total / total, mb / unpack_seconds,
              mb / inflate_seconds, inflate_seconds / unpack_seconds);
  std::printf("Unpack is %.2f times as fast as inflate on the whole corpus (target: 2).\n",
              inflate_seconds / unpack_seconds);
  const long extra = PeakExtraKilobytes(corpus);
  if (extra >= 0) {
    std::printf("Peak memory of one Unpack of the whole corpus (%.1f MiB) beyond its output: "
                "%ld KiB\n", corpus.size() / 1048576.0, extra);
  } else {
    std::printf("Peak memory beyond the output: not measurable here\n");
  }
  return 0;
}
