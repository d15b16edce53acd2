/*
 * Gives the same console helpers their Windows form, making UTF-16 Win32 calls and converting to
 * and from UTF-8 std::string with narrow() and widen(). InterruptWatch registers a console control
 * handler that records the first Ctrl-C, Ctrl-Break or closing event as SIGINT or SIGTERM in
 * gInterrupt; on a closing event it holds the system off until the watch's destructor signals
 * gCleanedUp. ChildProcess::start builds a quoted command line and an optional environment block
 * and calls CreateProcessW with inheritable stdin and log handles. The Impl owns the process
 * handle and the pipe's write end, and finish(), stop() and the destructor share one wait that
 * polls gInterrupt.
 */
#include "host/support/console.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <cwchar>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace tmzhost {

namespace {
std::string narrow(const wchar_t* text) {
    // Length -1 makes n count the terminating NUL; n <= 1 means empty text or a failed conversion.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    // Sized n - 1 but written with n, so the converter's final NUL lands in the string's
    // terminator position.
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    // With an explicit length no NUL is counted, so the result has exactly n characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}
}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    // The char argv of main is in the ANSI code page, so the wide command line is split again and
    // converted to UTF-8; argv is the fallback when that fails. Index 0, the program, is skipped
    // either way.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

// The Win32 block rather than this program's C runtime copy: the block is what a module reads.
bool environmentValue(const std::string& name, std::string& value) {
    const std::wstring wideName = widen(name);
    // Without a buffer the call returns the size needed, NUL included.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return false;  // not set
    std::wstring buffer(size, L'\0');
    // On success got is the length without the NUL, so got < size; got >= size means the value
    // grew between the two calls.
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), &buffer[0], size);
    if (got >= size) return false;  // changed in between
    buffer.resize(got);
    value = narrow(buffer.c_str());
    return true;
}

bool setEnvironmentValue(const std::string& name, const std::string* value) {
    // A null value deletes the variable through a null pointer; wideValue stays alive in its own
    // variable for the call.
    const std::wstring wideValue = value != nullptr ? widen(*value) : std::wstring();
    return SetEnvironmentVariableW(widen(name).c_str(), value != nullptr ? wideValue.c_str() : nullptr) != 0;
}

