// A signed installer at work: built from a project in each payload layout (the archive in the
// section, in the file behind it, continued in a volume from either), given an Authenticode
// signature with a throw-away certificate by the host's openssl and osslsigncode, installed
// unattended with the payload checksums on, and removed again by the uninstaller that its
// uninstall key names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kBatchTimeoutMs = 30000;  // the self-deleting batch works after the uninstaller
constexpr int kPeOffsetField = 60;
constexpr int kCertificateEntry = 152;  // data directory 4 from the PE signature (PE32)

uint32_t Get32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The names of the executable's sections, in the order of its section table.
std::vector<std::string> SectionNames(const std::string& image) {
  std::vector<std::string> names;
  const uint32_t pe = Get32(image, kPeOffsetField);
  if (pe + 24 > image.size()) return names;
  const int count = static_cast<unsigned char>(image[pe + 6]) |
                    static_cast<unsigned char>(image[pe + 7]) << 8;
  const size_t optional_size = static_cast<unsigned char>(image[pe + 20]) |
                               static_cast<unsigned char>(image[pe + 21]) << 8;
  const size_t table = pe + 24 + optional_size;
  for (int i = 0; i < count && table + (i + 1) * 40 <= image.size(); ++i) {
    const std::string raw = image.substr(table + i * 40, 8);
    names.push_back(raw.substr(0, raw.find('\0')));
  }
  return names;
}

// The payload header's archive size (all volumes together) of a built installer, read from the
// ".setup" section's start (0 when there is none).
uint32_t ArchiveSize(const std::string& image) {
  const uint32_t pe = Get32(image, kPeOffsetField);
  if (pe + 24 > image.size()) return 0;
  const size_t optional_size = static_cast<unsigned char>(image[pe + 20]) |
                               static_cast<unsigned char>(image[pe + 21]) << 8;
  const size_t table = pe + 24 + optional_size;
  const std::vector<std::string> names = SectionNames(image);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == ".setup") return Get32(image, Get32(image, table + i * 40 + 20) + 28);
  }
  return 0;
}

enum class SignResult { kSigned, kNoTools, kFailed };

// Signs the installer in place on the host (a Unix shell started through Wine's start /unix),
// with a certificate made for this one signature.
SignResult Sign(const std::string& folder, const std::string& installer) {
  const std::string unix_folder = UnixPath(folder);
  const std::string unix_installer = UnixPath(installer);
  if (unix_folder.empty() || unix_installer.empty()) return SignResult::kNoTools;
  const std::string done = folder + "\\sign.done";
  const std::string no_tools = folder + "\\sign.no-tools";
  DeleteFileA(done.c_str());
  DeleteFileA(no_tools.c_str());
  const std::string script =
      "cd '" + unix_folder + "' || exit 1\n"
      "command -v openssl >/dev/null && command -v osslsigncode >/dev/null || "
      "{ touch sign.no-tools sign.done; exit 0; }\n"
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
      "-subj /CN=Vantorell-Test >/dev/null 2>&1 && "
      "osslsigncode sign -certs cert.pem -key key.pem -n Test -in '" + unix_installer +
      "' -out signed.tmp >/dev/null 2>&1 && mv signed.tmp '" + unix_installer + "'\n"
      "rm -f key.pem cert.pem signed.tmp\n"
      "touch sign.done\n";
  const std::string script_path = folder + "\\sign.sh";
  if (!WriteFileBytes(script_path, script)) return SignResult::kFailed;
  DWORD code = 0;
  // start passes the path on as it is: it must hold no blank (the temporary folder's do not).
  if (!RunToExit("cmd.exe", "/c start /wait /unix /bin/sh " + UnixPath(script_path),
                 kTimeoutMs, &code)) {
    return SignResult::kFailed;
  }
  // A Unix program started this way is not waited for: its last act marks the end.
  for (int waited = 0; waited < kTimeoutMs && !PathExists(done); waited += 100) Sleep(100);
  if (PathExists(no_tools)) return SignResult::kNoTools;
  return PathExists(done) ? SignResult::kSigned : SignResult::kFailed;
}

// The certificate table's file offset and size in the installer (0 when it is not signed).
void CertificateEntry(const std::string& installer, uint32_t* offset, uint32_t* size) {
  const std::string bytes = ReadFileText(installer);
  const uint32_t pe = Get32(bytes, kPeOffsetField);
  *offset = Get32(bytes, pe + kCertificateEntry);
  *size = Get32(bytes, pe + kCertificateEntry + 4);
}

