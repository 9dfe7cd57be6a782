#pragma once

#include <QString>
#include <filesystem>

namespace nimbra::test {

// A path as the program's QString paths hold it (its bytes read as UTF-8).
inline QString QPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace nimbra::test
