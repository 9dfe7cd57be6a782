/*
 * Turns the command line into a ConvertRequest, or into a UsageError holding one message.
 * ParseCommandLine lets OptionParser split the arguments, settles the modes that need no output,
 * and then passes the page options to ApplyPageOptions. That function starts from the settings
 * file, if one is named, and lets a chain of Apply functions overwrite single values in the same
 * DocumentOptions. Each Apply function returns nullopt on success, and the first error stops the
 * checks that follow it. Password files are only named here, not opened.
 */
#include "ConvertRequest.h"

#include "OptionParser.h"
#include "PagePresets.h"
#include "Placement.h"
#include "SettingsPageOptions.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace nimbra::cli {

namespace {

// The resolutions --max-dpi takes: below 50 a page is unreadable, above 1200 nothing gets
// smaller.
constexpr int kMinMaxDpi = 50;
constexpr int kMaxMaxDpi = 1200;

namespace option {
// These names have no leading dashes. The option table, the lookups and the error messages share
// them, so a renamed option changes in all three, but the help text spells its names out
// separately.
constexpr std::string_view output = "output";
constexpr std::string_view pageSize = "page-size";
constexpr std::string_view pageOrientation = "page-orientation";
constexpr std::string_view margins = "margins";
constexpr std::string_view scale = "scale";
constexpr std::string_view opacity = "opacity";
constexpr std::string_view rotate = "rotate";
constexpr std::string_view fastWebView = "fast-web-view";
constexpr std::string_view quality = "quality";
constexpr std::string_view maxDpi = "max-dpi";
constexpr std::string_view jpegQuality = "jpeg-quality";
constexpr std::string_view firstPageOnly = "first-page-only";
constexpr std::string_view openPassword = "open-password-file";
constexpr std::string_view permissionPassword = "permission-password-file";
constexpr std::string_view settings = "settings";
constexpr std::string_view force = "force";
constexpr std::string_view info = "info";
constexpr std::string_view quiet = "quiet";
constexpr std::string_view help = "help";
constexpr std::string_view version = "version";
} // namespace option

// Each entry holds the long name, the short letter (0 for none) and whether the option takes a
// value. An option has to be listed here before the lookups below can find it. The entry "?" is a
// second spelling of help and is tested by that literal in ParseCommandLine.
std::vector<OptionSpec> OptionSpecs() {
    return {
        {option::output, 'o', true},        {option::pageSize, 0, true},
        {option::pageOrientation, 0, true}, {option::margins, 0, true},
        {option::scale, 0, true},           {option::opacity, 0, true},
        {option::rotate, 0, true},          {option::fastWebView, 0, false},
        {option::firstPageOnly, 0, false},  {option::quality, 0, true},
        {option::maxDpi, 0, true},          {option::jpegQuality, 0, true},
        {option::openPassword, 0, true},    {option::permissionPassword, 0, true},
        {option::settings, 0, true},        {option::force, 0, false},
        {option::info, 0, false},           {option::quiet, 0, false},
        {option::help, 'h', false},         {"?", 0, false},
        {option::version, 'v', false},
    };
}

// The limits and defaults in this text are typed by hand, not built from the constants. A change
// to kMinMaxDpi or kMaxMaxDpi, for example, also needs the "50 to 1200" here changed.
constexpr const char* kHelp =
    "Usage: nimbra-convert [options] INPUT...\n"
    "Turns images (JPEG, PNG, BMP, GIF, TIFF, JPEG 2000, JBIG2, WebP, HEIC, AVIF) into one PDF, "
    "one page per image, in the order given.\n"
    "Every page of a multi-page TIFF or JBIG2 file comes where the file stands; an animated GIF "
    "or WebP gives its first frame.\n"
    "A folder gives the images directly in it, in name order.\n"
    "\n"
    "Options:\n"
    "  -o, --output <OUTPUT.pdf>          The PDF to write.\n"
    "  --page-size <SIZE>                 a4 (595x842), b5 (499x709), letter (612x792), legal\n"
    "                                     (612x1008), a3 (842x1191), a5 (420x595), image (each\n"
    "                                     page the size of its image at its resolution, 72 dpi\n"
    "                                     where it states none, margins added) or WxH in points\n"
    "                                     from 1 to 10000. Default a4.\n"
    "  --page-orientation <RULE>          as-set (width and height as given), portrait,\n"
    "                                     landscape or auto (each page as its image stands).\n"
    "                                     Default as-set.\n"
    "  --margins <L,T,R,B>                Left, top, right and bottom margins in points, 0 to\n"
    "                                     10000.\n"
    "  --scale <PCT>                      Image size in per cent of what fits, 1 to 500.\n"
    "  --opacity <PCT>                    Image opacity in per cent, 0 to 100.\n"
    "  --rotate <DEG>                     Page rotation: 0, 90, 180 or 270.\n"
    "  --fast-web-view                    Write a linearized (fast web view) file.\n"
    "  --first-page-only                  Only the first page of a multi-page TIFF or JBIG2\n"
    "                                     file.\n"
    "  --quality <original|smaller>       Image quality: original (default) embeds every\n"
    "                                     image without loss; smaller downscales photos above\n"
    "                                     --max-dpi and stores them as JPEG where that is\n"
    "                                     smaller (scans and few-colour images stay lossless).\n"
    "  --max-dpi <DPI>                    With smaller: the resolution images keep at their\n"
    "                                     size on the page, 50 to 1200. Default 150.\n"
    "  --jpeg-quality <Q>                 With smaller: JPEG quality, 1 to 100. Default 80.\n"
    "  --open-password-file <FILE>        Read the open password from FILE (- for standard\n"
    "                                     input).\n"
    "  --permission-password-file <FILE>  Read the permission password from FILE (- for\n"
    "                                     standard input).\n"
    "  --settings <FILE>                  Start from the page options of an OutPutSet.ini\n"
    "                                     settings file.\n"
    "  --force                            Replace an existing output file.\n"
    "  --info                             Print one tab-separated line of image information per\n"
    "                                     input instead of converting (the last field: pages).\n"
    "  --quiet                            No progress display.\n"
    "  -h, --help                         Displays help on commandline options.\n"
    "  -v, --version                      Displays version information.\n"
    "\n"
    "Arguments:\n"
    "  INPUT                              Image files and folders.\n";

// Puts the option's name in front of the reason, so "rotate" gives a message that begins
// "--rotate: ". Callers pass the name without dashes.
UsageError Bad(std::string_view option, const std::string& reason) {
    return UsageError{"--" + std::string(option) + ": " + reason};
}

// The result is a view into the caller's text, which must outlive it. Text made only of blanks
// comes back empty. The range from tab to carriage return also takes in newline, vertical tab and
// form feed, and the test doesn't depend on the locale.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A plain decimal number and nothing else, so that a typing mistake is reported, not read as 0.
// from_chars ignores the locale.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    // from_chars takes a minus sign but no plus, so one leading plus is dropped first. "+5"
    // becomes 5, while "+-5" keeps its plus and fails instead of being read as -5. A lone "+" is
    // left as it is and fails too.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to reach the end of the text: "12pt" stops after 12 and is refused.
    // from_chars also reads "inf" and "nan", which the finite test turns away. Exponents pass, so
    // "1e2" is 100.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Empty parts are kept, so there is one part more than there are separators: "1,,2" gives "1", ""
// and "2", and empty text gives one empty part. Callers rely on this to count the fields. The
// parts are views into the text passed in.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        // After the last separator `at` is npos, and the length npos - start is more than what is
        // left; substr cuts it to the end of the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Only ASCII letters change, whatever the locale; the bytes of other UTF-8 characters stay as they
// are.
std::string Lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Prints a bound without the decimals std::to_string gives a double: 10000 rather than
// 10000.000000. A fraction would be cut off, so this suits whole bounds only.
std::string Limit(double value) {
    return std::to_string(static_cast<long long>(value));
}

// Preset names are tried before the WxH form. The text is lowercased first, so "A4" finds its
// preset and "595X842" splits at the x. The document is changed only once the size has been
// accepted.
std::optional<UsageError> ApplyPageSize(const std::string& text, pdf::DocumentOptions& document) {
    const std::string size = Lowercase(Trimmed(text));
    if (const auto preset = pdf::FindPagePreset(size)) {
        document.page.sizeFromImage = preset->sizeFromImage();
        // A preset that follows the image has no fixed sides to copy, so the width and height
        // already in the document stay.
        if (!preset->sizeFromImage()) {
            document.page.pageWidth = static_cast<float>(preset->width);
            document.page.pageHeight = static_cast<float>(preset->height);
        }
        return std::nullopt;
    }
    // "595x842" gives two parts and a 595 by 842 page. "595 x 842" works too, because ParseNumber
    // trims each part. "595x" leaves an empty second part and "1x2x3" gives three parts; both end
    // in the error below.
    const std::vector<std::string_view> parts = Split(size, 'x');
    const auto width = parts.size() == 2 ? ParseNumber(parts[0]) : std::nullopt;
    const auto height = parts.size() == 2 ? ParseNumber(parts[1]) : std::nullopt;
    // A missing number fails before it is dereferenced, so bad text and a side out of range share
    // one message. Both bounds are allowed values.
    const auto side = [](std::optional<double> value) {
        return value && *value >= pdf::kMinPageSide && *value <= pdf::kMaxPageSide;
    };
    if (!side(width) || !side(height)) {
        std::string names;
        // The names come from the preset table, so a preset added there shows up in this message
        // by itself.
        for (const pdf::PagePreset& preset : pdf::kPagePresets) {
            names += std::string(preset.name) + ", ";
        }
        return Bad(option::pageSize,
                   "expected " + names + "or WxH with sides from " + Limit(pdf::kMinPageSide) +
                       " to " + Limit(pdf::kMaxPageSide) + " points, got \"" + text + "\"");
    }
    // Explicit sides have to switch this off, since a settings file may have turned it on before.
    document.page.sizeFromImage = false;
    document.page.pageWidth = static_cast<float>(*width);
    document.page.pageHeight = static_cast<float>(*height);
    return std::nullopt;
}

std::optional<UsageError> ApplyPageOrientation(const std::string& text,
                                               pdf::DocumentOptions& document) {
    // Case and surrounding blanks don't matter, so " Auto " is looked up as "auto". The error
    // quotes the text as it was typed.
    const auto orientation = pdf::FindPageOrientation(Lowercase(Trimmed(text)));
    if (!orientation) {
        return Bad(option::pageOrientation,
                   "expected as-set, portrait, landscape or auto, got \"" + text + "\"");
    }
    document.page.orientation = *orientation;
    return std::nullopt;
}

std::optional<UsageError> ApplyMargins(const std::string& text, pdf::DocumentOptions& document) {
    const std::vector<std::string_view> parts = Split(text, ',');
    // "10,10,10" has three parts and fails here. "10,,10,10" has four, so it passes here and fails
    // in the loop, where the message quotes the empty margin.
    if (parts.size() != 4) {
        return Bad(option::margins, "expected four numbers L,T,R,B");
    }
    // The values are gathered first and stored after the loop, so a bad fourth margin leaves the
    // first three in the document unchanged. Their order is left, top, right, bottom.
    float values[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto value = ParseNumber(parts[i]);
        if (!value || *value < pdf::kMinMargin || *value > pdf::kMaxMargin) {
            return Bad(option::margins, "margin \"" + std::string(parts[i]) +
                                            "\" is not a number from " + Limit(pdf::kMinMargin) +
                                            " to " + Limit(pdf::kMaxMargin));
        }
        values[i] = static_cast<float>(*value);
    }
    document.page.marginLeft = values[0];
    document.page.marginTop = values[1];
    document.page.marginRight = values[2];
    document.page.marginBottom = values[3];
    return std::nullopt;
}

// The name serves the message only; the caller chooses the bounds, both inclusive, and the field
// to fill. The target keeps its old value when the text is refused.
std::optional<UsageError> ApplyPercent(std::string_view name, const std::string& text, double low,
                                       double high, float& target) {
    const auto value = ParseNumber(text);
    if (!value || *value < low || *value > high) {
        return Bad(name, "expected a number from " + Limit(low) + " to " + Limit(high) +
                             ", got \"" + text + "\"");
    }
    target = static_cast<float>(*value);
    return std::nullopt;
}

std::optional<UsageError> ApplyRotation(const std::string& text, pdf::DocumentOptions& document) {
    // Degrees are read as an integer, unlike the other numbers: "90.0" stops at the point and is
    // refused, and so is "9e1". "-90" is read in full but isn't one of the four allowed angles.
    std::string_view digits = Trimmed(text);
    if (digits.size() > 1 && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int degrees = -1;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), degrees);
    const bool whole = error == std::errc() && end == digits.data() + digits.size();
    if (!whole || (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)) {
        return Bad(option::rotate, "expected 0, 90, 180 or 270, got \"" + text + "\"");
    }
    document.page.rotation = degrees;
    return std::nullopt;
}

