/*
 * Keeps the names of a call's outputs apart by turning each into a key: its folder's identity and
 * its upper-cased name. Folder identities and listings are read on first use and then kept, so
 * later changes on disk are seen only as far as they are recorded here. While files convert at
 * once, begin lists one as on its way, writing and replacing tell a later one whom to wait for,
 * and end moves a success to where earlier looks. For -u, unique holds names that settle must
 * release. Nothing here locks, so the calls belong on one thread.
 */
#include "record.h"

#include "names.h"
#include "posfile.h"

#include <filesystem>

namespace host {

// Two spellings of one folder share a key: if "songs/" and "./songs/" both have volume 5 and index
// 77, each gives "5:77". The "?" of a failed look-up keeps a name from passing for such a pair.
// The reference stays good while the map grows, as its elements do not move.
const std::string& call_record::folder_key(const std::string& folder) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        const auto id = lookup_(folder);
        // A folder that cannot be looked up is known by its name alone.
        it = folders_
                 .emplace(folder, id ? std::to_string(id->volume) + ":" + std::to_string(id->index)
                                     : "?" + folder)
                 .first;
    }
    return it->second;
}

std::string call_record::key(const std::string& target) {
    const std::size_t cut = file_name_start(target);
    return folder_key(target.substr(0, cut)) + "/" + folded(std::string_view(target).substr(cut));
}

