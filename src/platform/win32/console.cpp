#include "platform/os/console.h"

#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include "platform/win32/handle_output.h"
#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

class StdoutStream : public OutputStream {
  public:
    void Write(const char* data, std::size_t size) override {
        WriteAllHandle(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
    }
};

std::atomic<bool>* interruptFlag = nullptr;

BOOL WINAPI OnControl(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        if (interruptFlag) {
            interruptFlag->store(true);
        }
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void CatchInterrupt(std::atomic<bool>& flag) {
    interruptFlag = &flag;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

std::unique_ptr<OutputStream> StandardOutput() {
    return std::make_unique<StdoutStream>();
}

bool ErrorOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The wide command line, since the narrow argv is in the ANSI code page.
std::vector<std::u16string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(FromWide(list[i]));
    }
    LocalFree(list);
    return arguments;
}

}  // namespace vrbolan
