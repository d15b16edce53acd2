// A program for the host's process tests: prints each argument after the first on a line of
// its own, as it received them, then copies its input to its output, and exits with the status
// its first argument names. "now" as the first argument exits 7 at once without reading; "env"
// prints NAME=value for each variable the other arguments name ("NAME unset" for a missing one).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "now") == 0) return 7;
    if (std::strcmp(argv[1], "env") == 0) {
        for (int i = 2; i < argc; ++i) {
            const char* value = std::getenv(argv[i]);
            std::printf(value != nullptr ? "%s=%s\n" : "%s unset\n", argv[i], value);
        }
        return 0;
    }
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) std::fwrite(buffer, 1, n, stdout);
    return std::atoi(argv[1]);
}
