#include "samesong.h"

#include <cstring>

namespace drv {

namespace {

// A DOS file ends below 4 GiB: offsets of 32 bits cost its program far
// less code.
#ifdef KST_FOR_DOS
using offset = std::uint32_t;
#else
using offset = std::uint64_t;
#endif

// Where the n bytes of a at ao and of b at bo first differ, to the start
// of a read of x's size; n when they are alike. A read that comes back
// short differs there. A file that differs before its sample bytes is read
// again from there: the only one is a song written otherwise.
offset differs(plat::source& a, offset ao, plat::source& b, offset bo, offset n, plat::bytes x,
               plat::bytes y) {
    for (offset done = 0; done < n;) {
        const std::size_t k = n - done < x.size() ? static_cast<std::size_t>(n - done) : x.size();
        if (a.read_at(ao + done, x.first(k)) != k || b.read_at(bo + done, y.first(k)) != k ||
            std::memcmp(x.data(), y.data(), k) != 0)
            return done;
        done += k;
    }
    return n;
}

} // namespace

likeness compare(const plat::song_marks* m, plat::source& old, plat::source& now,
                 plat::bytes scratch, song_title* t) {
    const std::size_t half = scratch.size() / 2;
    const plat::bytes x = scratch.first(half), y = scratch.subspan(half, half);
    const offset size = static_cast<offset>(old.size()), new_size = static_cast<offset>(now.size());
    offset tail = 0;
    if (m) {
        // The headers first: most files of other songs differ there.
        const std::uint32_t h = m->header;
        if (h > half || old.read_at(0, x.first(h)) != h || now.read_at(0, y.first(h)) != h)
            return likeness::not_song;
        const std::uint64_t bytes = m->samples(x.data(), size);
        if (bytes == plat::no_song) return likeness::not_song;
        tail = static_cast<offset>(bytes); // no more than size
        if (t) {
            std::uint32_t n = m->title_size < sizeof t->c ? m->title_size : sizeof t->c;
            while (n > 0 && (x[m->title_at + n - 1] == ' ' || x[m->title_at + n - 1] == 0)) --n;
            std::memcpy(t->c, x.data() + m->title_at, n);
            t->n = static_cast<std::uint8_t>(n);
        }
        // The title, then each sample's name.
        for (std::uint32_t i = 0, at = m->title_at, n = m->title_size; i <= m->names;
             at = m->names_at + i * m->name_stride, n = m->name_size, ++i)
            if (std::memcmp(x.data() + at, y.data() + at, n) != 0) return likeness::other;
        if (m->samples(y.data(), new_size) != tail) return likeness::other;
    }
    if (size == new_size && differs(old, 0, now, 0, size, x, y) == size)
        return likeness::same_bytes;
    if (!m || differs(old, size - tail, now, new_size - tail, tail, x, y) != tail)
        return likeness::other;
    return likeness::same_song;
}

} // namespace drv