bool stderrIsTerminal() {
    DWORD mode = 0;
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    // GetConsoleMode succeeds only on a console handle, so a file or pipe gives false.
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

unsigned long processId() { return GetCurrentProcessId(); }

namespace {

// SIGINT or SIGTERM standing for the first event, 0 for none, so callers check the same numbers on
// both platforms.
std::atomic<int> gInterrupt{0};
// The raw control event, read only by interruptName().
std::atomic<DWORD> gEvent{0};
HANDLE gCleanedUp = nullptr;  // set once the watch ends

// Runs on a thread the system starts for the event. Returning FALSE passes the event to the next
// handler, which by default ends the process, so a second event of any kind ends the program at
// once.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    int none = 0;
    if (!gInterrupt.compare_exchange_strong(none, closing ? SIGTERM : SIGINT)) return FALSE;  // the second: end now
    gEvent = event;
    // The system ends the process once this returns (or after about 5 s): give the export the
    // time to stop its encoder and remove its files.
    if (closing) WaitForSingleObject(gCleanedUp, 4500);
    return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    gInterrupt = 0;
    // A manual-reset event, made once and reused by later watches, starts unsignalled so a closing
    // handler waits on it.
    if (gCleanedUp == nullptr)
        gCleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(gCleanedUp);
    // Adds the handler ahead of those already registered.
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
    // Signals first, so a handler waiting on a closing event returns, then removes the handler.
    SetEvent(gCleanedUp);
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

int interruptSignal() { return gInterrupt.load(); }

const char* interruptName() {
    // Logoff and shutdown both read as the session ending.
    if (gInterrupt.load() == 0) return "nothing";
    switch (gEvent.load()) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        case CTRL_CLOSE_EVENT: return "the console closing";
        default: return "the session ending";
    }
}

namespace {
bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    // True for anything that exists and is not a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// NAME.exe for a name without an extension (a file "ffmpeg" is no Windows program).
std::string programFile(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // Only the last path part is searched for a dot, so "C:\tools.d\ffmpeg" still becomes
    // "C:\tools.d\ffmpeg.exe".
    const bool hasExtension = path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    // A name with any extension is taken as is, without checking it is a program.
    const std::string file = hasExtension ? path : path + ".exe";
    return isFile(file) ? file : std::string();
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
    // An argument with no space, tab, newline, vertical tab or quote passes unchanged; an empty
    // one becomes "" so it is not lost.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        // Backslashes are counted, not written, since how many to write depends on what follows.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash doubles and one more escapes the quote: one backslash then
        // a quote becomes three backslashes then the quote; before any other character they stay
        // as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}
}  // namespace

std::string findProgram(const std::string& name) {
    if (name.find_first_of("/\\") != std::string::npos) return programFile(name);
    std::string path;
    if (!environmentValue("PATH", path)) return std::string();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            std::string folder = path.substr(start, end - start);
            if (folder.size() > 1 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
            const std::string found = programFile(folder + "\\" + name);
            if (!found.empty()) return found;
        }
        start = end + 1;
    }
    return std::string();
}

// Owns the process handle and the pipe's write end; nullptr means none.
struct ChildProcess::Impl {
    HANDLE process = nullptr;
    HANDLE input = nullptr;
    bool waited = false;
    int status = -1;

    void closeInput() {
        if (input != nullptr) CloseHandle(input);
        input = nullptr;
    }
    // Polls, so that an interrupt ends the wait too.
    int wait(bool terminate) {
        closeInput();
        if (!waited && process != nullptr) {
            // Waits 1, 2, 4, 8, 16, then 20 ms per try, checking for an interrupt between tries.
            for (DWORD pause = 1;; pause = pause < 16 ? pause * 2 : 20) {
                if (!terminate && interruptSignal() != 0) terminate = true;
                // TerminateProcess sets exit code 1; the wait then blocks until the process has
                // ended.
                if (terminate) TerminateProcess(process, 1);
                if (WaitForSingleObject(process, terminate ? INFINITE : pause) == WAIT_OBJECT_0) break;
            }
            DWORD code = 0;
            // -1 after a termination, so a killed child never reads as having exited 1.
            status = !terminate && GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
            CloseHandle(process);
            process = nullptr;
            waited = true;
        }
        return status;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
    if (impl_ && !impl_->waited) stop();
}

namespace {

// This environment with `set` ("NAME=value") on top, as CreateProcessW takes it: entries ended
// by a NUL, the block by another.
std::wstring childEnvironment(const std::vector<std::string>& set) {
    std::vector<std::wstring> added;
    for (const std::string& s : set) added.push_back(widen(s));
    std::wstring block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* e = strings; *e != L'\0'; e += wcslen(e) + 1) {
            // Names are case-blind; "=C:" style entries keep their leading '='.
            const wchar_t* equals = wcschr(e + 1, L'=');
            // nameLength includes the '=': for "=C:=C:\x" the search starts after the first
            // character, so the name is "=C:".
            const size_t nameLength = equals != nullptr ? size_t(equals - e) + 1 : wcslen(e);
            bool replaced = false;
            for (const std::wstring& a : added)
                replaced = replaced || (a.size() >= nameLength && _wcsnicmp(a.c_str(), e, nameLength) == 0);
            // append(e) stops at e's NUL, and the pushed NUL then ends the entry.
            if (!replaced) block.append(e).push_back(L'\0');
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const std::wstring& a : added) block.append(a).push_back(L'\0');
    // The second NUL ends the whole block.
    block.push_back(L'\0');
    return block;
}

}  // namespace

// The Windows heap has no such setting.
void keepLargeBlocks() {}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                                  bool pipeInput, const std::string& logFile, std::string& error,
                                                  const std::vector<std::string>& environment) {
    // Handles made with this are inheritable; CreateProcessW's TRUE hands them to the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (pipeInput) {
        // Asks for a 1 MiB pipe buffer; on failure returns null with the Win32 error code in
        // error.
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
            error = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
            return nullptr;
        }
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // the child must see the end of input
    } else {
        // Without a pipe, stdin reads the NUL device; INVALID_HANDLE_VALUE on failure, which the
        // close below skips.
        readEnd = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
    }
    // CREATE_ALWAYS truncates an existing log; stdout and stderr share this one handle.
    const HANDLE log = CreateFileW(logFile.empty() ? L"NUL" : widen(logFile).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = log;
    startup.hStdError = log;
    const std::wstring file = widen(program);
    // The program's own path is the first argument, quoted like the rest.
    std::wstring line = quoted(file);
    for (const std::string& a : args) line += L" " + quoted(widen(a));
    PROCESS_INFORMATION info{};
    // With no additions the block stays empty, and the nullptr passed below makes the child
    // inherit this environment unchanged.
    std::wstring envBlock = environment.empty() ? std::wstring() : childEnvironment(environment);
    // The file is given as the application name, so no search takes place; CREATE_NO_WINDOW opens
    // no console window and CREATE_UNICODE_ENVIRONMENT marks the block as UTF-16.
    const BOOL started = CreateProcessW(file.c_str(), &line[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                        envBlock.empty() ? nullptr : &envBlock[0], nullptr, &startup, &info);
    // Read at once, before CloseHandle can change it.
    const DWORD why = GetLastError();
    // The parent keeps neither the child's stdin nor its log handle.
    if (readEnd != nullptr && readEnd != INVALID_HANDLE_VALUE) CloseHandle(readEnd);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (!started) {
        if (writeEnd != nullptr) CloseHandle(writeEnd);
        error = "cannot start '" + program + "' (error " + std::to_string(why) + ")";
        return nullptr;
    }
    // Only the process handle is kept.
    CloseHandle(info.hThread);
    auto impl = std::make_unique<Impl>();
    impl->process = info.hProcess;
    impl->input = writeEnd;
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

// WriteFile takes a DWORD count, so data goes in chunks of at most 1 GiB. A recorded interrupt
// fails the next chunk, a broken or closed pipe gives false, and size 0 gives true.
bool ChildProcess::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && impl_->input != nullptr) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        if (interruptSignal() != 0 || !WriteFile(impl_->input, bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return size == 0;
}

int ChildProcess::finish() { return impl_->wait(false); }

void ChildProcess::stop() { impl_->wait(true); }

void setBinaryOutput() {
    // Binary mode stops the C runtime turning \n into \r\n in the output bytes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace tmzhost
