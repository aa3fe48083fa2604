// The process state in one record: every accessor is a view of it, and the tests' reset gives
// the whole of it back as a new process has it.
#include "engine/state.h"

#include <gtest/gtest.h>

#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/path_variables.h"
#include "engine/uninstall_record.h"
#include "payload/archive_hooks.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/payload_state.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

// Checks that the engine's and payload's accessors share one State record, and that
// ScopedStateReset restores it. The first test compares addresses; the second changes many fields
// through accessors and setters inside a scope, lets the scope end, and then reads the record
// again. The small functions here serve as recognisable hook values, compared by address rather
// than by result.
void NoSummaryPage() {}
core::String NoWindows() { return "W:\\"; }
void NoProgress(int) {}
core::String NoVersion() { return "9.9"; }

TEST(StateTest, EveryAccessorIsAViewOfTheOneRecord) {
  State& state = CurrentState();
  EXPECT_EQ(&Options(), &state.options);
  EXPECT_EQ(&Installation(), &state.installation);
  EXPECT_EQ(&Collection(), &state.record);
  EXPECT_EQ(&LoadedRecord(), &state.loaded_record);
  EXPECT_EQ(&FailureSummary(), &state.failure_summary);
  EXPECT_EQ(&OverwritingVersion(), &state.overwriting_version);
  EXPECT_EQ(&ActiveInstallationValueSources(), &state.installation_values);
  // The payload part hangs off a pointer, so this check has to stop the test on failure: the lines
  // below dereference it.
  ASSERT_EQ(state.payload, &payload::CurrentPayloadState());
  EXPECT_EQ(&payload::Settings(), &state.payload->settings);
  EXPECT_EQ(&payload::Languages(), &state.payload->languages);
  EXPECT_EQ(&payload::CurrentPayload(), &state.payload->payload);
  EXPECT_EQ(&payload::ActiveSettingsHooks(), &state.payload->settings_hooks);
  EXPECT_EQ(&payload::CurrentArchiveHooks(), &state.payload->archive_hooks);
  SetSummaryPageRunner(&NoSummaryPage);
  EXPECT_EQ(state.summary_page, &NoSummaryPage);
  // This test has no ScopedStateReset, so it clears the runner itself; otherwise later tests in
  // the same process would inherit it.
  SetSummaryPageRunner(nullptr);
}

TEST(StateTest, TheResetGivesBackTheWholeStateOfANewProcess) {
  // The defaults are kept as copies taken before any hook is changed, so the later comparison
  // cannot pick up the altered values.
  const payload::SettingsHooks default_settings_hooks = payload::DefaultSettingsHooks();
  const payload::ArchiveHooks default_archive_hooks = payload::DefaultArchiveHooks();
  {
    // The inner block matters: the reset happens when this object is destroyed at the closing
    // brace, before the checks below run. A new state field needs a change in here and a check
    // after it to be covered.
    ScopedStateReset reset;
    Options().automatic_mode = true;
    Options().installation_directory = "C:\\Prod";
    Installation().reinstall = true;
    Installation().picture_saved = true;
    AddRecordLine("C:\\Prod\\a.txt", kRecordFile);
    LoadedRecord().lines.Append("C:\\Prod\\b.txt");
    // Formats its text into the failure summary, which must be empty again after the reset.
    AddFailure("Could not write %s\r\n\r\n", "c.txt");
    OverwritingVersion() = "1.0";
    SetSummaryPageRunner(&NoSummaryPage);
    ActiveInstallationValueSources().version = &NoVersion;
    payload::Settings().product_name = "Prod";
    payload::SetLanguageString(10, "Text");
    payload::CurrentPayload().file_size = 42;
    payload::ActiveSettingsHooks().windows_directory = &NoWindows;
    payload::ArchiveHooks hooks = {};
    hooks.set_progress = &NoProgress;
    payload::SetArchiveHooks(hooks);
  }
  const State& state = CurrentState();
  EXPECT_FALSE(state.options.automatic_mode);
  EXPECT_TRUE(state.options.installation_directory.IsEmpty());
  EXPECT_FALSE(state.installation.reinstall);
  EXPECT_FALSE(state.installation.picture_saved);
  EXPECT_TRUE(state.record.record_text.IsEmpty());
  EXPECT_EQ(state.loaded_record.lines.Count(), 0);
  EXPECT_TRUE(state.failure_summary.IsEmpty());
  EXPECT_TRUE(state.overwriting_version.IsEmpty());
  EXPECT_EQ(state.summary_page, nullptr);
  // The hooks are compared with their defaults rather than with null, because a reset has to put
  // the default sources back, not merely remove the test's own.
  EXPECT_EQ(state.installation_values.version, DefaultInstallationValueSources().version);
  EXPECT_TRUE(payload::Settings().product_name.IsEmpty());
  EXPECT_EQ(payload::Languages().texts.Count(), 0);
  EXPECT_EQ(payload::CurrentPayload().file_size, 0);
  EXPECT_EQ(payload::ActiveSettingsHooks().windows_directory,
            default_settings_hooks.windows_directory);
  EXPECT_EQ(payload::CurrentArchiveHooks().set_progress, default_archive_hooks.set_progress);
  // The accessors still lead to the record that was made anew.
  EXPECT_EQ(state.payload, &payload::CurrentPayloadState());
  EXPECT_EQ(&Options(), &state.options);
}

}  // namespace
}  // namespace engine
