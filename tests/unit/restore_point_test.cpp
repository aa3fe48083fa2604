// The restore point's description: the product name, one blank and the version when there is one.
#include "engine/restore_point.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(RestorePointDescriptionTest, NameAndVersion) {
  EXPECT_STREQ(RestorePointDescription("Tool", "").Text(), "Tool");
  EXPECT_STREQ(RestorePointDescription("Tool", "2.1").Text(), "Tool 2.1");
  EXPECT_STREQ(RestorePointDescription("", "2.1").Text(), " 2.1");
}

}  // namespace
}  // namespace engine
