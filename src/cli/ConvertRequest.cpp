#include "ConvertRequest.h"

#include "ConversionSettings.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cmath>

namespace nimbra::cli {

namespace {

struct OptionNames {
    static inline const QString pageSize = QStringLiteral("page-size");
    static inline const QString margins = QStringLiteral("margins");
    static inline const QString scale = QStringLiteral("scale");
    static inline const QString opacity = QStringLiteral("opacity");
    static inline const QString rotate = QStringLiteral("rotate");
    static inline const QString fastWebView = QStringLiteral("fast-web-view");
    static inline const QString openPassword = QStringLiteral("open-password-file");
    static inline const QString permissionPassword = QStringLiteral("permission-password-file");
    static inline const QString settings = QStringLiteral("settings");
    static inline const QString force = QStringLiteral("force");
    static inline const QString info = QStringLiteral("info");
    static inline const QString quiet = QStringLiteral("quiet");
    static inline const QString output = QStringLiteral("output");
};

void DefineOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Turns images (JPEG, PNG, BMP, GIF, TIFF, JPEG 2000, JBIG2) into one PDF, "
                       "one page per image, in the order given.\nA folder gives the images "
                       "directly in it, in name order."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addPositionalArgument(QStringLiteral("INPUT"),
                                 QStringLiteral("Image files and folders."),
                                 QStringLiteral("INPUT..."));
    parser.addOptions({
        {{QStringLiteral("o"), OptionNames::output},
         QStringLiteral("The PDF to write."),
         QStringLiteral("OUTPUT.pdf")},
        {OptionNames::pageSize,
         QStringLiteral("a4 (595x842), b5 (499x709) or WxH in points. Default a4."),
         QStringLiteral("SIZE")},
        {OptionNames::margins, QStringLiteral("Left, top, right and bottom margins in points."),
         QStringLiteral("L,T,R,B")},
        {OptionNames::scale, QStringLiteral("Image size in per cent of what fits, 1 to 500."),
         QStringLiteral("PCT")},
        {OptionNames::opacity, QStringLiteral("Image opacity in per cent, 0 to 100."),
         QStringLiteral("PCT")},
        {OptionNames::rotate, QStringLiteral("Page rotation: 0, 90, 180 or 270."),
         QStringLiteral("DEG")},
        {OptionNames::fastWebView, QStringLiteral("Write a linearized (fast web view) file.")},
        {OptionNames::openPassword,
         QStringLiteral("Read the open password from FILE (- for standard input)."),
         QStringLiteral("FILE")},
        {OptionNames::permissionPassword,
         QStringLiteral("Read the permission password from FILE (- for standard input)."),
         QStringLiteral("FILE")},
        {OptionNames::settings,
         QStringLiteral("Start from the page options of an OutPutSet.ini settings file."),
         QStringLiteral("FILE")},
        {OptionNames::force, QStringLiteral("Replace an existing output file.")},
        {OptionNames::info,
         QStringLiteral("Print one tab-separated line of image information per input instead of "
                        "converting.")},
        {OptionNames::quiet, QStringLiteral("No progress display.")},
    });
    parser.addHelpOption();
    parser.addVersionOption();
}

UsageError Bad(const QString& option, const QString& reason) {
    return UsageError{QStringLiteral("--%1: %2").arg(option, reason)};
}

// A plain decimal number; nothing else, so that a typing mistake is reported, not read as 0.
std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<UsageError> ApplyPageSize(const QString& text, pdf::DocumentOptions& document) {
    const QString size = text.trimmed().toLower();
    if (size == u"a4") {
        document.page.pageWidth = 595;
        document.page.pageHeight = 842;
        return std::nullopt;
    }
    if (size == u"b5") {
        document.page.pageWidth = 499;
        document.page.pageHeight = 709;
        return std::nullopt;
    }
    const QStringList parts = size.split(u'x');
    const auto width = parts.size() == 2 ? ParseNumber(parts[0]) : std::nullopt;
    const auto height = parts.size() == 2 ? ParseNumber(parts[1]) : std::nullopt;
    if (!width || !height || *width < 1 || *width > 14400 || *height < 1 || *height > 14400) {
        return Bad(
            OptionNames::pageSize,
            QStringLiteral("expected a4, b5 or WxH with sides from 1 to 14400 points, got \"%1\"")
                .arg(text));
    }
    document.page.pageWidth = static_cast<float>(*width);
    document.page.pageHeight = static_cast<float>(*height);
    return std::nullopt;
}

std::optional<UsageError> ApplyMargins(const QString& text, pdf::DocumentOptions& document) {
    const QStringList parts = text.split(u',');
    float values[4] = {};
    for (int i = 0; i < 4 && parts.size() == 4; ++i) {
        const auto value = ParseNumber(parts[i]);
        if (!value || *value < 0 || *value > 14400) {
            return Bad(
                OptionNames::margins,
                QStringLiteral("margin \"%1\" is not a number from 0 to 14400").arg(parts[i]));
        }
        values[i] = static_cast<float>(*value);
    }
    if (parts.size() != 4) {
        return Bad(OptionNames::margins, QStringLiteral("expected four numbers L,T,R,B"));
    }
    document.page.marginLeft = values[0];
    document.page.marginTop = values[1];
    document.page.marginRight = values[2];
    document.page.marginBottom = values[3];
    return std::nullopt;
}

std::optional<UsageError> ApplyPercent(const QString& option, const QString& text, double low,
                                       double high, float& target) {
    const auto value = ParseNumber(text);
    if (!value || *value < low || *value > high) {
        return Bad(option, QStringLiteral("expected a number from %1 to %2, got \"%3\"")
                               .arg(low)
                               .arg(high)
                               .arg(text));
    }
    target = static_cast<float>(*value);
    return std::nullopt;
}

std::optional<UsageError> ApplyRotation(const QString& text, pdf::DocumentOptions& document) {
    bool ok = false;
    const int degrees = text.trimmed().toInt(&ok);
    if (!ok || (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)) {
        return Bad(OptionNames::rotate,
                   QStringLiteral("expected 0, 90, 180 or 270, got \"%1\"").arg(text));
    }
    document.page.rotation = degrees;
    return std::nullopt;
}

// The page options of a settings file, converted as a conversion converts them.
std::optional<UsageError> ApplySettingsFile(const QString& path, pdf::DocumentOptions& document) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        return Bad(OptionNames::settings, QStringLiteral("cannot read \"%1\"").arg(path));
    }
    ConversionSettings settings;
    SettingsLocations locations = PlatformSettingsLocations();
    locations.settingsFile = file.absoluteFilePath();
    LoadConversionSettings(settings, locations);
    document.page.pageWidth = ToSettingFloat(settings.pageWidth);
    document.page.pageHeight = ToSettingFloat(settings.pageHeight);
    document.page.marginLeft = ToSettingFloat(settings.marginLeft);
    document.page.marginTop = ToSettingFloat(settings.marginTop);
    document.page.marginRight = ToSettingFloat(settings.marginRight);
    document.page.marginBottom = ToSettingFloat(settings.marginBottom);
    document.page.scalePercent = ToSettingFloat(settings.imageScale);
    document.page.opacityPercent = ToSettingFloat(settings.imageOpacity);
    document.page.rotation = ToSettingInt(settings.rotation);
    document.linearize = settings.linearize;
    return std::nullopt;
}

