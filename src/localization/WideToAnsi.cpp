/*
 * Hands the conversion to Qt, whose toStdString() produces UTF-8.
 */
#include "WideToAnsi.h"

namespace nimbra {

std::string WideToAnsi(const QString& text) {
    return text.toStdString();
}

} // namespace nimbra
