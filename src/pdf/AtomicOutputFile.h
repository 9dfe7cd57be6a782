#pragma once

#include <cstdio>
#include <string>

namespace nimbra::pdf {

// A new file that appears under its final name only when it is complete. Data goes to a hidden
// temporary file in the same folder; commit() renames it over the final name, after forcing it
// to disk when it replaces an existing file. Destroyed without commit(), it removes the temporary
// file: a failed or cancelled save leaves no partial file and the file it would have replaced stays
// as it was.
class AtomicOutputFile {
public:
    // Throws PtlException (CannotWriteOutput) when the folder cannot take a new file or the
    // final name is a folder.
    explicit AtomicOutputFile(const std::string& finalPath);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    FILE* stream() const { return stream_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    // Throws PtlException: CannotWriteOutput when the data cannot be flushed to disk,
    // CannotCloseOutput when the file cannot be closed or moved into place.
    void commit();

private:
    std::string finalPath_;
    std::string temporaryPath_;
    FILE* stream_ = nullptr;
    bool committed_ = false;
};

} // namespace nimbra::pdf
