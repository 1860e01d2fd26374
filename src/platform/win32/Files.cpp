#include "platform/win32/Files.h"

#include <algorithm>
#include <vector>

#include "platform/FileMatch.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WideText.h"

namespace pelnor::win32 {

namespace {

// Letters compared as the file system compares names: ordinal, letter case
// ignored, by the system's own table.
bool SameLetterAsFileSystem(char16_t a, char16_t b) {
    if (a == b) return true;
    if (a < 0x80 && b < 0x80) return FoldCase(a) == FoldCase(b);
    const wchar_t left = static_cast<wchar_t>(a);
    const wchar_t right = static_cast<wchar_t>(b);
    return ::CompareStringOrdinal(&left, 1, &right, 1, TRUE) == CSTR_EQUAL;
}

const Text kChangedSinceChecked = u"the delivered file changed after it was checked";

FileId IdOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) ThrowLastError("GetFileInformationByHandle");
    return FileId{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
                  information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime};
}

// A file made under a temporary name beside its destination and opened for
// deletion on close from its first moment, so that the system removes that
// name when its handle closes, even when this program is killed. Keep gives
// the file its destination as a second name, in one step, never over another
// file; the temporary name still goes with the handle.
class TemporaryFile {
public:
    explicit TemporaryFile(const Text& destination) {
        const Text folder = FolderOf(destination);
        // The names that GetTempFileNameW makes, "pelXXXX.tmp", created here
        // exclusively, since GetTempFileNameW would create them unmarked.
        const DWORD seed = ::GetTickCount() ^ ::GetCurrentProcessId();
        for (DWORD attempt = 0; attempt < 0x10000; ++attempt) {
            const UINT unique = static_cast<UINT>((seed + attempt) % 0xFFFF + 1);
            wchar_t path[MAX_PATH];
            if (!::GetTempFileNameW(AsWide(folder), L"pel", unique, path)) ThrowLastError("GetTempFileNameW");
            file_.Reset(::CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
            if (file_) {
                path_ = ToText(path);
                return;
            }
            const DWORD code = ::GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) ThrowError("CreateFileW", code);
        }
        ThrowError("GetTempFileNameW", ERROR_FILE_EXISTS);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    HANDLE Get() const { return file_.Get(); }

    // The file's identity, which its destination name keeps.
    FileId Keep(const Text& destination) {
        const FileId id = IdOf(file_.Get());
        if (!::CreateHardLinkW(AsWide(destination), AsWide(path_), nullptr)) ThrowLastError("CreateHardLinkW");
        return id;
    }

private:
    UniqueFile file_;
    Text path_;
};

// Creating, renaming or deleting an entry writes its folder; 0 when the
// time cannot be read.
std::uint64_t FolderWriteTime(const Text& pattern) {
    Text folder = FolderOf(pattern);
    // "C:\dir" names the folder; "C:" alone would be that drive's current one.
    if (folder.size() > 1 && folder[folder.size() - 2] != u':') folder.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(AsWide(folder), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const Text& path) {
    // Far beyond any component; a larger file is not read into memory.
    constexpr LONGLONG kMaxBytes = 256 * 1024 * 1024;
    UniqueFile file(::CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) ThrowLastError("CreateFileW");
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) ThrowLastError("GetFileSizeEx");
    if (size.QuadPart > kMaxBytes) ThrowError("ReadFile", ERROR_FILE_TOO_LARGE);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr)) {
            ThrowLastError("ReadFile");
        }
        if (read == 0) break;  // cut short meanwhile
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

void DeleteOwnFile(const Text& path, const FileId& made) {
    // Opened without following a link, checked, and deleted through the same
    // handle: a file that has taken the copy's place is never touched.
    UniqueFile file(::CreateFileW(AsWide(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) ThrowLastError("CreateFileW");
    if (IdOf(file.Get()) != made) {
        throw PlatformError("DeleteFileAt", ERROR_FILE_INVALID, u"another file has taken its place, which stays");
    }
    // The copy was made an ordinary file, but its server may have made it
    // read-only since, and then it could not be deleted.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof(basic)) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
        ThrowLastError("SetFileInformationByHandle(FileDispositionInfo)");
    }
}

void DiskFileSystem::DeleteFileAt(const Text& path) {
    const auto copy = copies_.find(path);
    if (copy == copies_.end()) ThrowError("DeleteFileAt", ERROR_ACCESS_DENIED);
    DeleteOwnFile(path, copy->second);
    copies_.erase(copy);
}

Text WindowsFolder() {
    wchar_t folder[MAX_PATH + 1];
    const UINT length = ::GetSystemWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) ThrowLastError("GetSystemWindowsDirectoryW");
    return ToText(folder, length);
}

