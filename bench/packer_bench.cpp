// The builder's packer against gzip -9, xz -9 and the greedy packer of the same format, side by
// side on one corpus (bench/make_corpus.sh).
//
// The corpus files are laid end to end in the builder's order (by extension, then name) and cut
// into archive blocks of the block size; every block is packed on its own at both levels, and
// by the greedy packer, all cores at once. gzip -9 and xz -9 each compress the whole laid-out
// corpus as one stream. Sizes are given as ratios to those peers; speeds in MB (10^6 bytes) of
// input per second of CPU time, which is the speed of one core, and per second of wall time.
// Every packed block is unpacked again and compared with its input.
//
// Usage: packer_bench [corpus folder, default build/corpus] [--block-size BYTES] [--threads N]
//                     [--no-xz]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "builder/packer.h"
#include "core/string.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"

namespace {

namespace fs = std::filesystem;

// The maximum level's targets with the default block size.
constexpr double kMostOfGzip = 0.92;
constexpr double kMostOfGreedy = 0.93;
constexpr double kLeastMegabytesPerCore = 1.0;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double cpu = 0;
  double wall = 0;
};

template <typename Work>
Timing Measure(const Work& work) {
  const double cpu = CpuSeconds(), wall = WallSeconds();
  work();
  return Timing{CpuSeconds() - cpu, WallSeconds() - wall};
}

// The corpus files in the builder's order: by extension (lower case), then by name, then by path.
std::vector<fs::path> CorpusFiles(const fs::path& root) {
  struct Entry {
    std::string extension, name, path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().filename() == "MANIFEST") continue;
    std::string extension = it->path().extension().string();
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    entries.push_back(Entry{extension, it->path().filename().string(), it->path().string()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.extension != b.extension) return a.extension < b.extension;
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  std::vector<fs::path> paths;
  for (const Entry& e : entries) paths.emplace_back(e.path);
  return paths;
}

// Bytes that the command writes to its standard output; -1 when it fails.
int64_t OutputSize(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::vector<char> buffer(1 << 16);
  int64_t total = 0;
  size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) total += static_cast<int64_t>(got);
  return pclose(pipe) == 0 ? total : -1;
}

struct Result {
  explicit Result(const char* n) : name(n) {}
  const char* name;
  int64_t bytes = -1;
  Timing time;
};

int64_t TotalLength(const std::vector<core::String>& blocks) {
  int64_t total = 0;
  for (const core::String& b : blocks) total += b.Length();
  return total;
}

bool RoundTrips(const std::vector<core::String>& packed, const std::vector<builder::BlockSpan>& spans) {
  for (size_t i = 0; i < packed.size(); ++i) {
    core::String out;
    if (!payload::Unpack(packed[i].Data(), packed[i].Length(), &out) || out.Length() != spans[i].length ||
        memcmp(out.Text(), spans[i].bytes, static_cast<size_t>(spans[i].length)) != 0) {
      fprintf(stderr, "block %zu does not unpack to its input\n", i);
      return false;
    }
  }
  return true;
}

