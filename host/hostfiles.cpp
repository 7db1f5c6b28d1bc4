/*
 * Takes one file at a time from its name to its written output. name settles the file before and
 * chooses the target, open makes the source, is_input looks at what stands at the target, and
 * convert runs the driver's step between the two. why then words a failure, and close frees both
 * ends. The order matters, as the calls share members: at_ goes from is_input to there and
 * convert, placed_at_ from convert to placed_as and settle.
 */
#include "hostfiles.h"

#include "errors.h"
#include "names.h"
#include "oneout.h"
#include "texts.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

namespace host {

host_files::host_files(const drv::program& p, const command_line& cl)
    : p_(p), cl_(cl), kept_(kept_words(p, cl)) {}

bool host_files::name(std::string_view input, std::string_view& target, drv::ending& e) {
    // Before the clearing below: settle still needs the last file's placed_at_ and folder_ to tell
    // whether its unique name was used.
    settle();
    renamed_ = false;
    other_.clear();
    placed_ = drv::placed::written;
    placed_at_.clear();
    if (taken_ && !taken_->refused.empty()) {
        e = {drv::fault::refused, taken_->refused};
        return false;
    }
    // A member's output is named from its own last name, beside its archive.
    from_ = taken_ && !taken_->named.empty() ? taken_->named : std::string(input);
    if (cl_.to_stdout) {
        target_ = stdout_name;
    } else if (cl_.output) {
        target_ = *cl_.output;
    } else if (auto t = output_name(from_, p_.ext, cl_.output_dir)) {
        target_ = std::move(*t);
        if (cl_.unique && !unique_name(from_, e)) return false;
        if (!cl_.unique && names_) other_case();
    } else {
        e.what = drv::fault::no_name;
        return false;
    }
    target = target_;
    return true;
}

// With target_ out/song.mod, cut is 4 and folder_ is out/; if the record gives song~1.mod, target_
// becomes out/song~1.mod and renamed_ is true. names_from must have been called.
bool host_files::unique_name(std::string_view input, drv::ending& e) {
    const std::size_t cut = file_name_start(target_);
    const std::string base = unique_base(input.substr(file_name_start(input)), p_.amiga_names);
    folder_ = target_.substr(0, cut);
    if (!base.empty()) unique_ = names_->unique(folder_, base, p_.ext, number_);
    const std::string name = unique_ ? unique_->name : std::string();
    if (name.empty()) {
        reason_ = base.empty()
                      ? std::string(plat::texts::no_name)
                      : "every name from " + base + "~1" + std::string(p_.ext) + " on is taken";
        e = {drv::fault::refused, reason_};
        return false;
    }
    // Compared before the replace, which would make both names equal.
    renamed_ = name != std::string_view(target_).substr(cut);
    target_.replace(cut, std::string::npos, name);
    return true;
}

void host_files::other_case() {
    other_ = names_->other_case(target_);
    // Kept (-n, the user's own MOD) or replaced (-f) under the name it
    // has: the folder never holds both names. Written beside it, the
    // output would be refused.
    if (other_.empty() || (kept_.empty() && !cl_.force)) return;
    target_.swap(other_);
    // After the swap other_ holds the plain name; left there, it would make there refuse the file.
    other_.clear();
    renamed_ = true;
}

bool host_files::open(std::string_view input, drv::ending& e) {
    input_ = input;
    in_.reset();
    mem_.reset();
    // An input read whole opens no file: in_ stays empty, so input_id has nothing to give, and
    // read_from answers with the archive's identity instead.
    if (taken_ && taken_->whole) {
        src_ = &mem_.emplace(taken_->bytes);
        return true;
    }
    try {
        src_ = &in_.emplace(input_);
        return true;
    } catch (const std::system_error& x) {
        std::error_code ec = x.code();
#ifdef _WIN32
        // Windows says "invalid argument" for a name no file can have.
        if (input_.find_first_of("*?") != std::string::npos)
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
#endif
        reason_ = ec.message();
        // Apart from a folder, a system error counts as not_found, a denied permission too; the
        // reason carries the system's own words.
        e = {ec == std::errc::is_a_directory ? drv::fault::is_folder : drv::fault::not_found,
             reason_};
    } catch (...) {
        e = caught(reason_);
    }
    return false;
}

bool host_files::is_input(std::string_view target) {
    if (cl_.to_stdout) return false;
    // Kept in at_ for there and convert. Identities are compared, not spellings, so a hard link to
    // the input is found; where either is unknown, the two count as different files.
    at_ = look_at(std::string(target));
    const std::optional<file_id> from = read_from();
    return at_.id && from && *at_.id == *from;
}

void host_files::there(std::string_view, drv::ending& e) {
    if (!other_.empty())
        e = {.what = drv::fault::other_case, .earlier = other_};
    else if (cl_.no_clobber && at_.there)
        e = {drv::fault::untouched};
}

plat::outcome host_files::convert(std::string_view, drv::step_fn step, plat::voice& v,
                                  drv::given g) {
    // why looks at failure_ first, so one left from an earlier file would be told as this one's.
    failure_ = {};
    try {
        if (cl_.to_stdout) {
            stdout_ = std::make_unique<stdout_output>();
            return step(*src_, *stdout_, v, g);
        }
        // first and warn hold v by reference, so they may be called only while this call runs,
        // though out_ lives until close.
        file_output::rules r{.buffer = p_.host_buffer,
                             .kept = kept_,
                             .first =
                                 [this, &v] {
                                     if (!p_.to_dos) return;
                                     const std::string w = dos_name_warning(target_);
                                     if (!w.empty()) v.warning(w);
                                 },
                             .dry = cl_.dry_run,
                             .later = later_,
                             .song = p_.song,
                             .warn = [&v](const std::string& w) { v.warning(w); },
                             .there = {},
                             .may_update = false};
        if (unique_) {
            for (const auto& f : unique_->found) r.there.push_back({folder_ + f.name, f.written});
            // Never a file the user keeps (-n, or kst2mod's MOD without -f).
            r.may_update = kept_.empty();
        }
        out_.emplace(target_, at_, std::move(r));
        const plat::outcome o = step(*src_, *out_, v, g);
        // After any other end placed_at_ stays empty, and settle then names no file as written.
        // The place is copied, as close drops out_.
        if (o.how == plat::ended::done) {
            placed_ = out_->placed();
            placed_at_ = out_->placed_at();
        }
        return o;
    } catch (...) {
        failure_ = caught(reason_);
        return {plat::ended::not_committed, {}};
    }
}

void host_files::why(plat::ended how, drv::ending& e) {
    if (failure_.what != drv::fault::none) {
        e = failure_;
    } else if (how != plat::ended::refused && out_) {
        // In words of its own: the output goes before they are said.
        const drv::ending& f = out_->failure();
        reason_ = f.reason;
        kept_words_ = f.kept;
        // A folder the user may not write, beside the input: the way out
        // is an output folder.
        const auto& cat = std::generic_category();
        // The cause is known only by its words here, so they are compared with the system's text
        // for EACCES and EROFS. With the noun MOD, the addition reads "; -d DIR writes the MODs
        // into a folder you may write".
        if (f.what == drv::fault::not_written && how == plat::ended::not_begun &&
            cl_.output_dir.empty() && !cl_.output &&
            (reason_ == cat.message(EACCES) || reason_ == cat.message(EROFS)))
            reason_ +=
                "; -d DIR writes the " + std::string(p_.noun) + "s into a folder you may write";
        e = {.what = f.what, .reason = reason_, .kept = kept_words_, .both = f.both};
    }
}

void host_files::close() {
    out_.reset();
    stdout_.reset();
    in_.reset();
    mem_.reset();
    src_ = nullptr;
}

drv::placed host_files::placed_as(std::string_view& target) {
    // A view of placed_at_, good until the next name clears it.
    if (placed_ != drv::placed::written) target = placed_at_;
    return placed_;
}

void host_files::settle() {
    // A second call does nothing, as unique_ is emptied at the end.
    if (!unique_) return;
    // The leaf of the file the output is at, when it is one of unique_'s.
    std::string at;
    if (!placed_at_.empty()) at = placed_at_.substr(file_name_start(placed_at_));
    names_->settle(folder_, *unique_, at, number_);
    unique_.reset();
}

// To be called while the input is open: after close, input_id has no identity to give. An empty
// view means the record found no earlier output.
std::string_view file_record::earlier(std::string_view target, std::string_view input) {
    const std::string* e = w_.earlier(std::string(target), std::string(input), f_.input_id());
    return e ? std::string_view(*e) : std::string_view();
}

void file_record::add(std::string_view target, std::string_view input) {
    w_.add(std::string(target), std::string(input), f_.input_id());
}

} // namespace host