Text DiskFileSystem::GetApplicationFolder() {
    Text path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, AsWide(path), size);
        if (length == 0) ThrowLastError("GetModuleFileNameW");
        if (length < size) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto cut = path.rfind(u'\\');
    if (cut == Text::npos) ThrowError("GetModuleFileNameW", ERROR_BAD_PATHNAME);
    // A drive's root keeps its "\": "C:" alone would mean that drive's
    // current folder.
    if (cut > 0 && path[cut - 1] == u':') return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

Text FolderOf(const Text& path) {
    const auto cut = path.rfind(u'\\');
    return cut == Text::npos ? Text(u".\\") : path.substr(0, cut + 1);
}

bool DirectoryListing::CanServeAgain(const Text& pattern, std::uint32_t attributeMask) const {
    return unmoved_ && find_ && pattern == pattern_ && attributeMask == mask_ && folderWritten_ != 0 &&
           FolderWriteTime(pattern) == folderWritten_;
}

Text DirectoryListing::First(const Text& pattern, std::uint32_t attributeMask) {
    if (CanServeAgain(pattern, attributeMask)) return first_;
    unmoved_ = false;
    find_.Reset();
    pattern_ = pattern;
    namePattern_ = FileNamePart(pattern);
    mask_ = attributeMask;
    // Read before the folder is: a change during the listing makes it stale.
    folderWritten_ = FolderWriteTime(pattern);

    WIN32_FIND_DATAW data;
    find_.Reset(::FindFirstFileW(AsWide(pattern), &data));
    if (!find_) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {};
        ThrowError("FindFirstFileW", code);
    }
    first_ = ListedName(data);
    unmoved_ = !first_.empty();
    return first_;
}

Text DirectoryListing::Next() {
    unmoved_ = false;
    WIN32_FIND_DATAW data;
    if (!Advance(data)) return {};
    return ListedName(data);
}

Text DirectoryListing::ListedName(WIN32_FIND_DATAW& data) {
    // The system also matches 8.3 aliases and knows nothing of the mask, so
    // every raw result is checked again against the long name.
    do {
        Text name = ToText(data.cFileName);
        if (IsListedMatch(namePattern_, name, data.dwFileAttributes, mask_, SameLetterAsFileSystem)) return name;
    } while (Advance(data));
    return {};
}

bool DirectoryListing::Advance(WIN32_FIND_DATAW& data) {
    if (!find_) return false;
    if (::FindNextFileW(find_.Get(), &data)) return true;
    const DWORD code = ::GetLastError();
    find_.Reset();
    if (code == ERROR_NO_MORE_FILES) return false;
    ThrowError("FindNextFileW", code);
}

FileId CopyFileAtomically(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) {
    // The copy is made under a unique name beside the destination, which then
    // gets its name: a failed copy (a full disk) never leaves a partial file
    // under the destination's name, and nothing is ever replaced. Only the
    // content is copied: the copy is an ordinary file, whatever the source's
    // attributes. The source admits no writer while it is read, and what is
    // read must be the bytes that were checked.
    UniqueFile from(::CreateFileW(AsWide(source), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from) ThrowLastError("CreateFileW");
    TemporaryFile temporary(destination);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::size_t done = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(from.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ThrowLastError("ReadFile");
        }
        if (read == 0) break;
        if (read > checked.size() - done || !std::equal(buffer.begin(), buffer.begin() + read, checked.begin() + done)) {
            throw PlatformError("CopyFileTo", ERROR_FILE_INVALID, kChangedSinceChecked);
        }
        done += read;
        DWORD written = 0;
        if (!::WriteFile(temporary.Get(), buffer.data(), read, &written, nullptr)) ThrowLastError("WriteFile");
        if (written != read) ThrowError("WriteFile", ERROR_DISK_FULL);
    }
    if (done != checked.size()) throw PlatformError("CopyFileTo", ERROR_FILE_INVALID, kChangedSinceChecked);
    FILETIME lastWrite{};
    if (::GetFileTime(from.Get(), nullptr, nullptr, &lastWrite)) ::SetFileTime(temporary.Get(), nullptr, nullptr, &lastWrite);
    return temporary.Keep(destination);
}

}  // namespace pelnor::win32
