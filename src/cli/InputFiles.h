#pragma once

#include <QString>
#include <QStringList>

namespace nimbra::cli {

// The image files of the inputs, in order: a file as given; a folder gives the images directly
// in it that a folder scan offers, in name order, keeping those the probe takes for images.
// `problems` receives one message for each input that is neither a file nor a folder and each
// folder that holds no image.
QStringList CollectImageFiles(const QStringList& inputs, QStringList* problems);

} // namespace nimbra::cli
