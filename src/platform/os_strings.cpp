// SPDX-License-Identifier: MIT
#include <cstring>

#include "platform/os_services.h"

namespace velophon::platform {

// Copies through the terminating null, so destination needs strlen(source) + 1 bytes; a null
// argument copies nothing.
char* lstrcpyA(char* destination, const char* source)
{
    if (destination == nullptr || source == nullptr) return nullptr;
    return std::strcpy(destination, source);
}

}  // namespace velophon::platform