std::optional<UsageError> ApplyPageOptions(const QCommandLineParser& parser,
                                           pdf::DocumentOptions& document) {
    std::optional<UsageError> error;
    if (parser.isSet(OptionNames::settings)) {
        error = ApplySettingsFile(parser.value(OptionNames::settings), document);
    }
    if (!error && parser.isSet(OptionNames::pageSize)) {
        error = ApplyPageSize(parser.value(OptionNames::pageSize), document);
    }
    if (!error && parser.isSet(OptionNames::margins)) {
        error = ApplyMargins(parser.value(OptionNames::margins), document);
    }
    if (!error && parser.isSet(OptionNames::scale)) {
        error = ApplyPercent(OptionNames::scale, parser.value(OptionNames::scale), 1, 500,
                             document.page.scalePercent);
    }
    if (!error && parser.isSet(OptionNames::opacity)) {
        error = ApplyPercent(OptionNames::opacity, parser.value(OptionNames::opacity), 0, 100,
                             document.page.opacityPercent);
    }
    if (!error && parser.isSet(OptionNames::rotate)) {
        error = ApplyRotation(parser.value(OptionNames::rotate), document);
    }
    if (parser.isSet(OptionNames::fastWebView)) {
        document.linearize = true;
    }
    return error;
}

} // namespace

std::variant<ConvertRequest, UsageError> ParseCommandLine(const QStringList& arguments,
                                                          QString* helpText) {
    QCommandLineParser parser;
    DefineOptions(parser);
    if (helpText != nullptr) {
        *helpText = parser.helpText();
    }
    if (!parser.parse(arguments)) {
        return UsageError{parser.errorText()};
    }
    ConvertRequest request;
    if (parser.isSet(QStringLiteral("help"))) {
        request.mode = Mode::Help;
        return request;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        request.mode = Mode::Version;
        return request;
    }
    request.inputs = parser.positionalArguments();
    request.quiet = parser.isSet(OptionNames::quiet);
    request.force = parser.isSet(OptionNames::force);
    if (request.inputs.isEmpty()) {
        return UsageError{QStringLiteral("no INPUT given")};
    }
    if (parser.isSet(OptionNames::info)) {
        request.mode = Mode::Info;
        return request;
    }
    request.output = parser.value(OptionNames::output);
    if (request.output.isEmpty()) {
        return Bad(OptionNames::output,
                   QStringLiteral("the PDF to write is missing (-o OUTPUT.pdf)"));
    }
    request.openPasswordFile = parser.value(OptionNames::openPassword);
    request.permissionPasswordFile = parser.value(OptionNames::permissionPassword);
    if (request.openPasswordFile == u"-" && request.permissionPasswordFile == u"-") {
        return Bad(OptionNames::permissionPassword,
                   QStringLiteral("only one password can come from standard input"));
    }
    if (auto error = ApplyPageOptions(parser, request.options)) {
        return *error;
    }
    return request;
}

} // namespace nimbra::cli