// Bytes that do not pack, so that an archive kept behind the section outgrows its padding.
std::string Noise(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 0x9E3779B9u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Layout {
  const char* name;    // also the product's name and folder
  const char* output;  // the project's [output] lines
  const char* volume;  // a continuation volume the build must write, or null
  // When not 0: the installer is built again with a volume size that leaves this many archive
  // bytes to the last volume (fewer than the signature's, which then covers the whole archive's
  // end).
  int last_volume_bytes;
};

const Layout kLayouts[] = {
    {"Signed Section", "archive_in_file = false\n", nullptr, 0},
    {"Signed InFile", "archive_in_file = true\n", nullptr, 0},
    {"Signed Volumes", "volume_size = 9000\n", "setup2.ZOV", 0},
    // The archive begins behind the section and goes on in a volume: the signature, appended
    // after the archive's first bytes, is no part of it.
    {"Signed InFileVol", "archive_in_file = true\nvolume_size = 9000\n", "setup2.ZOV", 0},
    {"Signed InFileShort", "archive_in_file = true\n", "setup2.ZOV", 10},
};

TEST(SignedInstallE2E, InstallsWithChecksumsInEveryLayoutAndUninstalls) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string name = layout.name;
    const std::string folder = "C:\\VT\\" + name;
    ProjectFolder project("signed-" + name.substr(7));
    const std::string readme = "Signed and sealed.\r\n";
    const std::string tool = Noise(20000);
    const std::string guide(5000, 'g');
    project.Add("payload/readme.txt", readme);
    project.Add("payload/bin/tool.dat", tool);
    project.Add("payload/docs/guide.txt", guide);
    const std::string toml =
        "[product]\n"
        "name = \"" + name + "\"\n"
        "version = \"1.0\"\n"
        "[folders]\n"
        "install_dir = '" + folder + "'\n"
        "[options]\n"
        "test_checksums = true\n"
        "silent_uninstall = true\n"
        "[[file]]\n"
        "source = \"payload\"\n"
        "[output]\n" +
        std::string(layout.output);
    std::string installer = project.Build(toml, "setup");
    ASSERT_FALSE(installer.empty());
    if (layout.last_volume_bytes != 0) {
      std::string whole;
      ASSERT_TRUE(ReadFileBytes(installer, &whole));
      const uint32_t archive_size = ArchiveSize(whole);
      ASSERT_GT(archive_size, static_cast<uint32_t>(layout.last_volume_bytes));
      installer = project.Build(
          toml + "volume_size = " +
              std::to_string(archive_size - static_cast<uint32_t>(layout.last_volume_bytes)) + "\n",
          "setup");
      ASSERT_FALSE(installer.empty());
      std::string volume;
      ASSERT_TRUE(ReadFileBytes(project.path() + "\\" + layout.volume, &volume));
      EXPECT_EQ(volume.size(), 4u + static_cast<size_t>(layout.last_volume_bytes));
    }
    if (layout.volume != nullptr) {
      ASSERT_TRUE(PathExists(project.path() + "\\" + layout.volume)) << "no volume was written";
    }

    const SignResult signed_result = Sign(project.path(), installer);
    if (signed_result == SignResult::kNoTools) {
      GTEST_SKIP() << "openssl or osslsigncode is not installed on the host";
    }
    ASSERT_EQ(signed_result, SignResult::kSigned) << "signing did not finish";
    uint32_t cert_offset = 0, cert_size = 0;
    CertificateEntry(installer, &cert_offset, &cert_size);
    ASSERT_NE(cert_offset, 0u) << "no signature in the installer";
    EXPECT_EQ(cert_offset % 8, 0u);
    std::string signed_bytes;
    ASSERT_TRUE(ReadFileBytes(installer, &signed_bytes));
    EXPECT_EQ(cert_offset + cert_size, signed_bytes.size()) << "the signature ends the file";

    // The payload checks hold over the signed file: no corrupt-installer box keeps it alive.
    DWORD code = 99;
    ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code)) << "the installer did not end";
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(ReadFileText(folder + "\\readme.txt"), readme);
    EXPECT_EQ(ReadFileText(folder + "\\bin\\tool.dat"), tool);
    EXPECT_EQ(ReadFileText(folder + "\\docs\\guide.txt"), guide);
    EXPECT_TRUE(PathExists(folder + "\\Uninstall\\Install.LOG"));
    EXPECT_TRUE(PathExists(folder + "\\Uninstall\\Uninstall.DAT"));

    // The uninstaller, as the key names it, removes the product again.
    const std::string command = UninstallValue(name, "UninstallString");
    ASSERT_GT(command.size(), 2u) << "no UninstallString";
    ASSERT_EQ(command[0], '"') << command;
    const size_t end = command.find('"', 1);
    ASSERT_NE(end, std::string::npos) << command;
    const std::string uninstaller = command.substr(1, end - 1);
    EXPECT_EQ(uninstaller, folder + "\\Uninstall\\Uninstall.exe");
    EXPECT_EQ(command.substr(end + 1), " /u:\"" + name + "\"");
    // The uninstaller is the engine without the payload.
    std::string uninstaller_bytes;
    ASSERT_TRUE(ReadFileBytes(uninstaller, &uninstaller_bytes));
    EXPECT_EQ(SectionNames(uninstaller_bytes).size() + 1, SectionNames(signed_bytes).size());
    EXPECT_EQ(SectionNames(signed_bytes).back(), ".setup");
    for (const std::string& section : SectionNames(uninstaller_bytes)) {
      EXPECT_NE(section, ".setup");
    }
    // It keeps the installer's signature whole at its end, and its certificate entry names it.
    const uint32_t pe = Get32(uninstaller_bytes, kPeOffsetField);
    const uint32_t kept_offset = Get32(uninstaller_bytes, pe + kCertificateEntry);
    const uint32_t kept_size = Get32(uninstaller_bytes, pe + kCertificateEntry + 4);
    EXPECT_EQ(kept_size, cert_size);
    ASSERT_EQ(static_cast<size_t>(kept_offset) + kept_size, uninstaller_bytes.size());
    EXPECT_TRUE(uninstaller_bytes.compare(kept_offset, kept_size, signed_bytes, cert_offset,
                                          cert_size) == 0)
        << "the uninstaller's signature is not the installer's";
    code = 99;
    ASSERT_TRUE(RunToExit(uninstaller, command.substr(end + 2), kTimeoutMs, &code))
        << "the uninstaller did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(ProductKeyExists(name));
    EXPECT_FALSE(PathExists(folder + "\\readme.txt"));
    EXPECT_FALSE(PathExists(folder + "\\bin\\tool.dat"));
    EXPECT_FALSE(PathExists(folder + "\\docs\\guide.txt"));
    EXPECT_FALSE(PathExists(folder + "\\Uninstall\\Uninstall.DAT"));
    EXPECT_TRUE(WaitUntilGone(folder, kBatchTimeoutMs)) << "the installation folder is left";
  }
}

}  // namespace
}  // namespace install
