#pragma once

#include <cstdio>
#include <string>

namespace nimbra::pdf {

// A new file that appears under its final name only when it is complete and on disk.
//
// The data goes to an unnamed file in the target folder (O_TMPFILE) where the file system allows
// one, so that a killed program leaves nothing behind; elsewhere to a hidden temporary file with
// a short name in that folder, removed again when the object goes away uncommitted. commit()
// forces the data to disk, puts the file in place under its final name (replacing what was
// there in one step), then forces the folder to disk: once commit() returns, the new file
// survives a power loss. Destroyed without commit(), nothing of the new file stays, and the file
// it would have replaced is untouched.
//
// Replacing an existing file: a file without any write permission (or that this process may
// not write) is refused as opening it for writing would be; the new file gets the permission
// bits of the file it replaces; when the final name is a symbolic link, the file the link points
// to is replaced and the link stays.
class AtomicOutputFile {
public:
    enum class Temporary {
        UnnamedWhereSupported, // O_TMPFILE when the folder's file system has it
        Named,                 // always a hidden named file (for tests of the fallback)
    };

    // Throws PtlException (CannotWriteOutput) when the final name is a folder or a file that may
    // not be written, or when the folder cannot take a new file.
    explicit AtomicOutputFile(const std::string& finalPath,
                              Temporary temporary = Temporary::UnnamedWhereSupported);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    FILE* stream() const { return stream_; }
    // The file that commit() replaces or creates: the final path with symbolic links resolved.
    const std::string& targetPath() const { return targetPath_; }
    // Whether the data goes to an unnamed file.
    bool unnamed() const { return temporaryPath_.empty(); }

    // Throws PtlException: CannotWriteOutput when the data cannot be written or forced to disk,
    // CannotCloseOutput when the file cannot be closed or put in place.
    void commit();

private:
    void openUnnamed(int mode);
    void openNamed(int mode);
    void linkUnnamedIntoPlace();
    void moveNamedIntoPlace();

    std::string targetPath_;
    std::string folder_;
    std::string temporaryPath_; // empty for an unnamed file
    FILE* stream_ = nullptr;
    bool committed_ = false;
};

} // namespace nimbra::pdf
