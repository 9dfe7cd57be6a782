#pragma once

#include <string>
#include <vector>

namespace nimbra::cli {

// The image files of the inputs, in order: a file as given; a folder gives the images directly
// in it that a folder scan offers, in name order, keeping those the probe takes for images.
// `problems` receives one message for each input that is neither a file nor a folder and each
// folder that holds no image.
std::vector<std::string> CollectImageFiles(const std::vector<std::string>& inputs,
                                           std::vector<std::string>* problems);

// The path of `name` inside `folder`.
std::string PathInFolder(const std::string& folder, const std::string& name);

} // namespace nimbra::cli
