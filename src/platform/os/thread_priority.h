#pragma once

#include <cstdint>

namespace vrbolan {

enum class ThreadPriority { kNormal, kHighest, kLowest };

// A handle on the calling thread through which another thread may change
// its priority; released with ReleaseThreadToken.
using ThreadToken = std::uintptr_t;
ThreadToken CurrentThreadToken();
void ReleaseThreadToken(ThreadToken token);

// 0 when applied; otherwise the system's error code, and the thread stays as
// it was (raising priority on Linux needs privileges).
std::int64_t ApplyThreadPriority(ThreadToken token, ThreadPriority priority);

// The calling thread's priority as the system reports it.
ThreadPriority CurrentThreadPriority();

}  // namespace vrbolan
