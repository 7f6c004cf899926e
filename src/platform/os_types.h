// SPDX-License-Identifier: MIT
// The basic types of the operating-system services the library is written
// against (platform/os_services.h), with the sizes the library expects.
#pragma once

#include <cstdint>

namespace velophon::platform {

using BOOL = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using WORD = uint16_t;
using HANDLE = void*;
using HGLOBAL = void*;
using HFILE = int32_t;  // a POSIX file descriptor

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

}  // namespace velophon::platform
