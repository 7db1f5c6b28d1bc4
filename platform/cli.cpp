#include "cli.h"

#include "console.h"

#include "errors.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

namespace plat {

std::optional<int> start(const program& p, int& argc, char**& argv) {
    init_process(argc, argv);
#ifdef SIGXFSZ
    // A file-size limit must fail the write, which we report, not kill us
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s", p.banner);
        std::printf("%s", p.usage);
        return ok;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s", p.banner);
        return ok;
    }
    if (argc != 2) {
        std::printf("%s", p.banner);
        std::printf("%s", p.usage);
        return bad_usage;
    }
    return std::nullopt;
}

file_source open_input(const std::string& name) {
    try {
        return file_source(name);
    } catch (const std::system_error& e) {
        throw not_found(e.code(), name);
    }
}

void say(const program& p, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", p.name, line.c_str());
}

int guard(const program& p, const std::string& file, const std::function<int()>& convert) {
    try {
        return convert();
    } catch (const not_found& e) {
        std::printf("File not found !\n");
        std::fflush(stdout);
        say(p, e.what());
    } catch (const refused& e) {
        say(p, file + ": " + e.what());
    } catch (const std::system_error& e) {
        // What was printed comes before the reason, as it happened.
        std::fflush(stdout);
        say(p, e.what());
    } catch (const std::bad_alloc&) {
        say(p, file + ": out of memory");
    }
    return failed;
}

} // namespace plat
