#include "platform/os/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vrbolan {

// Linux schedules threads by their nice value, set per thread id.
ThreadToken CurrentThreadToken() {
    return static_cast<ThreadToken>(::gettid());
}

void ReleaseThreadToken(ThreadToken) {}

void ApplyThreadPriority(ThreadToken token, ThreadPriority priority) {
    const int nice = priority == ThreadPriority::kHighest  ? -5
                     : priority == ThreadPriority::kLowest ? 10
                                                           : 0;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(token), nice);
}

}  // namespace vrbolan
