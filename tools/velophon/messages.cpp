// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstdarg>
#include <cstdio>

#include "terminal.h"

namespace velophon::player {

namespace {

void report(const char* format, std::va_list arguments)
{
    // A progress line may be on the screen: start on a clean line.
    clearProgressLine();
    std::fputs("velophon: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}

const char* currentVerb = "play";

}  // namespace

void setCommandVerb(const char* verb)
{
    currentVerb = verb;
}

const char* commandVerb()
{
    return currentVerb;
}

int reportError(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    report(format, arguments);
    va_end(arguments);
    return exitFailure;
}

void reportNotice(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    report(format, arguments);
    va_end(arguments);
}

}  // namespace velophon::player
