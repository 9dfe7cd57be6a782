#pragma once

#include <cstdint>
#include <string>

namespace nimbra {

// A file size as people read it, in decimal units as file managers show them: "812 bytes",
// "4.2 kB", "12.4 MB", "1.3 GB" (one decimal from kB on; the same in every language).
std::string FileSizeText(uint64_t bytes);

} // namespace nimbra
