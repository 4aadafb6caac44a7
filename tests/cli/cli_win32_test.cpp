// Runs the built quenmoor-cli.exe as another Windows program would: names in any script through
// UTF-16 arguments, devices, and the version record Windows shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>
#include <windows.h>

#include "platform/wide_text.h"
#include "tests/cli/cli_test_helpers.h"
#include "tests/support/system_text.h"

namespace quenmoor {
namespace {

using test::cli;
using test::CommandLine;
using test::emulatorSaveState;
using test::kLivesOffset;
using test::lines;
using test::readFile;
using test::writeFile;

TEST_F(CommandLine, NamesInAnyScriptArriveWholeAndAreShownAsTheyAre) {
    const std::string named = dir.file("Диззи 日本 ☆.gs0");
    writeFile(named, emulatorSaveState(9, 4));
    auto r = cli({"set", "--lives", "6", a, named});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, lines(a + ": Stars Left: 5\n" + a + ": Lives: 6\n" + named +
                           ": Stars Left: 9\n" + named + ": Lives: 6\n"));
    EXPECT_EQ(readFile(named)[kLivesOffset], 6);

    const std::string missing = dir.file("Сохранение.gs1");
    auto m = cli({"show", missing});
    EXPECT_EQ(m.exitStatus, 1);
    EXPECT_EQ(m.err, lines("quenmoor-cli: Cannot open \"" + missing +
                           "\": " + test::systemText(test::kFileNotFound) + "\n"));
}

TEST_F(CommandLine, DevicesAreRefusedInTheSameWordsByShowAndSet) {
    for (const char* device : {"NUL", "CON", "COM1", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        const std::string message = lines("quenmoor-cli: Cannot open \"" + std::string(device) +
                                          "\": it is a character device, not a regular file\n");
        auto shown = cli({"show", device});
        EXPECT_EQ(shown.exitStatus, 1);
        EXPECT_EQ(shown.err, message);
        auto set = cli({"set", "--lives", "1", device});
        EXPECT_EQ(set.exitStatus, 1);
        EXPECT_EQ(set.err, message);
    }
    EXPECT_EQ(readFile(a), emulatorSaveState(5, 3));
}

// Windows hands patterns over unexpanded, quoted or not (the test quotes every argument): the
// program expands the last part of each, as cmd's dir lists it.
TEST_F(CommandLine, PatternsAreExpandedAsWindowsProgramsDo) {
    const std::string folder = dir.file("saves");
    std::filesystem::create_directory(test::pathFromUtf8(folder));
    const auto in = [&](const std::string& name) { return folder + "\\" + name; };
    for (const char* name : {"b.GS0", "a.gs0", "C.gs1", "a.gs0.bak", "noext", "long file name.gs0x",
                             "hidden.gs0", "system.gs0"})
        writeFile(in(name), emulatorSaveState(1, 2));
    // Left out as dir leaves them out.
    const std::pair<const char*, DWORD> unlisted[] = {{"hidden.gs0", FILE_ATTRIBUTE_HIDDEN},
                                                      {"system.gs0", FILE_ATTRIBUTE_SYSTEM}};
    for (const auto& [name, attribute] : unlisted) {
        const std::wstring path = toUtf16(in(name)).value();
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute));
        ASSERT_EQ(GetFileAttributesW(path.c_str()) & attribute, attribute) << name;
    }
    struct Case {
        const char* pattern;
        std::vector<const char*> names; // in the order shown
    };
    const Case cases[] = {
        // Letters in either case, sorted as the listing is; never the short 8.3 name's match.
        {"*.gs0", {"a.gs0", "b.GS0"}},
        {"*.GS?", {"a.gs0", "b.GS0", "C.gs1"}},
        {"?.gs0", {"a.gs0", "b.GS0"}},
        {"A.*", {"a.gs0", "a.gs0.bak"}},
        {"noext.*", {"noext"}},
        {"*", {"a.gs0", "a.gs0.bak", "b.GS0", "C.gs1", "long file name.gs0x", "noext"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto r = cli({"show", "--tsv", in(c.pattern)});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        std::string expected;
        for (const char* name : c.names)
            expected += in(name) + "\t1\t2\n";
        EXPECT_EQ(r.out, lines(expected));
    }

    // --help shows the Windows forms.
    auto help = cli({"--help"});
    EXPECT_NE(help.out.find("quenmoor-cli show *.gs?"), std::string::npos) << help.out;

    // A pattern that matches nothing is named, and the rest go on.
    const std::string none = in("*.gs9");
    auto r = cli({"show", "--tsv", none, in("?.gs1")});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, lines(in("C.gs1") + "\t1\t2\n"));
    EXPECT_EQ(r.err,
              lines("quenmoor-cli: Cannot open \"" + none + "\": no file matches this pattern\n"));
}

// The bytes of the file `name` names exactly (a \\?\ name, which the C runtime would tidy).
std::vector<std::uint8_t> exactBytes(const std::string& name) {
    const HANDLE file = CreateFileW(toUtf16(name)->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::vector<std::uint8_t> bytes(1 << 20);
    DWORD n = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(file);
    bytes.resize(n);
    return bytes;
}

void writeExact(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file =
        CreateFileW(toUtf16(name)->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD n = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(file);
}

TEST_F(CommandLine, ALongPrefixNameIsTakenExactlyAndOthersAsWindowsResolvesThem) {
    // Windows tidies an ordinary name: trailing dots and blanks go, ".." folds. Behind \\?\
    // the name is used exactly as given, so these files can be reached at all.
    const std::string plain = dir.file("sp.gs0");
    const std::string spaced = "\\\\?\\" + dir.file("sp.gs0 ");
    const std::string dotted = "\\\\?\\" + dir.file("only.gs0.");
    writeExact(plain, emulatorSaveState(1, 1));
    writeExact(spaced, emulatorSaveState(2, 7));
    writeExact(dotted, emulatorSaveState(3, 3));
    ASSERT_EQ(exactBytes(plain), emulatorSaveState(1, 1)) << "the fixture needs two files";

    auto set = cli({"set", "--lives", "42", "--backup", spaced});
    EXPECT_EQ(set.exitStatus, 0) << set.err;
    EXPECT_EQ(set.out, lines("Stars Left: 2\nLives: 42\n"));
    EXPECT_EQ(exactBytes(spaced), emulatorSaveState(2, 42));
    EXPECT_EQ(exactBytes(spaced + ".bak"), emulatorSaveState(2, 7));
    EXPECT_EQ(exactBytes(plain), emulatorSaveState(1, 1));
    EXPECT_EQ(GetFileAttributesW(toUtf16(plain + ".bak")->c_str()), INVALID_FILE_ATTRIBUTES);

    auto shown = cli({"show", dotted});
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_EQ(shown.out, lines("Stars Left: 3\nLives: 3\n"));

    // ".." behind \\?\ is a name like any other, here of a folder that does not exist.
    auto up = cli({"set", "--lives", "9", "\\\\?\\" + dir.file("none\\..\\sp.gs0")});
    EXPECT_EQ(up.exitStatus, 1);
    EXPECT_EQ(exactBytes(plain), emulatorSaveState(1, 1));

    // Without the prefix, the name is the file Windows resolves it to, and is reported as given.
    auto other = cli({"set", "--lives", "5", dir.file("sub\\..\\sp.gs0 ")});
    EXPECT_EQ(other.exitStatus, 0) << other.err;
    EXPECT_EQ(other.out, lines("Stars Left: 1\nLives: 5\n"));
    EXPECT_EQ(exactBytes(plain), emulatorSaveState(1, 5));
    EXPECT_EQ(exactBytes(spaced), emulatorSaveState(2, 42));

    // Names the folder's removal, which goes by tidied names, could not reach.
    for (const std::string& name : {spaced, spaced + ".bak", dotted})
        DeleteFileW(toUtf16(name)->c_str());
}

TEST_F(CommandLine, ANameThatIsNotUnicodeIsRefusedNeverTakenForALookalike) {
    // U+D800 alone can be in a Windows name but in no UTF-8 text; turned into U+FFFD it would
    // name this other file.
    const std::string lookalike = dir.file("bad\uFFFD.gs0");
    writeFile(lookalike, emulatorSaveState(1, 1));
    const std::string unpaired = dir.file("bad") + "\xED\xA0\x80.gs0"; // as WTF-8
    auto r = cli({"set", "--lives", "9", a, unpaired});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, lines(a + ": Stars Left: 5\n" + a + ": Lives: 9\n"));
    EXPECT_EQ(r.err, lines("quenmoor-cli: Cannot open '" + dir.file("bad") +
                           "'$'\\355\\240\\200''.gs0': its name is not valid Unicode\n"));
    EXPECT_EQ(readFile(lookalike), emulatorSaveState(1, 1));
    EXPECT_EQ(readFile(a)[kLivesOffset], 9);
}

TEST(CommandLineInfo, TheProgramCarriesItsVersionForWindowsToShow) {
    const std::wstring program = toUtf16(QUENMOOR_CLI_PATH).value();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            return std::string("(none)");
        return toUtf8(std::wstring(value, length > 0 ? length - 1 : 0));
    };
    EXPECT_EQ(text(L"FileVersion"), "1.00");
    EXPECT_EQ(text(L"ProductName"), "Quenmoor");
    EXPECT_EQ(text(L"OriginalFilename"), "quenmoor-cli.exe");
}

TEST_F(CommandLine, ABackupEndedPartWayLeavesNoNameBehind) {
    // 256 MiB of data, so that the copy is still under way when the process is ended.
    const std::string big = dir.file("big.gs0");
    {
        const HANDLE file = CreateFileW(toUtf16(big)->c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::vector<char> chunk(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) {
            DWORD n = 0;
            ASSERT_TRUE(
                WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr));
        }
        CloseHandle(file);
    }
    writeFile(big + ".bak", {1, 2, 3});
    const auto names = [&] {
        std::set<std::wstring> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.insert(entry.path().filename().wstring());
        return found;
    };
    const auto before = names();

    const std::wstring program = *toUtf16(QUENMOOR_CLI_PATH);
    std::wstring commandLine =
        L"\"" + program + L"\" set --force --backup --lives 9 \"" + *toUtf16(big) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process));
    bool copying = false;
    for (int i = 0; i < 20000 && !copying; ++i) {
        for (const auto& name : names())
            copying = copying || !before.contains(name);
        if (!copying && WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(copying) << "the copy was never seen under way";
    // The system closes the ended process's files a moment later.
    for (int i = 0; i < 200 && names() != before; ++i)
        Sleep(10);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(readFile(big + ".bak"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(readFile(big)[kLivesOffset], 'x');
}

} // namespace
} // namespace quenmoor
