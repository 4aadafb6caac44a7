#include "platform/wildcards.h"

#include <algorithm>

#include <windows.h>

namespace quenmoor {
namespace {

// Where the last part of a name starts: after its last \ or /, or after a drive's colon (C:*.gs0).
std::size_t lastPartStart(std::wstring_view name) {
    const std::size_t separator = name.find_last_of(L"\\/:");
    return separator == std::wstring_view::npos ? 0 : separator + 1;
}

// Upper case as the file system compares names: one character for one, whatever the locale.
// (The kernel's own mapping, so quenmoor-cli.exe needs no window DLL for it.)
std::wstring upper(std::wstring_view text) {
    std::wstring result(text);
    if (!result.empty()) {
        const int length = static_cast<int>(text.size());
        if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), length, result.data(),
                         length) != length)
            result.assign(text);
    }
    return result;
}

// Whether all of `name` matches `pattern`, both in upper case: * any run, ? exactly one.
bool matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::wstring_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

bool matchesAsWindowsDoes(std::wstring_view pattern, std::wstring_view name) {
    if (matches(pattern, name))
        return true;
    // a.* names "a" too, and *.* every name, with an extension or without.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
           matches(pattern.substr(0, pattern.size() - 2), name);
}

// Closes a search handle when the search is over, however it ends.
class Search {
  public:
    explicit Search(const std::wstring& where, WIN32_FIND_DATAW& found)
        : m_handle(FindFirstFileExW(where.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                    nullptr, 0)) {}
    ~Search() {
        if (m_handle != INVALID_HANDLE_VALUE)
            FindClose(m_handle);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    [[nodiscard]] bool found() const { return m_handle != INVALID_HANDLE_VALUE; }
    [[nodiscard]] bool next(WIN32_FIND_DATAW& found) const {
        return FindNextFileW(m_handle, &found) != FALSE;
    }

  private:
    HANDLE m_handle;
};

} // namespace

bool isWildcardPattern(std::wstring_view name) {
    return name.find_first_of(L"*?", lastPartStart(name)) != std::wstring_view::npos;
}

std::vector<std::wstring> expandWildcards(std::wstring_view argument) {
    if (!isWildcardPattern(argument))
        return {std::wstring(argument)};
    const std::wstring_view folder = argument.substr(0, lastPartStart(argument));
    // A * or ? in a folder's name is no pattern Windows programs expand.
    if (folder.find_first_of(L"*?") != std::wstring_view::npos)
        return {std::wstring(argument)};
    const std::wstring pattern = upper(argument.substr(folder.size()));

    // Every name of the folder is looked at here, rather than by the system's own matching,
    // which also matches the short 8.3 names (*.gs0 would find "a long name.gs0x").
    struct Match {
        std::wstring key; // upper case, for the order
        std::wstring name;
    };
    std::vector<Match> found;
    WIN32_FIND_DATAW entry{};
    const Search search(std::wstring(folder) + L"*", entry);
    for (bool more = search.found(); more; more = search.next(entry)) {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        std::wstring key = upper(name);
        if (matchesAsWindowsDoes(pattern, key))
            found.push_back({std::move(key), std::wstring(name)});
    }
    if (found.empty())
        return {std::wstring(argument)};
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    std::vector<std::wstring> names;
    names.reserve(found.size());
    for (const Match& match : found)
        names.push_back(std::wstring(folder) + match.name);
    return names;
}

} // namespace quenmoor