// The text goes through ParseNumber, so "150.0" and "1.5e2" both count as 150, while "150.5"
// differs from its floor and fails. The range is tested before the cast to int, because casting a
// double that int can't hold is undefined.
std::optional<UsageError> ApplyWholeNumber(std::string_view name, const std::string& text, int low,
                                           int high, int& target) {
    const auto value = ParseNumber(text);
    if (!value || *value != std::floor(*value) || *value < low || *value > high) {
        return Bad(name, "expected a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", got \"" + text + "\"");
    }
    target = static_cast<int>(*value);
    return std::nullopt;
}

std::optional<UsageError> ApplyImageQuality(const OptionParser& parser,
                                            pdf::ImageQualityOptions& images) {
    // Without this option the quality already in the document stands, whether it is the default or
    // came with the settings file.
    if (parser.isSet(option::quality)) {
        const std::string text = parser.value(option::quality);
        const std::string quality = Lowercase(Trimmed(text));
        if (quality != "original" && quality != "smaller") {
            return Bad(option::quality, "expected original or smaller, got \"" + text + "\"");
        }
        images.quality =
            quality == "smaller" ? pdf::ImageQuality::Smaller : pdf::ImageQuality::Original;
    }
    std::optional<UsageError> error;
    if (parser.isSet(option::maxDpi)) {
        error = ApplyWholeNumber(option::maxDpi, parser.value(option::maxDpi), kMinMaxDpi,
                                 kMaxMaxDpi, images.maxDpi);
    }
    if (!error && parser.isSet(option::jpegQuality)) {
        error = ApplyWholeNumber(option::jpegQuality, parser.value(option::jpegQuality), 1, 100,
                                 images.jpegQuality);
    }
    const bool tuned = parser.isSet(option::maxDpi) || parser.isSet(option::jpegQuality);
    // This judges the quality the document ends up with, not whether --quality was given, so it
    // has to come after the assignment above. "--quality original --max-dpi 200" is refused rather
    // than ignored. When both tuning options are present, the message names --max-dpi.
    if (!error && tuned && images.quality != pdf::ImageQuality::Smaller) {
        error = Bad(parser.isSet(option::maxDpi) ? option::maxDpi : option::jpegQuality,
                    "only takes effect with --quality smaller");
    }
    return error;
}

