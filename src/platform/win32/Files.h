#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/UniqueHandle.h"

namespace pelnor::win32 {

// The listing behind FirstMatchingFile and NextMatchingFile: the names whose
// long form matches the pattern and the attribute mask.
class DirectoryListing {
public:
    // The first name of a new listing, or empty text.
    Text First(const Text& pattern, std::uint32_t attributeMask);
    // The next name of the listing in progress, or empty text at its end.
    Text Next();

private:
    // The load step asks whether anything matches and then lists from the
    // start again. The system reads the whole folder at the first call, which
    // in a large folder takes as long as the listing itself, so a listing
    // that has not moved on from its first name serves again, as long as
    // its folder has not been written to since.
    bool CanServeAgain(const Text& pattern, std::uint32_t attributeMask) const;
    // The first entry from `data` on that really matches, or empty text.
    Text ListedName(WIN32_FIND_DATAW& data);
    bool Advance(WIN32_FIND_DATAW& data);

    UniqueFind find_;
    Text pattern_;
    Text namePattern_;
    std::uint32_t mask_ = 0;
    // The listing's first name, while nothing has been read past it.
    Text first_;
    bool unmoved_ = false;
    // The folder's last write time when the listing began; 0 when unknown.
    std::uint64_t folderWritten_ = 0;
};

// Who a file is, whatever its names: its volume, its index there, and when
// it was made, since a system may give a new file a deleted one's index
// (Wine gives inode numbers, which Linux reuses at once).
struct FileId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD createdHigh = 0;
    DWORD createdLow = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// Afterwards the whole file stands under `destination`; never overwrites an
// existing file and never leaves a partial one under that name, nor its
// temporary file. Fails, copying nothing, unless the source's bytes are
// `checked`. Gives the copy's identity.
FileId CopyFileAtomically(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked);

// A file's whole content, read as bytes, without loading it.
std::vector<std::uint8_t> ReadWholeFile(const Text& path);

// Deletes the file at `path` only while it is still the file `made`.
void DeleteOwnFile(const Text& path, const FileId& made);

// The Windows folder, without a final "\".
Text WindowsFolder();

// The folder part of a path, with its "\", for files made next to it.
Text FolderOf(const Text& path);

// The file system on disk.
class DiskFileSystem final : public FileSystem {
public:
    Text GetApplicationFolder() override;
    Text GetWindowsFolder() override { return WindowsFolder(); }
    Text FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) override {
        return listing_.First(pattern, attributeMask);
    }
    Text NextMatchingFile() override { return listing_.Next(); }
    void CopyFileTo(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) override {
        copies_[destination] = CopyFileAtomically(source, destination, checked);
    }
    std::vector<std::uint8_t> ReadFileBytes(const Text& path) override { return ReadWholeFile(path); }
    void DeleteFileAt(const Text& path) override;

private:
    DirectoryListing listing_;
    // The copies this program made, by their paths, and who each is.
    std::map<Text, FileId> copies_;
};

}  // namespace pelnor::win32
