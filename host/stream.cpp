/*
 * Gathers front-to-back writes in a buffer and passes it to descriptor 1 when full; a shorter tail
 * waits for the caller's last flush().
 */
#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define write _write
#else
#include <unistd.h>
#endif

namespace host {

stdout_sink::stdout_sink() {
#ifdef _WIN32
    _setmode(1, _O_BINARY);
#endif
}

void stdout_sink::write_at(std::uint64_t off, plat::cbytes data) {
    if (off != pos_) throw std::logic_error("stdout_sink::write_at");
    while (!data.empty()) {
        // With 65,000 bytes held, a write of 1,000 copies 536, flushes, then copies 464.
        const std::size_t n = std::min(data.size(), buf_.size() - len_);
        std::memcpy(buf_.data() + len_, data.data(), n);
        len_ += n;
        pos_ += n;
        data = data.subspan(n);
        // Emptied at once, so the next round has room and n is not 0.
        if (len_ == buf_.size()) flush();
    }
}

void stdout_sink::flush() {
    std::size_t done = 0;
    while (done < len_) {
        const auto n = ::write(1, buf_.data() + done, static_cast<unsigned>(len_ - done));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 also ends the loop, which would otherwise spin.
        if (n <= 0)
            throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                    "cannot write to standard output");
        done += static_cast<std::size_t>(n);
    }
    len_ = 0;
}

bool stdout_is_terminal() {
    return isatty(1) != 0;
}

} // namespace host
