#include "tests/support/run_process.h"

#include <stdexcept>
#include <string_view>
#include <thread>
#include <windows.h>

#include "platform/system_text.h"
#include "platform/wide_text.h"

namespace quenmoor::test {
namespace {

// UTF-8 as UTF-16; a surrogate alone, which UTF-8 cannot hold, may be given in its three-byte
// form (WTF-8), so a test can hand a program a name no UTF-8 text can be.
std::wstring wide(const std::string& text) {
    if (auto converted = toUtf16(text))
        return *converted;
    std::string rest;
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (byte(i) == 0xED && i + 2 < text.size() && byte(i + 1) >= 0xA0) {
            if (auto before = toUtf16(rest))
                out += *before;
            else
                throw std::runtime_error("not UTF-8: " + text);
            rest.clear();
            out +=
                static_cast<wchar_t>(0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F));
            i += 2;
        } else {
            rest += text[i];
        }
    }
    auto last = toUtf16(rest);
    if (!last)
        throw std::runtime_error("not UTF-8: " + text);
    return out + *last;
}

// One argument as the C runtime's command-line parser reads it back (CommandLineToArgvW's
// rules): quoted, a quote escaped, and the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// The test's own environment with the options' changes, as a block CreateProcessW takes.
std::wstring environmentBlock(const ProcessOptions& options) {
    auto nameOf = [](std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); };
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* e = strings; *e; e += std::wstring_view(e).size() + 1) {
        const std::wstring_view entry = e;
        bool drop = false;
        for (const auto& name : options.unset)
            drop = drop || _wcsicmp(std::wstring(nameOf(entry)).c_str(), wide(name).c_str()) == 0;
        for (const auto& added : options.environment)
            drop = drop || _wcsicmp(std::wstring(nameOf(entry)).c_str(),
                                    std::wstring(nameOf(wide(added))).c_str()) == 0;
        if (!drop)
            block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& added : options.environment)
        block.append(wide(added)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Everything a pipe gives until its writers are gone.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        sink.append(buffer, n);
    CloseHandle(pipe);
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe inheritedPipe() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    std::wstring commandLine = quoted(wide(program));
    for (const auto& a : args)
        commandLine += L" " + quoted(wide(a));
    std::wstring environment = environmentBlock(options);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    Pipe out = inheritedPipe();
    Pipe err = inheritedPipe();
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!options.outputFile.empty()) {
        file = CreateFileW(wide(options.outputFile).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + options.outputFile);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = file != INVALID_HANDLE_VALUE ? file : out.write;
    startup.hStdError = options.errorsToOutput ? startup.hStdOutput : err.write;
    for (int stream : options.closedDescriptors)
        (stream == 0   ? startup.hStdInput
         : stream == 1 ? startup.hStdOutput
                       : startup.hStdError) = nullptr;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    DWORD startError = 0;
    // Wine under load has been seen, once in many thousand starts, to refuse a start with
    // ERROR_INTERNAL_ERROR while another test started 16 programs at once; a start it refuses so
    // is tried again. Any other refusal fails the test at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            Sleep(100);
        started = CreateProcessW(wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                 nullptr, &startup, &process);
        startError = GetLastError();
        if (started || startError != ERROR_INTERNAL_ERROR)
            break;
    }
    // The child holds its own copies now; the pipes end when it does.
    CloseHandle(input);
    CloseHandle(out.write);
    CloseHandle(err.write);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    ProcessResult result;
    std::thread errors([&] { drain(err.read, result.err); });
    drain(out.read, result.out);
    errors.join();
    if (!started)
        throw std::runtime_error("cannot start " + program + ": " + systemErrorText(startError));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code))
        result.exitStatus = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

} // namespace quenmoor::test