// The file's options replace the whole document, not single fields, so anything set before this
// call would be lost. Any status other than Read is an error, so a named file that can't be read
// never falls back to the defaults.
std::optional<UsageError> ApplySettingsFile(const std::string& path,
                                            pdf::DocumentOptions& document) {
    SettingsPageOptions settings = PageOptionsFromSettingsFile(path);
    if (settings.file != ProfileFileStatus::Read) {
        return Bad(option::settings, "cannot read \"" + path + "\"");
    }
    document = std::move(settings.options);
    return std::nullopt;
}

// The settings file comes first so that the options given can override it. With a file that sets a
// rotation of 90, "--rotate 0" ends at 0. Each later step that can fail runs only while there is
// no error, so the user sees the first problem in this order, not in the order typed.
std::optional<UsageError> ApplyPageOptions(const OptionParser& parser,
                                           pdf::DocumentOptions& document) {
    std::optional<UsageError> error;
    if (parser.isSet(option::settings)) {
        error = ApplySettingsFile(parser.value(option::settings), document);
    }
    if (!error && parser.isSet(option::pageSize)) {
        error = ApplyPageSize(parser.value(option::pageSize), document);
    }
    if (!error && parser.isSet(option::pageOrientation)) {
        error = ApplyPageOrientation(parser.value(option::pageOrientation), document);
    }
    if (!error && parser.isSet(option::margins)) {
        error = ApplyMargins(parser.value(option::margins), document);
    }
    if (!error && parser.isSet(option::scale)) {
        error = ApplyPercent(option::scale, parser.value(option::scale), pdf::kMinScalePercent,
                             pdf::kMaxScalePercent, document.page.scalePercent);
    }
    if (!error && parser.isSet(option::opacity)) {
        error =
            ApplyPercent(option::opacity, parser.value(option::opacity), pdf::kMinOpacityPercent,
                         pdf::kMaxOpacityPercent, document.page.opacityPercent);
    }
    if (!error && parser.isSet(option::rotate)) {
        error = ApplyRotation(parser.value(option::rotate), document);
    }
    // A flag can only switch its setting on. When it is absent, the value from the settings file
    // or the default remains.
    if (parser.isSet(option::fastWebView)) {
        document.linearize = true;
    }
    if (parser.isSet(option::firstPageOnly)) {
        document.firstPageOnly = true;
    }
    if (!error) {
        error = ApplyImageQuality(parser, document.images);
    }
    // What the options give together (margins against the page, a settings file's values) is
    // checked as the conversion checks it, before any image is read.
    if (!error) {
        // Values that pass one by one can still clash: left and right margins of 400 are each in
        // range, yet together they take 800 points of a 595 point page. The reason is passed on
        // without an option name, as several options may have a part in it.
        if (const auto problem = pdf::CheckPageOptions(document.page)) {
            error = UsageError{problem->reason};
        }
    }
    return error;
}

} // namespace

