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

bool SetDeleteOnClose(HANDLE file, bool deleteOnClose) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// A file made under a temporary name beside its destination and marked for
// deletion from its first moment, so that the system removes it when its
// handle closes, even when this program is killed. Keep renames it to the
// destination, which it never replaces.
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
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            if (file_) {
                if (!SetDeleteOnClose(file_.Get(), true)) {
                    const DWORD code = ::GetLastError();
                    file_.Reset();
                    ::DeleteFileW(path);
                    ThrowError("SetFileInformationByHandle(FileDispositionInfo)", code);
                }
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

    void Keep(const Text& destination) {
        if (!SetDeleteOnClose(file_.Get(), false)) ThrowLastError("SetFileInformationByHandle(FileDispositionInfo)");
        // An NT path, which the call takes as it is on every version.
        const Text target = u"\\??\\" + destination;
        const std::size_t nameBytes = target.size() * sizeof(wchar_t);
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(nameBytes);
        std::copy(target.begin(), target.end(), reinterpret_cast<char16_t*>(rename->FileName));
        if (!::SetFileInformationByHandle(file_.Get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
            const DWORD code = ::GetLastError();
            SetDeleteOnClose(file_.Get(), true);
            ThrowError("SetFileInformationByHandle(FileRenameInfo)", code);
        }
    }

private:
    UniqueFile file_;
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

void DeleteOwnFile(const Text& path) {
    // The copy was made an ordinary file, but its server or another program
    // may have made it read-only since, and then it could not be deleted.
    const DWORD attributes = ::GetFileAttributesW(AsWide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(AsWide(path), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!::DeleteFileW(AsWide(path))) ThrowLastError("DeleteFileW");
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

void CopyFileAtomically(const Text& source, const Text& destination) {
    // The copy is made under a unique name beside the destination and then
    // renamed: a failed copy (a full disk) never leaves a partial file under
    // the destination's name, and the rename never replaces a file. Only the
    // content is copied: the copy is an ordinary file, whatever the source's
    // attributes.
    UniqueFile from(::CreateFileW(AsWide(source), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from) ThrowLastError("CreateFileW");
    TemporaryFile temporary(destination);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(from.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ThrowLastError("ReadFile");
        }
        if (read == 0) break;
        DWORD written = 0;
        if (!::WriteFile(temporary.Get(), buffer.data(), read, &written, nullptr)) ThrowLastError("WriteFile");
        if (written != read) ThrowError("WriteFile", ERROR_DISK_FULL);
    }
    FILETIME lastWrite{};
    if (::GetFileTime(from.Get(), nullptr, nullptr, &lastWrite)) ::SetFileTime(temporary.Get(), nullptr, nullptr, &lastWrite);
    temporary.Keep(destination);
}

}  // namespace pelnor::win32
