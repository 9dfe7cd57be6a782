/*
 * Expands command-line inputs into a flat list of image paths. CollectImageFiles sorts inputs by
 * what stat reports and hands folders to ImagesInFolder, which keeps the candidates that IsImage
 * can probe.
 */
#include "InputFiles.h"

#include "FolderListing.h"
#include "ImageInfo.h"
#include "PtlException.h"

#include <sys/stat.h>

namespace nimbra::cli {

namespace {

bool IsImage(const std::string& path) {
    try {
        // Only the exception matters here; the probed information is dropped. Exceptions other
        // than PtlException pass through to the caller.
        imaging::ProbeImageFile(path);
        return true;
    } catch (const PtlException&) {
        return false;
    }
}

std::vector<std::string> ImagesInFolder(const std::string& folder) {
    std::vector<std::string> images;
    for (const std::string& name : ListFolderCandidateNames(folder)) {
        std::string path = PathInFolder(folder, name);
        if (IsImage(path)) {
            images.push_back(std::move(path));
        }
    }
    return images;
}

} // namespace

std::string PathInFolder(const std::string& folder, const std::string& name) {
    // "/" and "a.png" give "/a.png", not "//a.png".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::vector<std::string> CollectImageFiles(const std::vector<std::string>& inputs,
                                           std::vector<std::string>* problems) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        struct stat st {};
        if (::stat(input.c_str(), &st) != 0) {
            problems->push_back(input + ": no such file or folder");
        } else if (S_ISDIR(st.st_mode)) {
            const std::vector<std::string> images = ImagesInFolder(input);
            if (images.empty()) {
                problems->push_back(input + ": no image in this folder");
            }
            // Nothing removes duplicates: a file named directly and also found in its folder
            // appears twice.
            files.insert(files.end(), images.begin(), images.end());
        } else {
            // Not probed here, so a named file that is no image stays in the list.
            files.push_back(input);
        }
    }
    return files;
}

} // namespace nimbra::cli
