// The crash report's module list under Wine: the tool-help snapshot and the psapi fallback list
// the same modules, ListModules sorts them by base, and the modules hold the code they name.
#include "engine/crash_report.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/win32.h"

namespace engine {
namespace {

std::string Lower(const core::String& text) {
  core::String copy = text;
  copy.ToLower();
  return std::string(copy.Text(), static_cast<size_t>(copy.Length()));
}

std::map<uint32_t, std::string> ByBase(const core::Vector<ProcessModule>& modules) {
  std::map<uint32_t, std::string> bases;
  for (const ProcessModule& module : modules) {
    bases[module.base] = Lower(module.base_name) + " " + std::to_string(module.size) + " " +
                         Lower(module.path);
  }
  return bases;
}

TEST(CrashModulesWin, BothSourcesListTheSameModules) {
  core::Vector<ProcessModule> tool_help;
  core::Vector<ProcessModule> psapi;
  ASSERT_TRUE(ListToolHelpModules(&tool_help));
  ASSERT_TRUE(ListPsapiModules(&psapi));
  // The fallback lists itself too: psapi.dll is loaded while it lists.
  std::map<uint32_t, std::string> fallback = ByBase(psapi);
  int psapi_entries = 0;
  for (auto it = fallback.begin(); it != fallback.end();) {
    if (it->second.rfind("psapi.dll ", 0) == 0) {
      ++psapi_entries;
      it = fallback.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_LE(psapi_entries, 1);
  EXPECT_EQ(ByBase(tool_help), fallback);
}

TEST(CrashModulesWin, ListIsSortedAndHoldsTheCodeItNames) {
  const core::Vector<ProcessModule> modules = ListModules();
  ASSERT_GE(modules.Count(), 3);
  for (int i = 1; i < modules.Count(); ++i) EXPECT_LT(modules[i - 1].base, modules[i].base);

  // This test program and kernel32 hold their own code.
  const auto own = reinterpret_cast<uintptr_t>(&ListModules);
  const ProcessModule* program = ModuleContaining(modules, static_cast<uint32_t>(own));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->base, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
  const auto kernel_code = reinterpret_cast<uintptr_t>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount")));
  const ProcessModule* kernel = ModuleContaining(modules, static_cast<uint32_t>(kernel_code));
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(Lower(kernel->base_name), "kernel32.dll");
  EXPECT_NE(Lower(kernel->path).find("\\system32\\kernel32.dll"), std::string::npos);
}

}  // namespace
}  // namespace engine