namespace {

// The names in folder, folded to upper case, each as the folder spells it:
// those of ASCII alone, as only those can be a unique name's.
std::unordered_map<std::string, std::string> names_in(const std::string& folder) {
    std::unordered_map<std::string, std::string> names;
    std::error_code ec;
    // A folder that cannot be listed gives no names and no error, so each name in it counts as
    // free.
    std::filesystem::directory_iterator it(fs_name(folder.empty() ? "." : folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string n, spelled;
        const std::filesystem::path leaf = it->path().filename();
        for (auto c : leaf.native()) {
            // The cast makes one test serve both systems: a negative char turns into a huge
            // number, and a wide character keeps its value. The emptied n then drops the whole
            // name below.
            if (static_cast<unsigned>(c) > 0x7F) {
                n.clear();
                break;
            }
            spelled += static_cast<char>(c);
            n += plat::fold(static_cast<char>(c));
        }
        if (!n.empty()) names.emplace(std::move(n), std::move(spelled));
    }
    return names;
}

// The names in folder as they are spelled, by their upper case.
std::unordered_multimap<std::string, std::string> spellings_in(const std::string& folder) {
    // A multimap, because a folder that tells case apart can hold both "A.KST" and "a.kst" under
    // one key.
    std::unordered_multimap<std::string, std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(fs_name(folder.empty() ? "." : folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::u8string leaf = it->path().filename().u8string();
        std::string n(leaf.begin(), leaf.end()), key = folded(n);
        names.emplace(std::move(key), std::move(n));
    }
    return names;
}

} // namespace

std::string call_record::other_case(const std::string& target) {
    const std::size_t cut = file_name_start(target);
    const std::string& fk = folder_key(target.substr(0, cut));
    auto it = spelled_.find(fk);
    if (it == spelled_.end()) it = spelled_.emplace(fk, spellings_in(target.substr(0, cut))).first;
    const std::string_view name = std::string_view(target).substr(cut);
    const std::string* other = nullptr;
    for (auto [at, end] = it->second.equal_range(folded(name)); at != end; ++at) {
        // An exact match ends the search with nothing, even after another spelling was seen. With
        // only "A.KST" in out/, "out/a.kst" gives "out/A.KST".
        if (at->second == name) return {};
        other = &at->second;
    }
    return other ? target.substr(0, cut) + *other : std::string();
}

call_record::names& call_record::names_at(const std::string& folder) {
    const std::string& fk = folder_key(folder);
    auto it = taken_.find(fk);
    if (it == taken_.end()) {
        names n;
        for (auto& [folded, spelled] : names_in(folder)) n[folded].spelled = std::move(spelled);
        it = taken_.emplace(fk, std::move(n)).first;
    }
    return it->second;
}

call_record::unique_name call_record::unique(const std::string& folder, std::string_view base,
                                             std::string_view ext, std::size_t n) {
    constexpr unsigned tries = 1000000;
    char buf[13];
    // An earlier file on its way that holds a try may write it, give it
    // back or update it: its end decides this file's name. Once ended, it
    // holds none.
    for (std::size_t waited = nobody;;) {
        names& there = names_at(folder);
        std::size_t held = nobody;
        // This first pass reserves nothing. It stops at a free name or at one another file holds,
        // and held tells the two apart.
        plat::first_free(base, ext, tries, buf, [&](std::string_view name) {
            const auto it = there.find(folded(name));
            if (it == there.end()) return true;
            if (it->second.user != nobody && it->second.user != n) held = it->second.user;
            return held != nobody;
        });
        // Meeting the same holder again after waiting for it ends the loop, which would otherwise
        // never finish.
        if (held == nobody || held == waited || !wait_) break;
        // The wait may settle earlier files and so change the slots; the tries then start over
        // from the first.
        wait_(waited = held);
    }
    names& there = names_at(folder);
    unique_name u;
    const std::size_t len = plat::first_free(base, ext, tries, buf, [&](std::string_view name) {
        // A name not in the map is reserved by this very insertion, its spelling left empty. If
        // SONG is there as a file and SONG~1 is not, SONG goes into found and SONG~1 is given.
        const auto [it, free] = there.try_emplace(folded(name));
        if (!free && it->second.spelled.empty()) return false; // given, not yet there
        it->second.user = n;
        if (!free) u.found.push_back({it->second.spelled, it->second.written});
        return free;
    });
    u.name.assign(buf, len);
    return u;
}

void call_record::settle(const std::string& folder, const unique_name& u, std::string_view at,
                         std::size_t n) {
    names& there = names_at(folder);
    for (const auto& f : u.found) {
        const auto it = there.find(folded(f.name));
        if (it == there.end()) continue;
        // Only a hold that is still this file's own is dropped.
        if (it->second.user == n) it->second.user = nobody;
        if (f.name == at) it->second.written = true;
    }
    if (u.name.empty()) return;
    const auto it = there.find(folded(u.name));
    if (it == there.end() || it->second.user != n) return;
    // A name that was written gets its spelling, so later tries meet it as a file that is there.
    if (u.name == at)
        it->second = {u.name, nobody, true};
    else
        there.erase(it);
}

const std::string* call_record::earlier(const std::string& target, const std::string& input,
                                        const std::optional<file_id>& input_id) {
    const auto it = done_.find(key(target));
    if (it == done_.end()) return nullptr;
    const entry& e = it->second;
    // The identity catches one input named in two ways, such as "a.mod" and "./a.mod".
    if (e.input == input || (e.id && input_id && *e.id == *input_id)) return nullptr;
    return &e.input;
}

void call_record::add(const std::string& target, const std::string& input,
                      const std::optional<file_id>& input_id) {
    done_.insert_or_assign(key(target), entry{input, input_id});
}

void call_record::begin(const std::string& target, std::size_t n,
                        const std::optional<file_id>& older) {
    busy_.push_back(on_way{n, key(target), older});
}

void call_record::end(std::size_t n, bool ok, const std::string& input,
                      const std::optional<file_id>& input_id, const std::string* at) {
    for (auto it = busy_.begin(); it != busy_.end(); ++it) {
        if (it->n != n) continue;
        // The key is worked out anew from at, since the output may have ended under another name
        // than begin was told. A failure leaves an older entry for the name standing.
        if (ok) done_.insert_or_assign(at ? key(*at) : std::move(it->key), entry{input, input_id});
        busy_.erase(it);
        return;
    }
}

std::optional<std::size_t> call_record::writing(const std::string& target) {
    if (busy_.empty()) return std::nullopt;
    const std::string k = key(target);
    // Newest first: of several files writing one name, the last decides what stands there.
    for (auto it = busy_.rbegin(); it != busy_.rend(); ++it)
        if (it->key == k) return it->n;
    return std::nullopt;
}

std::optional<std::size_t> call_record::replacing(const std::optional<file_id>& id) const {
    // Without this, an input of unknown identity would equal each output that replaces no file,
    // and wait for it needlessly.
    if (!id) return std::nullopt;
    for (auto it = busy_.rbegin(); it != busy_.rend(); ++it)
        if (it->older == id) return it->n;
    return std::nullopt;
}

} // namespace host
