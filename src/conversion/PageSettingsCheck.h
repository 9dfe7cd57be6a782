#pragma once

#include "ConversionSettings.h"
#include "Placement.h"

#include <QString>
#include <optional>

namespace nimbra {

// The check a page settings dialog makes before it stores what the user typed: each number
// field holds a plain decimal number (ASCII digits with at most one decimal point; "６００",
// "1e3", "-5" and "12abc" do not pass) and the numbers pass pdf::CheckPageOptions, the check the
// conversion makes. So what passes here converts, and what the conversion would refuse is
// refused here with the reason. A field that is no number is reported as out of its range.
std::optional<pdf::PageOptionProblem> CheckPageSettings(const ConversionSettings& settings);

// The problem as the user reads it, in the language StringLangId: which option, and the range
// it must lie in.
QString PageOptionProblemText(const pdf::PageOptionProblem& problem);

} // namespace nimbra
