/*
 * Checks typed page settings in two passes and words the problem found. The first pass looks at
 * the texts themselves, because the number conversion would quietly take 12 from "12abc"; the
 * second gives the converted numbers to pdf::CheckPageOptions. One table ties each number field to
 * its text, range and name, and serves both the first pass and the message.
 */
#include "PageSettingsCheck.h"

#include "LocalizedString.h"
#include "MessageIds.h"
#include "PagePresets.h"

#include <array>

namespace nimbra {

namespace {

using Field = pdf::PageOptionField;

// Each checked field: its text in the record, the range it must lie in and the string of its
// name.
struct NumberField {
    QString ConversionSettings::*text;
    Field field;
    double low;
    double high;
    unsigned nameId;
};
// The order decides which field is reported when several are not plain numbers.
constexpr std::array kNumberFields{
    NumberField{&ConversionSettings::pageWidth, Field::PageWidth, pdf::kMinPageSide,
                pdf::kMaxPageSide, kMsgPageWidthName},
    NumberField{&ConversionSettings::pageHeight, Field::PageHeight, pdf::kMinPageSide,
                pdf::kMaxPageSide, kMsgPageHeightName},
    NumberField{&ConversionSettings::marginLeft, Field::MarginLeft, pdf::kMinMargin,
                pdf::kMaxMargin, kMsgMarginLeftName},
    NumberField{&ConversionSettings::marginTop, Field::MarginTop, pdf::kMinMargin, pdf::kMaxMargin,
                kMsgMarginTopName},
    NumberField{&ConversionSettings::marginRight, Field::MarginRight, pdf::kMinMargin,
                pdf::kMaxMargin, kMsgMarginRightName},
    NumberField{&ConversionSettings::marginBottom, Field::MarginBottom, pdf::kMinMargin,
                pdf::kMaxMargin, kMsgMarginBottomName},
    NumberField{&ConversionSettings::imageScale, Field::Scale, pdf::kMinScalePercent,
                pdf::kMaxScalePercent, kMsgScaleName},
    NumberField{&ConversionSettings::imageOpacity, Field::Opacity, pdf::kMinOpacityPercent,
                pdf::kMaxOpacityPercent, kMsgOpacityName},
};

// ASCII digits with at most one decimal point and at least one digit.
bool IsPlainNumber(const QString& text) {
    bool point = false;
    bool digit = false;
    for (const QChar c : text) {
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            digit = true;
        } else {
            return false;
        }
    }
    // An empty text or a lone "." has no digit and fails, while "5." and ".5" pass.
    return digit;
}

QString Number(double value) {
    // The 'g' format drops trailing zeros, so a limit of 100.0 reads "100" and 0.5 stays "0.5".
    return QString::number(value, 'g', 10);
}

} // namespace

std::optional<pdf::PageOptionProblem> CheckPageSettings(const ConversionSettings& settings) {
    // Converted ahead of the text check because the loop needs sizeFromImage; the numbers
    // themselves are not judged until every text that counts has passed.
    const pdf::PageOptions page = PageOptionsFrom(settings);
    for (const NumberField& number : kNumberFields) {
        const bool sizeField =
            number.field == Field::PageWidth || number.field == Field::PageHeight;
        if (sizeField && page.sizeFromImage) {
            continue; // each image gives its page's size
        }
        if (!IsPlainNumber(settings.*number.text)) {
            // Carries the field's range so that PageOptionProblemText can show it; for these
            // fields that message leaves the reason text out.
            return pdf::PageOptionProblem{number.field, number.low, number.high,
                                          "not a plain number"};
        }
    }
    return pdf::CheckPageOptions(page);
}

QString PageOptionProblemText(const pdf::PageOptionProblem& problem) {
    // These two problems belong to no single text field and have no line in the table, so they are
    // worded here, with the upper limit alone.
    if (problem.field == Field::MarginsAcross || problem.field == Field::MarginsDown) {
        const unsigned id =
            problem.field == Field::MarginsAcross ? kMsgMarginsAcross : kMsgMarginsDown;
        return LocalizedString(id).arg(Number(problem.high));
    }
    for (const NumberField& number : kNumberFields) {
        if (number.field == problem.field) {
            // Passing all three texts in one arg call keeps a "%1" inside an inserted text from
            // being replaced in turn.
            return LocalizedString(kMsgOutOfRange)
                .arg(LocalizedString(number.nameId), Number(problem.low), Number(problem.high));
        }
    }
    return QString::fromStdString(problem.reason); // the rotation: never typed
}

} // namespace nimbra
