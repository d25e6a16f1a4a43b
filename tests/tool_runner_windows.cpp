// run_tool on Windows: CreateProcessW, the output streams caught in
// temporary files that vanish when closed.

#include <windows.h>

#include <string>

#include "tool_runner.h"

namespace kelm {

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// One argument quoted so that the C runtime's parsing of the command line
// gives it back unchanged: backslashes count only before a double quote.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

// A temporary file the child inherits as one of its streams.
HANDLE capture_file() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    std::wstring name(MAX_PATH, L'\0');
    GetTempFileNameW(fs::temp_directory_path().wstring().c_str(), L"klm", 0, name.data());
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                       nullptr);
}

std::string slurp_handle(HANDLE file) {
    std::string text;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string block(4096, '\0');
    DWORD got = 0;
    while (ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) != 0 &&
           got > 0) {
        text.append(block.data(), got);
    }
    CloseHandle(file);
    return text;
}

// Standard error is a text stream: the tools' "\n" reaches it as CR LF, the
// console's line end. Messages are compared as on POSIX systems.
std::string without_carriage_returns(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

// One start of the command; code is its exit code, or 0xFFFFFFFF (status -1)
// when it could not be started.
ToolRun run_once(const std::wstring& application, std::wstring command_line, const fs::path& folder,
                 const fs::path& input, DWORD& code) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring input_name = input.empty() ? L"NUL" : input.wstring();
    HANDLE nothing =
        CreateFileW(input_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE out_file = capture_file();
    HANDLE err_file = capture_file();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = out_file;
    startup.hStdError = err_file;
    PROCESS_INFORMATION process{};
    code = 0xFFFFFFFF;
    if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.wstring().c_str(), &startup, &process) != 0) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(nothing);
    ToolRun run;
    // A crash ends the process with an exception code, 0xC0000005 and the
    // like, not with an exit status.
    run.status = code < 0x80000000 ? static_cast<int>(code) : -1;
    run.output = slurp_handle(out_file);
    run.errors = without_carriage_returns(slurp_handle(err_file));
    return run;
}

}  // namespace

ToolRun run_tool(const std::string& binary, const std::vector<std::string>& arguments,
                 const fs::path& folder, const fs::path& input) {
    // The binary's path is made absolute here, as the child starts in folder.
    const std::wstring application = fs::absolute(fs::u8path(binary)).wstring();
    std::wstring command_line = quoted(application);
    for (const std::string& argument : arguments) {
        command_line += L" " + quoted(wide(argument));
    }
    // Wine now and then fails to lay out a new process's memory and ends it
    // with STATUS_CONFLICTING_ADDRESSES before any of the command has run;
    // no command of ours ends so. Such a start is tried again.
    constexpr DWORD conflicting_addresses = 0xC0000018;
    DWORD code = 0;
    ToolRun run = run_once(application, command_line, folder, input, code);
    for (int attempt = 1; attempt < 3 && code == conflicting_addresses; ++attempt) {
        run = run_once(application, command_line, folder, input, code);
    }
    return run;
}

}  // namespace kelm
