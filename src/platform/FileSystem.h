#pragma once

#include <cstdint>
#include <vector>

#include "platform/PlatformError.h"

namespace pelnor {

// File attribute bits, with Windows' values. A mask passed to FirstMatchingFile
// admits these kinds of entries; with mask 0 only ordinary files match.
enum FileAttribute : std::uint32_t {
    kAttributeHidden = 0x02,
    kAttributeSystem = 0x04,
    kAttributeDirectory = 0x10,
};

// The program's folders and the files in them. Each operation is input or
// output: it either completes or throws PlatformError with the system's reason.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Absolute folder of the program's file, with or without a final "\".
    virtual Text GetApplicationFolder() = 0;
    // The Windows folder, with or without a final "\".
    virtual Text GetWindowsFolder() = 0;
    // Starts a listing of the files matching `pattern` (a folder ending in "\"
    // and a name that may hold "*" and "?"); returns the first bare name or
    // empty text. Matching ignores letter case as the file system does and
    // looks at the long name only. Hidden and system files match only when
    // the mask admits them; folders only with kAttributeDirectory.
    virtual Text FirstMatchingFile(const Text& pattern, std::uint32_t attributeMask) = 0;
    // The next name of the listing in progress, or empty text at its end.
    virtual Text NextMatchingFile() = 0;
    // Afterwards the whole file stands under `destination`; never overwrites
    // an existing file and never leaves a partial one under that name. The
    // bytes copied are `checked`, what the caller read from `source` and
    // checked: a source that no longer holds them fails the copy.
    virtual void CopyFileTo(const Text& source, const Text& destination, const std::vector<std::uint8_t>& checked) = 0;
    // A file's whole content, read as bytes; the file is never loaded.
    virtual std::vector<std::uint8_t> ReadFileBytes(const Text& path) = 0;
    // Removes the file that this program's CopyFileTo made at `path`; fails,
    // touching nothing, when the file there is another, or was never made.
    virtual void DeleteFileAt(const Text& path) = 0;
};

}  // namespace pelnor
