// velophon: command-line player and converter for MPEG-1 audio.
#include <cstdio>
#include <cstring>

#include "velophon.h"

namespace {

const char usageText[] =
    "usage: velophon play [options] FILE|-\n"
    "       velophon decode [options] FILE|- -o OUT\n"
    "       velophon info FILE\n"
    "       velophon bench [options] FILE\n"
    "       velophon --help | --version\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velophon %s\n", VELOPHON_VERSION);
        return 0;
    }
    std::fputs(usageText, stderr);
    return 2;
}
