// Reads the built Windows launcher and checks what the system shows for the
// file: a 32-bit GUI program whose only resources are its icon, cut from the
// start window's icon file, and its version information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "pe_reader.h"
#include "test_icon.h"

namespace {

// Windows' own numbers for the resource types, and the language identifier the launcher's
// resources carry.
constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kChinesePrc = 0x0804;

// Little-endian reads: the bytes 0x28, 0x42 give 0x4228, which is 16936. at() throws beyond the
// end, so a short resource fails the test instead of reading stray memory.
std::uint32_t U16(const pe::Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t U32(const pe::Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Parsed on first use and then shared by the tests in this process. If reading or parsing throws,
// the static stays unset and the next caller tries again.
const pe::Image& Launcher() {
    static const pe::Image image = pe::Parse(pe::ReadFile(VELLMOOR_WINDOWS_EXE));
    return image;
}

// Returns the first match whatever its language, and throws when there is none. Named resources
// are passed over because their numeric fields stay 0 and say nothing. The reference points into
// `image`, which must outlive it.
const pe::Resource& Find(const pe::Image& image, std::uint32_t type, std::uint32_t id) {
    for (const pe::Resource& r : image.resources) {
        if (r.type == type && r.id == id && r.typeName.empty() && r.idName.empty()) return r;
    }
    throw std::runtime_error("no resource of type " + std::to_string(type) + ", id " + std::to_string(id));
}

// RT_ICON 1 is the ICO file's image, and RT_GROUP_ICON 129 is the ICO file's
// header and directory entry with planes 1 and icon id 1 for the offset.
void ExpectIconOf(const pe::Image& image, const pe::Bytes& ico) {
    // Keeps begin() + 22 below within the file and demands at least one byte of image after the
    // header and the single directory entry.
    ASSERT_GT(ico.size(), 22u);
    const pe::Bytes& icon = Find(image, kRtIcon, 1).data;
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not thousands of
    // bytes.
    EXPECT_TRUE(icon == pe::Bytes(ico.begin() + 22, ico.end()))
        << "RT_ICON 1 (" << icon.size() << " bytes) differs from the icon file from byte 22 on";

    const pe::Bytes& group = Find(image, kRtGroupIcon, 129).data;
    // 6 bytes of header and one 14-byte entry. The entry is 2 bytes shorter than the ICO file's
    // because it ends in a 16-bit icon id where the file has a 32-bit offset.
    ASSERT_EQ(group.size(), 20u);
    // The 6-byte header and the first 4 bytes of the entry are the same in both formats; planes,
    // at byte 10, is checked against a fixed 1 instead of the file's value.
    EXPECT_TRUE(std::equal(group.begin(), group.begin() + 10, ico.begin()))
        << "header, width, height, colour count or reserved byte differ from the icon file";
    EXPECT_EQ(U16(group, 10), 1u) << "planes";
    EXPECT_EQ(U16(group, 12), U16(ico, 12)) << "bit count";
    EXPECT_EQ(U32(group, 14), ico.size() - 22) << "bytes in resource";
    EXPECT_EQ(U16(group, 18), 1u) << "icon identifier";
}

TEST(LauncherExecutable, IsA32BitX86GuiProgram) {
    EXPECT_EQ(Launcher().magic, 0x10b) << "not PE32";
    EXPECT_EQ(Launcher().machine, 0x14c) << "not i386";
    EXPECT_EQ(Launcher().subsystem, 2) << "not the GUI subsystem";
}

// Only DLLs that every Windows has, and the DPI awareness call from user32,
// so that a scaled desktop does not stretch the pixel-exact windows.
TEST(LauncherExecutable, ImportsOnlySystemDllsAndDeclaresItselfDpiAware) {
    static const std::set<std::string> kSystemDlls = {
        "advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
        "ole32.dll",    "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll"};
    bool dpiAware = false;
    ASSERT_FALSE(Launcher().imports.empty());
    for (const pe::Import& dll : Launcher().imports) {
        std::string name = dll.dll;
        // DLL names are matched without regard to case, so KERNEL32.dll counts as kernel32.dll.
        // Taking unsigned char keeps tolower defined for bytes above 127.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(kSystemDlls.count(name)) << dll.dll << " is not a system DLL";
        if (name == "user32.dll")
            dpiAware = std::find(dll.functions.begin(), dll.functions.end(), "SetProcessDPIAware") != dll.functions.end();
    }
    EXPECT_TRUE(dpiAware) << "SetProcessDPIAware is not imported from user32.dll";
}

TEST(LauncherExecutable, HoldsExactlyIconGroupAndVersionInChinesePrc) {
    using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    // Kept in the order the resource tree stores them, so the comparison below checks count and
    // order too, and a second language or an extra icon size would fail it.
    std::vector<Key> found;
    for (const pe::Resource& r : Launcher().resources) {
        // A named type or id would show up in the list as 0, so the name is reported here.
        EXPECT_TRUE(r.typeName.empty() && r.idName.empty())
            << "named resource " << pe::Utf8(r.typeName) << "/" << pe::Utf8(r.idName);
        found.emplace_back(r.type, r.id, r.language);
    }
    const std::vector<Key> expected = {
        {kRtIcon, 1, kChinesePrc}, {kRtGroupIcon, 129, kChinesePrc}, {kRtVersion, 1, kChinesePrc}};
    EXPECT_EQ(found, expected);
}

TEST(LauncherExecutable, IconIsTheStartIconsImage) {
    const pe::Bytes ico = pe::ReadFile(VELLMOOR_START_ICON_FILE);
    ExpectIconOf(Launcher(), ico);

    // The start window's icon picture, the whole file, is built into the
    // same executable.
    const pe::Bytes exe = pe::ReadFile(VELLMOOR_WINDOWS_EXE);
    // The resources cannot account for this match: RT_ICON lacks the 22-byte header, and the group
    // resource holds an id where the file has its offset. The ICO file must be there as one
    // unbroken run of bytes.
    EXPECT_NE(std::search(exe.begin(), exe.end(), ico.begin(), ico.end()), exe.end())
        << "the start window's icon picture is not in the executable";

    // The one 64 x 64, 32-bit image of 16,936 bytes.
    const pe::Bytes& group = Find(Launcher(), kRtGroupIcon, 129).data;
    // In order: reserved 0, type 1, one image; then 64 x 64, no colour count, reserved 0, 1 plane,
    // 32 bits, size 0x4228 = 16936, and icon id 1.
    const pe::Bytes expected = {0, 0, 1, 0, 1, 0, 64, 64, 0, 0, 1, 0, 32, 0, 0x28, 0x42, 0, 0, 1, 0};
    EXPECT_EQ(group, expected);
}

TEST(LauncherExecutable, VersionFixedPart) {
    const pe::VersionNode root = pe::ParseVersion(Find(Launcher(), kRtVersion, 1).data);
    EXPECT_EQ(pe::Utf8(root.key), "VS_VERSION_INFO");
    // Thirteen 4-byte fields; the size is asserted so that the table's last offset, 48, can be
    // read.
    ASSERT_EQ(root.value.size(), 52u);
    // Each version is a pair of 32-bit halves holding two 16-bit parts apiece, so 0x10000 followed
    // by 0 is 1.0.0.0. These numbers are separate from the version texts, which are checked on
    // their own below.
    const struct {
        const char* field;
        std::size_t offset;
        std::uint32_t value;
    } fields[] = {
        {"dwSignature", 0, 0xfeef04bd},  {"dwStrucVersion", 4, 0x10000},
        {"dwFileVersionMS", 8, 0x10000}, {"dwFileVersionLS", 12, 0},
        {"dwProductVersionMS", 16, 0x10000}, {"dwProductVersionLS", 20, 0},
        {"dwFileFlagsMask", 24, 0x3f},   {"dwFileFlags", 28, 0},
        {"dwFileOS", 32, 0x4},           {"dwFileType", 36, 0x1},
        {"dwFileSubtype", 40, 0},        {"dwFileDateMS", 44, 0},
        {"dwFileDateLS", 48, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(U32(root.value, f.offset), f.value) << f.field;
}

TEST(LauncherExecutable, VersionStringsAndTranslation) {
    const pe::VersionNode root = pe::ParseVersion(Find(Launcher(), kRtVersion, 1).data);
    // Asserted before the references are taken, since indexing a missing child would be undefined.
    // The string block is expected first.
    ASSERT_EQ(root.children.size(), 2u);
    const pe::VersionNode& stringInfo = root.children[0];
    const pe::VersionNode& varInfo = root.children[1];
    EXPECT_EQ(pe::Utf8(stringInfo.key), "StringFileInfo");
    EXPECT_EQ(pe::Utf8(varInfo.key), "VarFileInfo");

    ASSERT_EQ(stringInfo.children.size(), 1u) << "one string table";
    const pe::VersionNode& table = stringInfo.children[0];
    // The key is the language and the code page in hex: 0804, then 04B0, which is 1200, UTF-16.
    EXPECT_EQ(pe::Utf8(table.key), "080404B0");
    // A vector of pairs, not a map, so that a repeated key or a changed order is noticed.
    std::vector<std::pair<std::string, std::string>> strings;
    for (const pe::VersionNode& s : table.children) {
        EXPECT_EQ(s.type, 1) << pe::Utf8(s.key) << " is not text";
        // TextValue drops trailing NULs, so an absent value and a lone terminator both read as "",
        // as FileVersion is expected to.
        strings.emplace_back(pe::Utf8(s.key), pe::TextValue(s));
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Comments", "Built by the Vellmoor launcher team"},
        {"CompanyName", "Vellmoor launcher team"},
        {"FileDescription", "VellmoorSetup"},
        {"FileVersion", ""},
        {"LegalCopyright", "Copyright \u00a9 Vellmoor Games"},
        {"ProductName", "Vellmoor"},
        {"ProductVersion", "1.5"},
    };
    EXPECT_EQ(strings, expected);

    ASSERT_EQ(varInfo.children.size(), 1u);
    EXPECT_EQ(pe::Utf8(varInfo.children[0].key), "Translation");
    // Two little-endian words that must name the same language and code page as the table's key,
    // because readers use this pair to find the string table.
    EXPECT_EQ(varInfo.children[0].value, (pe::Bytes{0x04, 0x08, 0xb0, 0x04})) << "0x0804, 1200";
}

// Returns "" on success, otherwise the command and everything it printed. Callers compare the
// result with "", which puts the whole log into the test's failure message.
std::string RunLogged(const std::string& command, const std::filesystem::path& log) {
    const int status = std::system((command + " >\"" + log.string() + "\" 2>&1").c_str());
    if (status == 0) return "";
    std::ifstream in(log);
    return command + "\nfailed:\n" + std::string(std::istreambuf_iterator<char>(in), {});
}

// A small Windows program given its icon by the same build function as the
// launcher, built once with one icon file and again after that file has been
// replaced.
TEST(ReplacedStartIcon, BuildCarriesTheNewImage) {
    const std::filesystem::path work = std::filesystem::path(VELLMOOR_TEST_WORK_DIR) / "replaced_icon";
    // Starting from an empty folder makes the first build a full one, with no output left from an
    // earlier run.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::filesystem::path icon = work / "start_icon.ico";
    const std::filesystem::path build = work / "build";
    const std::string cmake = std::string("\"") + VELLMOOR_CMAKE + "\"";

    const pe::Bytes first = test_icon::Make(1);
    ASSERT_TRUE(test_icon::Write(icon, first));
    const std::string configure = cmake + " -G \"" VELLMOOR_CMAKE_GENERATOR "\" -S \"" VELLMOOR_SOURCE_DIR
                                  "/tests/pe/replaced_icon\" -B \"" + build.string() +
                                  "\" -DCMAKE_TOOLCHAIN_FILE=\"" VELLMOOR_SOURCE_DIR "/cmake/mingw-i686.cmake\"" +
                                  " -DVELLMOOR_SOURCE_DIR=\"" VELLMOOR_SOURCE_DIR "\" -DTEST_ICON=\"" +
                                  icon.string() + "\"";
    const std::string compile = cmake + " --build \"" + build.string() + "\"";
    ASSERT_EQ(RunLogged(configure, work / "configure.log"), "");
    ASSERT_EQ(RunLogged(compile, work / "build1.log"), "");
    // The parsed image is a temporary that lives until this call ends, long enough for the
    // references Find returns inside it.
    ExpectIconOf(pe::Parse(pe::ReadFile((build / "probe.exe").string())), first);

    const pe::Bytes second = test_icon::Make(99);
    // Were the two icons equal, a build that never picked up the new file would still pass.
    ASSERT_NE(first, second);
    // Likewise, a build that used the launcher's own icon in place of TEST_ICON must not pass.
    ASSERT_NE(second, pe::ReadFile(VELLMOOR_START_ICON_FILE));
    ASSERT_TRUE(test_icon::Write(icon, second));
    // Only the build command is run again, without configuring, so the build has to notice by
    // itself that the icon file changed.
    ASSERT_EQ(RunLogged(compile, work / "build2.log"), "");
    ExpectIconOf(pe::Parse(pe::ReadFile((build / "probe.exe").string())), second);
}

}  // namespace
