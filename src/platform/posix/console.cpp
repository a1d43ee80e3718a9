#include "platform/os/console.h"

#include <signal.h>
#include <unistd.h>

#include "platform/posix/fd_output.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

class StdoutStream : public OutputStream {
  public:
    void Write(const char* data, std::size_t size) override {
        WriteAllFd(STDOUT_FILENO, data, size);
    }
};

std::atomic<bool>* interruptFlag = nullptr;

void OnSignal(int) {
    if (interruptFlag) {
        interruptFlag->store(true);
    }
}

}  // namespace

void CatchInterrupt(std::atomic<bool>& flag) {
    interruptFlag = &flag;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::unique_ptr<OutputStream> StandardOutput() {
    return std::make_unique<StdoutStream>();
}

bool ErrorOutputIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::vector<std::u16string> ProgramArguments(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(Utf8ToUtf16(argv[i]));
    }
    return arguments;
}

}  // namespace vrbolan
