#include "unpack.h"

#include "fileprobe.h"
#include "names.h"
#include "posfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define read _read
#else
#include <unistd.h>
#endif

#ifdef KST_ARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace host {

std::size_t memory_source::read_at(std::uint64_t off, plat::bytes buf) {
    if (off >= b_.size()) return 0;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), b_.size() - off));
    std::memcpy(buf.data(), b_.data() + off, n);
    return n;
}

plat::cbytes memory_source::view(std::uint64_t off, std::size_t n) {
    if (off > b_.size() || n > b_.size() - off) return {};
    return b_.subspan(static_cast<std::size_t>(off), n);
}

namespace {

// The first bytes that tell an archive: tar's mark stands at 257.
constexpr std::size_t first_bytes = 512;

// Reads up to n bytes more of standard input into b; false when it failed.
bool read_stdin(std::vector<std::uint8_t>& b, std::size_t n) {
    const std::size_t at = b.size();
    b.resize(at + n);
    std::size_t got = 0;
    while (got < n) {
        const auto r = ::read(0, b.data() + at + got, static_cast<unsigned>(n - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            b.resize(at + got);
            return false;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    b.resize(at + got);
    return true;
}

std::string words_of_size(std::uint64_t n) {
    return std::to_string(n) + " bytes";
}

} // namespace

#ifdef KST_ARCHIVE

namespace {

// The packers libarchive reads, among those packedfmt.h names; tar by its
// mark. PowerPacker, MMCMP and XPK files stay refused by their names.
bool archive_bytes(const std::uint8_t* b, std::size_t n) {
    const int k = packed::find(b, n);
    if (k >= 0) {
        const std::string_view name = packed::magics[k].name;
        for (std::string_view r : {"a gzip", "a bzip2", "an xz", "a zip", "an LHA", "a 7z"})
            if (name == r) return true;
    }
    return n >= 262 && std::memcmp(b + 257, "ustar", 5) == 0;
}

// What a packed member is, for the words of its refusal.
std::string packed_name(const std::uint8_t* b, std::size_t n) {
    const int k = packed::find(b, n);
    return k >= 0 ? std::string(packed::magics[k].name) : std::string("a tar");
}

// A single packed file's name without its packer's extension: song.mod.gz
// is converted as song.mod.
std::string unpacked_name(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < file_name_start(name)) return name;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (std::string_view e : {"gz", "bz2", "xz", "lzma", "z"})
        if (ext == e) return name.substr(0, dot);
    return name;
}

// A member's last name, whatever its path says: its output goes into the
// output folder alone, never where "../../x.mod" or "/etc/x.mod" point.
// Archives made on DOS and Windows separate folders with a backslash.
std::string last_of(std::string_view path) {
    const std::size_t k = path.find_last_of("/\\");
    std::string_view leaf = k == std::string_view::npos ? path : path.substr(k + 1);
    if (leaf == "." || leaf == "..") leaf = {};
    return std::string(leaf);
}

// Reads what an archive gives on standard input: the bytes already read
// first, then the rest.
struct stdin_feed {
    std::vector<std::uint8_t> first;
    bool given = false;
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(io_chunk);
};

la_ssize_t feed(struct archive*, void* ctx, const void** out) {
    auto* f = static_cast<stdin_feed*>(ctx);
    if (!f->given) {
        f->given = true;
        *out = f->first.data();
        return static_cast<la_ssize_t>(f->first.size());
    }
    for (;;) {
        const auto r = ::read(0, f->buf.data(), static_cast<unsigned>(f->buf.size()));
        if (r < 0 && errno == EINTR) continue;
        *out = f->buf.data();
        return r;
    }
}

// The most names the note of the members left out lists.
constexpr std::size_t names_listed = 8;

} // namespace

struct archive_walk::state {
    const drv::program& p;
    std::string name, folder;
    bool one;
    struct archive* a = nullptr;
    bool ended = false, opened = false;
    unsigned refused = 0, others = 0;
    std::string listed; // the names of the members left out
    std::string error;  // why the archive could not be opened
    std::unique_ptr<stdin_feed> in;
    std::optional<file_id> id;
    std::string packer; // "a zip", by its first bytes

    state(const drv::program& p, std::string name, std::string folder, bool one)
        : p(p), name(std::move(name)), folder(std::move(folder)), one(one) {
        a = archive_read_new();
        // Only these: no other format's code is linked into the programs.
        archive_read_support_filter_gzip(a);
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
        archive_read_support_filter_lzma(a);
        archive_read_support_format_zip(a);
        archive_read_support_format_lha(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_tar(a);
        // Last: a stream that holds no archive is one packed file.
        archive_read_support_format_raw(a);
    }
    ~state() { archive_read_free(a); }

    void left_out(const std::string& member) {
        if (++others <= names_listed) listed += (others > 1 ? ", " : "") + member;
    }
    std::string others_words() const {
        std::string w = std::to_string(others) + (others == 1 ? " member is" : " members are") +
                        " no " + std::string(p.whole->kind) + ": " + listed;
        if (others > names_listed) w += " and " + std::to_string(others - names_listed) + " more";
        return w;
    }

    // The member into b, up to limit bytes, from room for hint; false, with
    // why, when the archive cannot give them.
    bool read_member(std::vector<std::uint8_t>& b, std::size_t limit, std::size_t hint,
                     std::string& why) {
        std::size_t at = 0;
        b.resize(std::min(limit, std::max<std::size_t>(hint, 1)));
        for (;;) {
            if (at == b.size()) {
                if (at == limit) break;
                b.resize(std::min(limit, std::max<std::size_t>(at * 2, io_chunk)));
            }
            const la_ssize_t r = archive_read_data(a, b.data() + at, b.size() - at);
            if (r < 0) {
                const char* e = archive_error_string(a);
                why = e ? e : "the archive cannot be read";
                return false;
            }
            if (r == 0) break;
            at += static_cast<std::size_t>(r);
        }
        b.resize(at);
        return true;
    }
};

archive_walk::archive_walk(const drv::program& p, std::string name, std::string folder, bool one)
    : s_(std::make_unique<state>(p, std::move(name), std::move(folder), one)) {}

archive_walk::~archive_walk() = default;

void archive_walk::open_file(const std::string& path, std::optional<file_id> id,
                             plat::cbytes first) {
    s_->id = id;
    s_->packer = packed_name(first.data(), first.size());
#ifdef _WIN32
    const int r = archive_read_open_filename_w(s_->a, fs_name(path).c_str(), io_chunk);
#else
    const int r = archive_read_open_filename(s_->a, path.c_str(), io_chunk);
#endif
    s_->opened = r == ARCHIVE_OK;
}

void archive_walk::open_memory(plat::cbytes b) {
    s_->packer = packed_name(b.data(), b.size());
    s_->opened = archive_read_open_memory(s_->a, b.data(), b.size()) == ARCHIVE_OK;
}

void archive_walk::open_stdin(std::vector<std::uint8_t> first) {
    s_->packer = packed_name(first.data(), first.size());
    s_->in = std::make_unique<stdin_feed>();
    s_->in->first = std::move(first);
    s_->opened = archive_read_open(s_->a, s_->in.get(), nullptr, feed, nullptr) == ARCHIVE_OK;
}

bool archive_walk::next(input& in) {
    state& s = *s_;
    const drv::whole_input& w = *s.p.whole;
    while (!s.ended) {
        in = {};
        in.name = s.name;
        struct archive_entry* e = nullptr;
        const int r = s.opened ? archive_read_next_header(s.a, &e) : ARCHIVE_FATAL;
        if (r == ARCHIVE_EOF) {
            s.ended = true;
            if (taken_ == 0 && s.refused == 0) {
                in.refused = "it holds no " + std::string(w.kind) +
                             (s.others ? " (" + s.others_words() + ")" : ": it is empty");
                return true;
            }
            if (s.others == 0) return false;
            in.note = s.others_words();
            return true;
        }
        if (r < ARCHIVE_WARN) {
            // The archive itself: cut short, or no archive after all.
            s.ended = true;
            const char* e = archive_error_string(s.a);
            const std::string why = e ? e : "no reason given";
            in.refused = taken_ + s.refused + s.others == 0
                             ? "it is " + s.packer + " file that cannot be unpacked (" + why + ")"
                             : "it cannot be read further (" + why + ")";
            return true;
        }
        if (archive_entry_filetype(e) != AE_IFREG) continue; // folders and links
        const bool raw = archive_format(s.a) == ARCHIVE_FORMAT_RAW;
        if (raw && archive_filter_count(s.a) < 2) {
            // No packer took it: its first bytes only look like one's.
            s.ended = true;
            in.refused = "it is " + s.packer + " file that cannot be unpacked (no packer reads it)";
            return true;
        }
        const char* path = archive_entry_pathname_utf8(e);
        if (!path) path = archive_entry_pathname(e);
        const std::string member = path ? path : "";
        if (raw) {
            in.named = unpacked_name(s.name);
        } else {
            in.name += ":" + member;
            in.named = s.folder + last_of(member);
            in.member = true;
        }
        if (archive_entry_is_encrypted(e)) {
            ++s.refused;
            in.refused = "it is encrypted; unpack it with its password first";
            return true;
        }
        // A size the archive tells may be missing, or a lie: the reading
        // stops past the largest file the program takes all the same.
        const bool told = archive_entry_size_is_set(e) != 0;
        const std::uint64_t size = told ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
        std::string why;
        // A member told larger than the limit: its first bytes alone, to
        // tell whether it is one of the program's.
        const std::size_t limit = static_cast<std::size_t>(w.largest) + 1;
        const bool large = told && size > w.largest;
        const std::size_t head = std::min(kind::probe_size * 2, limit);
        if (!s.read_member(in.bytes, large ? head : limit,
                           large  ? head
                           : told ? static_cast<std::size_t>(size) + 1
                                  : io_chunk,
                           why)) {
            ++s.refused;
            in.refused = why;
            in.bytes = {};
            return true;
        }
        const std::uint8_t* b = in.bytes.data();
        const std::size_t n = in.bytes.size();
        if (packed::find(b, n) >= 0 || (n >= 262 && std::memcmp(b + 257, "ustar", 5) == 0)) {
            ++s.refused;
            in.refused = "it is " + packed_name(b, n) +
                         " file inside an archive, which is not opened; unpack it first";
            in.bytes = {};
            return true;
        }
        const bool over = large || n > w.largest;
        if (!w.takes(b, std::min<std::size_t>(n, w.largest), over && told ? size : n)) {
            if (raw) {
                // The one file it holds is no song of the program's.
                s.ended = true;
                in.refused = "it holds no " + std::string(w.kind);
                in.bytes = {};
                return true;
            }
            s.left_out(member);
            continue;
        }
        if (over) {
            ++s.refused;
            in.refused = (large ? "it is " + words_of_size(size) + " unpacked"
                                : "it unpacks to more than " + words_of_size(w.largest)) +
                         ", and no " + std::string(w.kind) + " is larger than " +
                         words_of_size(w.largest) + "; it is not unpacked";
            in.bytes = {};
            return true;
        }
        if (s.one && taken_ > 0) {
            ++s.refused;
            in.refused = "-c and -o write one output, which the first " + std::string(w.kind) +
                         " of the archive has had; -d DIR writes each";
            in.bytes = {};
            return true;
        }
        ++taken_;
        in.whole = true;
        in.archive = s.id;
        return true;
    }
    return false;
}

bool reads_archives() {
    return true;
}

#else

struct archive_walk::state {};
archive_walk::archive_walk(const drv::program&, std::string, std::string, bool) {}
archive_walk::~archive_walk() = default;
void archive_walk::open_file(const std::string&, std::optional<file_id>, plat::cbytes) {}
void archive_walk::open_memory(plat::cbytes) {}
void archive_walk::open_stdin(std::vector<std::uint8_t>) {}
bool archive_walk::next(input&) {
    return false;
}

bool reads_archives() {
    return false;
}

namespace {
bool archive_bytes(const std::uint8_t*, std::size_t) {
    return false;
}
} // namespace

#endif

namespace {

// Whether the file named a is an archive, by its first bytes b (n of
// them), and which file it is. A file that cannot be read is none: the
// sequence says why.
bool archive_file(const std::string& a, std::optional<file_id>& id, std::uint8_t (&b)[first_bytes],
                  std::size_t& n) {
    try {
        file_source f(a);
        n = f.read_at(0, plat::bytes(b, sizeof b));
        id = f.id();
    } catch (...) {
        return false;
    }
    return archive_bytes(b, n);
}

} // namespace

bool is_archive(const std::string& arg) {
    std::optional<file_id> id;
    std::uint8_t b[first_bytes];
    std::size_t n = 0;
    return reads_archives() && (arg == "-" || archive_file(arg, id, b, n));
}

inputs::inputs(const drv::program& p, const command_line& cl) : p_(p), cl_(cl) {}

inputs::~inputs() = default;

bool inputs::next(input& in) {
    for (;;) {
        if (walk_) {
            if (walk_->next(in)) return true;
            walk_.reset();
        }
        if (arg_ == cl_.files.size()) return false;
        const std::string& a = cl_.files[arg_++];
        in = {};
        in.name = a;
        const bool one = cl_.to_stdout || cl_.output.has_value();
        if (a == "-" && p_.whole) {
            std::vector<std::uint8_t> b;
            if (!read_stdin(b, first_bytes)) {
                in.refused = std::error_code(errno, std::generic_category()).message();
                return true;
            }
            if (archive_bytes(b.data(), b.size())) {
                walk_ = std::make_unique<archive_walk>(p_, a, std::string(), one);
                walk_->open_stdin(std::move(b));
                continue;
            }
            // A file of its own, read whole as the program's limit allows.
            if (!read_stdin(b, p_.whole->largest + 1 - b.size())) {
                in.refused = std::error_code(errno, std::generic_category()).message();
                return true;
            }
            if (b.size() > p_.whole->largest)
                in.refused = "it is more than " + words_of_size(p_.whole->largest) + ", and no " +
                             std::string(p_.whole->kind) + " is larger";
            else if (!one && !p_.show)
                in.refused = std::string("standard input gives no name to the output; ") +
                             (p_.streams ? "-c or -o FILE says where it goes"
                                         : "save it as a file and name that");
            in.bytes = std::move(b);
            in.whole = true;
            return true;
        }
        if (reads_archives() && p_.whole) {
            std::optional<file_id> id;
            std::uint8_t b[first_bytes];
            std::size_t n = 0;
            if (archive_file(a, id, b, n)) {
                walk_ = std::make_unique<archive_walk>(p_, a, a.substr(0, file_name_start(a)), one);
                walk_->open_file(a, id, plat::cbytes(b, n));
                continue;
            }
        }
        return true;
    }
}

} // namespace host
