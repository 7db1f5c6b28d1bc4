#include "identity.h"

#include "posfile.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace host {

#ifdef _WIN32
namespace {

std::optional<file_id> id_of_handle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    return file_id{info.dwVolumeSerialNumber,
                   (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opened for its identity only: no access, sharing everything, and a
// folder too (backup semantics).
std::optional<file_id> id_of_name(const std::string& name) {
    const HANDLE h = ::CreateFileW(fs_name(name.empty() ? "." : name).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto id = id_of_handle(h);
    ::CloseHandle(h);
    return id;
}

} // namespace

std::optional<file_id> id_of(int fd) {
    return id_of_handle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

std::optional<file_id> folder_id(const std::string& folder) {
    return id_of_name(folder);
}

target_state look_at(const std::string& target) {
    const DWORD a = ::GetFileAttributesW(fs_name(target).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return {};
    return {true, (a & FILE_ATTRIBUTE_READONLY) != 0, id_of_name(target)};
}

#else

file_id id_of(const struct stat& st) {
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<file_id> id_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return id_of(st);
}

std::optional<file_id> folder_id(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
    return id_of(st);
}

// The mode bits tell whether the owner may write it, not access(2): that
// says yes to root for any file, and people mark a file so to keep it.
target_state look_at(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, (st.st_mode & S_IWUSR) == 0, id_of(st)};
}

#endif

} // namespace host
