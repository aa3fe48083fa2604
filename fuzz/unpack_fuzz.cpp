// Fuzz target for the packed-data format: the input is taken as a packed block.
//
// Checks: Unpack never reads or writes out of bounds (the sanitizers watch), succeeds only with
// exactly U bytes, leaves its output alone on failure, gives the same result in place, and
// agrees with the plain one-bit-at-a-time reading of the format in outcome and bytes; a block
// unpacked at the end of its own room (UnpackInPlace) gives Unpack's bytes or says it was
// overtaken, and never succeeds where Unpack fails; and
// the packer turns the input, as plain bytes, into a block that Unpack restores exactly.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/string.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"
#include "support/reference_unpack.h"

namespace {

// A sound block may claim up to 2 GiB from a few bytes (one run); such outputs are not faults,
// but they exceed the fuzzer's memory limit, so larger claims are not unpacked.
constexpr int32_t kMaxOutput = 8 << 20;

void Check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "unpack_fuzz: failed: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);

  int32_t u = -1;
  if (size >= 8) {
    uint32_t word;
    memcpy(&word, data + 4, 4);
    u = static_cast<int32_t>(word);
  }
  if (u <= kMaxOutput) {
    core::String out("sentinel");
    const bool ok = payload::Unpack(bytes, length, &out);
    if (ok) {
      Check(out.Length() == u, "the output has the length of the head");
    } else {
      Check(out == "sentinel", "a failed unpack leaves the output alone");
    }
    std::string expected;
    const bool expected_ok = test_support::ReferenceUnpack(bytes, size, &expected);
    Check(ok == expected_ok, "the outcome is the reference reading's");
    if (ok) {
      Check(expected.size() == static_cast<size_t>(out.Length()) &&
                (expected.empty() || memcmp(expected.data(), out.Data(), expected.size()) == 0),
            "the bytes are the reference reading's");
    }
    core::String block(bytes, length);
    Check(payload::Unpack(&block) == ok, "in place gives the same outcome");
    if (ok) {
      Check(block == out, "in place gives the same bytes");
    } else {
      Check(block.Length() == length && (length == 0 || memcmp(block.Data(), bytes, size) == 0),
            "a failed unpack leaves the block alone");
    }
    // Exactly the room it asks for, so that the sanitizers see a step past it.
    const int room_size = payload::InPlaceRoom(bytes, length);
    if (room_size >= 0) {
      core::String room;
      room.SetLengthExact(room_size);
      memcpy(room.Data() + (room_size - length), bytes, size);
      const payload::InPlaceResult result = payload::UnpackInPlace(&room, length);
      if (result == payload::InPlaceResult::kUnpacked) {
        Check(ok && room == out, "unpacked in place, the bytes are Unpack's");
      }
      if (result == payload::InPlaceResult::kFailed) {
        Check(!ok, "in place fails only where Unpack fails");
      }
    }
  }

  const core::String packed = payload::Pack(bytes, length);
  core::String restored;
  Check(payload::Unpack(packed.Data(), packed.Length(), &restored), "a packed block unpacks");
  Check(restored.Length() == length && (length == 0 || memcmp(restored.Data(), bytes, size) == 0),
        "a packed block restores its bytes");
  return 0;
}
