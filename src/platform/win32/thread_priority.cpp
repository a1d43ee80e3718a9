#include "platform/os/thread_priority.h"

#include <windows.h>

namespace vrbolan {

ThreadToken CurrentThreadToken() {
    HANDLE handle =
        OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    return reinterpret_cast<ThreadToken>(handle);
}

void ReleaseThreadToken(ThreadToken token) {
    if (token) {
        CloseHandle(reinterpret_cast<HANDLE>(token));
    }
}

void ApplyThreadPriority(ThreadToken token, ThreadPriority priority) {
    const int value = priority == ThreadPriority::kHighest  ? THREAD_PRIORITY_HIGHEST
                      : priority == ThreadPriority::kLowest ? THREAD_PRIORITY_LOWEST
                                                            : THREAD_PRIORITY_NORMAL;
    if (token) {
        SetThreadPriority(reinterpret_cast<HANDLE>(token), value);
    }
}

ThreadPriority CurrentThreadPriority() {
    const int value = GetThreadPriority(GetCurrentThread());
    return value >= THREAD_PRIORITY_HIGHEST  ? ThreadPriority::kHighest
           : value <= THREAD_PRIORITY_LOWEST ? ThreadPriority::kLowest
                                             : ThreadPriority::kNormal;
}

}  // namespace vrbolan
