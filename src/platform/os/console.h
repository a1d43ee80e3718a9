#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/output_stream.h"

namespace vrbolan {

// The process's standard output as a stream of bytes (binary on Windows).
std::unique_ptr<OutputStream> StandardOutput();

// Whether standard error is a terminal (a console on Windows) rather than a
// file or a pipe.
bool ErrorOutputIsTerminal();

// The command line's arguments as texts, program name first.
std::vector<std::u16string> ProgramArguments(int argc, char** argv);

// Ctrl+C (and Ctrl+Break) from now on only set `flag`.
void CatchInterrupt(std::atomic<bool>& flag);

}  // namespace vrbolan
