#include "platform/os/connectivity.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace vrbolan {

// Linux has no single "connected" flag: a running interface other than
// loopback is the nearest equivalent.
bool IsOnline() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool online = false;
    for (ifaddrs* i = list; i && !online; i = i->ifa_next) {
        online = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) &&
                 !(i->ifa_flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return online;
}

}  // namespace vrbolan