// The greedy packer of the same format, on the same blocks and as many threads.
std::vector<core::String> PackGreedy(const std::vector<builder::BlockSpan>& spans, int threads) {
  std::vector<core::String> out(spans.size());
  std::atomic<size_t> next{0};
  const auto work = [&]() {
    for (size_t k = next++; k < spans.size(); k = next++) {
      out[k] = payload::Pack(spans[k].bytes, spans[k].length);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads && static_cast<size_t>(t) < spans.size(); ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return out;
}

double Ratio(int64_t a, int64_t b) { return a > 0 && b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0; }

void PrintRatio(int64_t a, int64_t b) {
  if (a > 0 && b > 0) {
    printf(" %9.3f", Ratio(a, b));
  } else {
    printf(" %9s", "-");
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = "build/corpus";
  int block_size = builder::kDefaultBlockSize;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  bool with_xz = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--block-size" && i + 1 < argc) {
      block_size = atoi(argv[++i]);
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = atoi(argv[++i]);
    } else if (arg == "--no-xz") {
      with_xz = false;
    } else if (!arg.empty() && arg[0] != '-') {
      root = arg;
    } else {
      fprintf(stderr, "usage: packer_bench [corpus folder] [--block-size BYTES] [--threads N] [--no-xz]\n");
      return 2;
    }
  }
  if (block_size < 1 || threads < 1) {
    fprintf(stderr, "block size and threads must be positive\n");
    return 2;
  }

  const std::vector<fs::path> files = CorpusFiles(root);
  std::string corpus;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    corpus.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (corpus.empty()) {
    fprintf(stderr, "no corpus in %s: run bench/make_corpus.sh first\n", root.string().c_str());
    return 2;
  }
  std::vector<builder::BlockSpan> spans;
  for (size_t at = 0; at < corpus.size(); at += static_cast<size_t>(block_size)) {
    const size_t n = std::min(corpus.size() - at, static_cast<size_t>(block_size));
    spans.push_back(builder::BlockSpan{corpus.data() + at, static_cast<int>(n)});
  }

  // The peers read the same laid-out corpus from a temporary file.
  char temp[] = "/tmp/packer_bench_XXXXXX";
  const int fd = mkstemp(temp);
  if (fd < 0 || write(fd, corpus.data(), corpus.size()) != static_cast<ssize_t>(corpus.size())) {
    fprintf(stderr, "cannot write the temporary corpus file\n");
    return 2;
  }
  close(fd);
  const std::string quoted = std::string("'") + temp + "'";

  Result gzip("gzip -9"), xz("xz -9"), greedy("greedy (same format)");
  Result fast("fast level"), maximum("maximum level");
  gzip.time = Measure([&] { gzip.bytes = OutputSize("gzip -9 -c " + quoted); });
  if (with_xz) xz.time = Measure([&] { xz.bytes = OutputSize("xz -9 -c -T1 " + quoted); });
  unlink(temp);

  bool sound = true;
  std::vector<core::String> packed;
  greedy.time = Measure([&] { packed = PackGreedy(spans, threads); });
  greedy.bytes = TotalLength(packed);
  sound = RoundTrips(packed, spans) && sound;
  fast.time = Measure([&] { packed = builder::PackBlocks(spans, builder::PackLevel::kFast, threads); });
  fast.bytes = TotalLength(packed);
  sound = RoundTrips(packed, spans) && sound;
  maximum.time =
      Measure([&] { packed = builder::PackBlocks(spans, builder::PackLevel::kMaximum, threads); });
  maximum.bytes = TotalLength(packed);
  sound = RoundTrips(packed, spans) && sound;

  const double megabytes = static_cast<double>(corpus.size()) / 1e6;
  printf("corpus: %zu files, %zu bytes from %s, in %zu blocks of at most %d bytes, %d threads\n",
         files.size(), corpus.size(), root.string().c_str(), spans.size(), block_size, threads);
  printf("%-22s %12s %9s %9s %9s %14s %10s\n", "", "bytes", "/gzip -9", "/xz -9", "/greedy",
         "MB/s per core", "MB/s wall");
  for (const Result* r : {&maximum, &fast, &greedy, &gzip, &xz}) {
    if (r->bytes < 0) {
      printf("%-22s %12s\n", r->name, "not run");
      continue;
    }
    printf("%-22s %12lld", r->name, static_cast<long long>(r->bytes));
    PrintRatio(r->bytes, gzip.bytes);
    PrintRatio(r->bytes, xz.bytes);
    PrintRatio(r->bytes, greedy.bytes);
    if (r == &gzip || r == &xz) {
      // One process each, single-threaded: its wall time is its CPU time.
      printf(" %14.2f %10.2f\n", megabytes / r->time.wall, megabytes / r->time.wall);
    } else {
      printf(" %14.2f %10.2f\n", megabytes / r->time.cpu, megabytes / r->time.wall);
    }
  }

  const double to_gzip = Ratio(maximum.bytes, gzip.bytes);
  const double to_greedy = Ratio(maximum.bytes, greedy.bytes);
  const double per_core = megabytes / maximum.time.cpu;
  printf("maximum level targets (default block size %d):\n", builder::kDefaultBlockSize);
  printf("  size  <= %.2f of gzip -9: %.3f %s\n", kMostOfGzip, to_gzip,
         to_gzip > 0 && to_gzip <= kMostOfGzip ? "met" : "MISSED");
  printf("  size  <= %.2f of greedy:  %.3f %s\n", kMostOfGreedy, to_greedy,
         to_greedy <= kMostOfGreedy ? "met" : "MISSED");
  printf("  speed >= %.1f MB/s per core: %.2f %s\n", kLeastMegabytesPerCore, per_core,
         per_core >= kLeastMegabytesPerCore ? "met" : "MISSED");
  printf("round trip through Unpack: %s\n", sound ? "every block" : "FAILED");
  return sound ? 0 : 1;
}
