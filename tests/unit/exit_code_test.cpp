// The exit code of each outcome, with and without the option that asks for deployment codes.
#include "engine/exit.h"

#include <gtest/gtest.h>

#include "payload/settings_flags.h"

namespace engine {
namespace {

TEST(ExitCodeFor, DeploymentCodesWithTheOptionTheClassicCodeWithout) {
  struct Case {
    RunOutcome outcome;
    int with_option;
  };
  const Case cases[] = {
      {RunOutcome::kSucceeded, 0},
      {RunOutcome::kRestartNeeded, 3010},
      {RunOutcome::kCancelled, 1602},
      {RunOutcome::kFailed, 1603},
  };
  const uint32_t other_bits = payload::kF3RestorePoint | payload::kF3StrippedUninstaller;
  for (const Case& c : cases) {
    EXPECT_EQ(ExitCodeFor(c.outcome, payload::kF3StandardExitCodes | other_bits, 7), c.with_option);
    EXPECT_EQ(ExitCodeFor(c.outcome, other_bits, 1), 1);
    EXPECT_EQ(ExitCodeFor(c.outcome, 0, 0), 0);
  }
}

}  // namespace
}  // namespace engine
