#include "platform/os/connectivity.h"

#include <windows.h>
#include <wininet.h>

namespace vrbolan {

bool IsOnline() {
    return InternetGetConnectedState(nullptr, 0) != FALSE;
}

}  // namespace vrbolan
