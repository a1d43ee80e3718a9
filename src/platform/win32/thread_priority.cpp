/*
 * Maps the three priorities of the program to Windows values, through a token that lets one thread
 * set the priority of another.
 */
#include "platform/os/thread_priority.h"

#include <windows.h>

namespace vrbolan {

ThreadToken CurrentThreadToken() {
    // GetCurrentThread() gives a pseudo handle that means whichever thread uses it, so a real one
    // is opened. It is null on failure and belongs to the caller until ReleaseThreadToken.
    HANDLE handle =
        OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    return reinterpret_cast<ThreadToken>(handle);
}

void ReleaseThreadToken(ThreadToken token) {
    if (token) {
        CloseHandle(reinterpret_cast<HANDLE>(token));
    }
}

// Returns 0 on success, otherwise the Windows error code.
std::int64_t ApplyThreadPriority(ThreadToken token, ThreadPriority priority) {
    const int value = priority == ThreadPriority::kHighest  ? THREAD_PRIORITY_HIGHEST
                      : priority == ThreadPriority::kLowest ? THREAD_PRIORITY_LOWEST
                                                            : THREAD_PRIORITY_NORMAL;
    if (!token) {
        return ERROR_INVALID_HANDLE;
    }
    return SetThreadPriority(reinterpret_cast<HANDLE>(token), value) ? 0 : GetLastError();
}

ThreadPriority CurrentThreadPriority() {
    const int value = GetThreadPriority(GetCurrentThread());
    // Values between the limits count as normal: THREAD_PRIORITY_ABOVE_NORMAL (1) lies below
    // THREAD_PRIORITY_HIGHEST (2).
    return value >= THREAD_PRIORITY_HIGHEST  ? ThreadPriority::kHighest
           : value <= THREAD_PRIORITY_LOWEST ? ThreadPriority::kLowest
                                             : ThreadPriority::kNormal;
}

}  // namespace vrbolan