// The text is a string literal that lives as long as the program, so the caller must not free it.
const char* HelpText() {
    return kHelp;
}

// The order of the checks decides what the user is told. A parse error comes first, so a command
// line that can't be parsed is reported even when it also asks for help.
std::variant<ConvertRequest, UsageError>
ParseCommandLine(const std::vector<std::string>& arguments) {
    OptionParser parser(OptionSpecs());
    if (auto error = parser.parse(arguments)) {
        return UsageError{*error};
    }
    ConvertRequest request;
    // Help and version return before the check for inputs, so they work without any. Help wins
    // when both are given.
    if (parser.isSet(option::help) || parser.isSet("?")) {
        request.mode = Mode::Help;
        return request;
    }
    if (parser.isSet(option::version)) {
        request.mode = Mode::Version;
        return request;
    }
    request.inputs = parser.positionalArguments();
    request.quiet = parser.isSet(option::quiet);
    request.force = parser.isSet(option::force);
    if (request.inputs.empty()) {
        return UsageError{"no INPUT given"};
    }
    // Info mode needs no output file and returns before the page options are looked at, so "--info
    // --rotate 45 a.png" isn't refused for its angle.
    if (parser.isSet(option::info)) {
        request.mode = Mode::Info;
        return request;
    }
    request.output = parser.value(option::output);
    if (request.output.empty()) {
        return Bad(option::output, "the PDF to write is missing (-o OUTPUT.pdf)");
    }
    request.openPasswordFile = parser.value(option::openPassword);
    request.permissionPasswordFile = parser.value(option::permissionPassword);
    // Standard input can be read through only once, so two passwords can't both come from it. The
    // paths are compared as typed, with "-" standing for standard input.
    if (request.openPasswordFile == "-" && request.permissionPasswordFile == "-") {
        return Bad(option::permissionPassword, "only one password can come from standard input");
    }
    // The options are applied straight to the request. On an error the half-filled request is
    // dropped and only the message is returned.
    if (auto error = ApplyPageOptions(parser, request.options)) {
        return *error;
    }
    return request;
}

} // namespace nimbra::cli
