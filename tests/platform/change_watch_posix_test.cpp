#include "platform/change_watch.h"
#include "platform/folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <poll.h>

#include "tests/support/test_files.h"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;

// Whether the watch tells of a change within a second.
bool told(ChangeWatch& watch) {
    pollfd ready{watch.descriptor(), POLLIN, 0};
    return poll(&ready, 1, 1000) == 1 && watch.takeNews();
}

// A file in a folder of its own, the file, the folder and the folder above watched; each change
// another program could make is told, and nothing is told where nothing happened.
TEST(ChangeWatch, TellsOfEachChangeToTheFileItsFolderAndTheFolderAbove) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& above, const fs::path& file)> change;
        bool toldOf;
    };
    const auto write = [](const fs::path& path, std::uint8_t stars) {
        test::writeFile(path.string(), test::saveStateBytes(stars, 1));
    };
    const Case cases[] = {
        {"nothing done", [](const fs::path&, const fs::path&) {}, false},
        {"the file written", [&](const fs::path&, const fs::path& f) { write(f, 9); }, true},
        {"another file renamed over it",
         [&](const fs::path&, const fs::path& f) {
             write(f.parent_path() / "new", 9);
             fs::rename(f.parent_path() / "new", f);
         },
         true},
        {"the file removed", [](const fs::path&, const fs::path& f) { fs::remove(f); }, true},
        {"its folder renamed",
         [](const fs::path& a, const fs::path&) { fs::rename(a / "d", a / "d2"); }, true},
        {"the folder above renamed",
         [](const fs::path& a, const fs::path&) { fs::rename(a, a.string() + "2"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        const fs::path above = dir.path() / "above";
        const fs::path file = above / "d" / "f.gs0";
        fs::create_directories(file.parent_path());
        write(file, 5);
        auto watch = ChangeWatch::make();
        ASSERT_TRUE(watch.has_value());
        watch->watchOnly({file.string(), file.parent_path().string(), above.string()});
        c.change(above, file);
        EXPECT_EQ(told(*watch), c.toldOf);
    }
}

// Names watched no more, and names that lead nowhere, tell of nothing.
TEST(ChangeWatch, WatchesOnlyTheNamesLastGivenThatLeadSomewhere) {
    const test::TempDir dir;
    const fs::path file = dir.path() / "f.gs0";
    test::writeFile(file.string(), test::saveStateBytes(5, 1));
    auto watch = ChangeWatch::make();
    ASSERT_TRUE(watch.has_value());
    watch->watchOnly({file.string(), (dir.path() / "nowhere").string()});
    test::writeFile(file.string(), test::saveStateBytes(6, 1));
    EXPECT_TRUE(told(*watch));
    watch->watchOnly({});
    test::writeFile(file.string(), test::saveStateBytes(7, 1));
    EXPECT_FALSE(told(*watch));
}

// The folders a watch of a file's name is set on, from the name's bytes (a byte that is no UTF-8
// stays as it is).
TEST(FolderOf, TheFolderThatHoldsANameByItsBytes) {
    const std::string current = fs::current_path().string();
    struct Case {
        std::string path, folder;
    };
    const Case cases[] = {
        {"/a/b\xff/c.gs0", "/a/b\xff"},
        {"/a/b/", "/a"},
        {"/c.gs0", "/"},
        {"/", "/"},
        {"c.gs0", current},
        {"d/c.gs0", current + "/d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

} // namespace
} // namespace quenmoor
