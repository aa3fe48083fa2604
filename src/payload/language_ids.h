// The numbers of the language strings that the engine shows, each named once by what its text
// says (the builder's English table, src/builder/lang/english.toml, holds the default texts).
// LanguageString(n) looks them up in the current language.
#pragma once

namespace payload {

// --- the installer window ---
constexpr int kStringProductTitle = 0;             // the window's title when it has none

// --- existing installation ---
constexpr int kStringExistingInstallationCaption = 2;
constexpr int kStringAlreadyInstalled = 3;         // versions not compared
constexpr int kStringSameVersionInstalled = 4;
constexpr int kStringOlderVersionInstalled = 5;
constexpr int kStringNewerVersionInstalled = 6;
constexpr int kStringInstallOverExisting = 7;      // the question closing the text
constexpr int kStringMustUninstall = 9;            // also the error without an uninstall command
constexpr int kStringVersionWarning = 72;

// --- captions shared by many boxes ---
constexpr int kStringQuestionCaption = 20;
constexpr int kStringErrorCaption = 21;            // "Error" when blank
constexpr int kStringInstallerCaption = 65;        // also of a cancelled installation

// --- start checks and the installation's status lines ---
constexpr int kStringPreparing = 8;
constexpr int kStringMasterMissing = 12;           // a format with the master product's name
// When present and not empty, replaces the built-in corrupt text (a format with the error code).
constexpr int kStringCorruptInstaller = 13;
constexpr int kStringRegistering = 32;
constexpr int kStringFinishing = 36;
constexpr int kStringInstallingFiles = 54;         // also the quiet status of each file
constexpr int kStringCreatingRestorePoint = 97;    // while the restore point is begun
constexpr int kStringRefusedWindows = 61;          // a format with the Windows version
constexpr int kStringAdministratorRequired = 77;
constexpr int kStringAdministratorRecommended = 78;
constexpr int kStringNeeds64BitWindows = 81;
constexpr int kStringAlreadyRunning = 91;

// --- the directory checks ---
constexpr int kStringBadDirectorySyntax = 14;
constexpr int kStringNoSuchDrive = 16;             // a format with the drive letter
constexpr int kStringDriveRoot = 17;
constexpr int kStringProgramFilesFolder = 18;      // a format with the folder
constexpr int kStringLowSpace = 19;                // needed size, drive letter, free size
constexpr int kStringExistingFolder = 22;          // a format with the folder
constexpr int kStringNewFolder = 23;               // a format with the folder
constexpr int kStringInstallationFolderCaption = 24;
constexpr int kStringCannotCreateFolder = 25;
constexpr int kStringNetworkDrive = 66;
constexpr int kStringNotWritable = 73;             // a format with the folder
constexpr int kStringReadOnlyDrive = 96;           // a format with the drive letter

// --- files, volumes and cancelling ---
constexpr int kStringInsertDisk = 26;              // disk number, drive letter
constexpr int kStringNextDiskCaption = 27;
constexpr int kStringConfirmCancel = 28;
constexpr int kStringDiskNotFound = 30;            // put before the question after a wrong disk
constexpr int kStringExtractingFiles = 29;         // while an archive block is read and unpacked
constexpr int kStringCheckingData = 62;            // while the archive checksum is tested
constexpr int kStringCannotWriteFile = 31;
constexpr int kStringInstallationCancelled = 98;
constexpr int kStringUninstallationCancelled = 101;

// --- progress prompts, buttons and the closing of running programs ---
constexpr int kStringInstallingPrompt = 39;
constexpr int kStringCancelButton = 49;
constexpr int kStringUninstallingPrompt = 71;
constexpr int kStringYesButton = 79;
constexpr int kStringNoButton = 80;
constexpr int kStringCloseRunningProgram = 99;     // a format with the program's display name
constexpr int kStringRetryButton = 100;

// --- the end of an installation ---
constexpr int kStringAskRestart = 37;
constexpr int kStringAskShowLog = 40;              // a format with the log's path
constexpr int kStringInstallationLogCaption = 41;
constexpr int kStringInstalled = 42;
constexpr int kStringInstallationCompleteCaption = 43;

// --- the uninstaller ---
constexpr int kStringNotRemoved = 10;              // a format with what could not be removed
constexpr int kStringUninstallCompleteCaption = 15;
constexpr int kStringRemoved = 34;
constexpr int kStringRemoveSharedFileCaption = 35;
constexpr int kStringConfirmUninstall = 53;
constexpr int kStringUninstallingCaption = 55;     // also of a cancelled uninstallation
constexpr int kStringAskRemoveFont = 56;           // a format with the font's name
constexpr int kStringRemoveFontCaption = 57;
constexpr int kStringCannotRemove = 58;
constexpr int kStringAskRemoveSharedFile = 59;     // a format with the file
constexpr int kStringRemovingFonts = 67;
constexpr int kStringRemovingFiles = 68;
constexpr int kStringRemovingRegistryEntries = 69;
constexpr int kStringRemovingAssociations = 70;
constexpr int kStringAskRestartAfterUninstall = 74;

// --- the wizard pages ---
constexpr int kStringGreeting = 1;
constexpr int kStringDirectoryPrompt = 11;         // also the folder browser's title
constexpr int kStringLicenceTitle = 44;
constexpr int kStringAcceptButton = 45;
constexpr int kStringDeclineButton = 46;
constexpr int kStringLicencePrompt = 47;
constexpr int kStringNextButton = 48;
constexpr int kStringReadmeTitle = 50;
constexpr int kStringReadmePrompt = 51;
constexpr int kStringBrowseButton = 52;
constexpr int kStringPasswordCaption = 75;
constexpr int kStringPasswordPrompt = 76;
constexpr int kStringLanguagePrompt = 82;
constexpr int kStringOpenFileBox = 83;             // summary check box 1023
constexpr int kStringRunProgramBox = 84;           // summary check box 1025
constexpr int kStringShowLogBox = 85;              // summary check box 1027
constexpr int kStringOpenSecondFileBox = 87;       // summary check box 1029
constexpr int kStringStartMenuPrompt = 88;
constexpr int kStringStartMenuTitle = 89;
constexpr int kStringInstallButton = 90;
constexpr int kStringSpaceNeeded = 92;
constexpr int kStringSpaceFree = 93;
constexpr int kStringLanguageTitle = 94;
constexpr int kStringFinishButton = 95;
constexpr int kStringWrongPassword = 102;
constexpr int kStringGreetingTitle = 103;          // header-band family
constexpr int kStringUninstallButton = 104;

// --- shortcuts and the copied texts ---
constexpr int kStringUninstallShortcutName = 33;
constexpr int kStringDefaultShortcutName = 38;     // a format with the target's file name
constexpr int kStringFirstLicenceText = 63;        // before the settings' licence texts
constexpr int kStringFirstReadmeText = 64;         // before the settings' readme texts
constexpr int kStringLogShortcutName = 86;

// The strings whose conversions the engine fills with the safe filler: a translation of one of
// them must hold the conversions of the English text, in the same order (the builder checks).
constexpr int kFilledStrings[] = {
    kStringNotRemoved,     kStringMasterMissing,      kStringNoSuchDrive,
    kStringProgramFilesFolder, kStringInsertDisk,     kStringAskShowLog,
    kStringAskRemoveFont,  kStringAskRemoveSharedFile, kStringRefusedWindows,
    kStringNotWritable,    kStringReadOnlyDrive,      kStringDefaultShortcutName,
    kStringLowSpace,       kStringExistingFolder,     kStringNewFolder,
    kStringCloseRunningProgram,
};

}  // namespace payload
