/*
 * Lists one folder: each directory entry is filtered by IsOffered, kept both as UTF-16 for
 * ordering and as raw bytes for the result, then sorted and reduced to the bytes. The bytes are
 * what is returned because the lossy conversion may not lead back to the file's real name.
 */
#include "FolderListing.h"

#include "NaturalOrder.h"
#include "Utf8.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace nimbra {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsOffered(int folderFd, const char* name) {
    if (name[0] == '.') {
        return false;
    }
    struct stat st {};
    // The name is resolved against the open folder, so no path is built. A dangling link fails
    // here and is dropped.
    if (::fstatat(folderFd, name, &st, 0) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

struct SortableName {
    std::u16string utf16;
    std::string bytes;
};

} // namespace

std::vector<std::string> ListFolderCandidateNames(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return {};
    }
    std::vector<SortableName> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsOffered(::dirfd(dir.get()), entry->d_name)) {
            found.push_back({Utf8ToUtf16Lossy(entry->d_name), entry->d_name});
        }
    }
    std::sort(found.begin(), found.end(), [](const SortableName& a, const SortableName& b) {
        if (NaturalLess(a.utf16, b.utf16)) {
            return true;
        }
        // Neither name less than the other means a natural tie, which the bytes then decide.
        return !NaturalLess(b.utf16, a.utf16) && a.bytes < b.bytes;
    });
    std::vector<std::string> names;
    names.reserve(found.size());
    for (SortableName& name : found) {
        names.push_back(std::move(name.bytes));
    }
    return names;
}

} // namespace nimbra
