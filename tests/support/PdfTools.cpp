/*
 * Runs pdfinfo, qpdf, pdfimages and pdftoppm through the shell and turns what they print or write
 * into values a test can compare. The query functions parse standard output line by line, while
 * the extracting and rendering ones let the tool write files into the caller's work folder, read
 * them back and delete them. File names and passwords pass through ShellQuote before they enter a
 * command line. A tool that fails mostly shows as an empty result, but RenderPage throws, because
 * ReadPnm then finds no file. Calls that share a work folder must not run at the same time, since
 * the file names are fixed.
 */
#include "PdfTools.h"

#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nimbra::test {

namespace {

// Starts with a space so that it can follow the program name directly. An empty password adds no
// option at all.
std::string PasswordArgs(const std::string& password) {
    return password.empty() ? std::string() : " -upw " + ShellQuote(password);
}

// Text of nothing but blanks has no first character to keep and gives an empty string.
std::string Trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// Matches names that start with the prefix, in this folder only. Directory iteration has no
// defined order, so the sort is what makes the result follow the numbers the tools put into the
// names.
std::vector<std::string> SortedFiles(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// The password goes in as the owner password first and, if pdfinfo rejects that, as the user
// password in a second run. Without a password there is one run.
std::map<std::string, std::string> PdfInfo(const std::string& pdf, const std::string& password) {
    int code = 0;
    std::string args = password.empty() ? "" : " -opw " + ShellQuote(password);
    std::string out = RunCommand("pdfinfo" + args + " " + ShellQuote(pdf) + " 2>/dev/null", &code);
    if (code != 0 && !password.empty()) {
        out = RunCommand(
            "pdfinfo" + PasswordArgs(password) + " " + ShellQuote(pdf) + " 2>/dev/null", &code);
    }
    std::map<std::string, std::string> fields;
    if (code != 0) {
        return fields;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            // Splits at the first colon only, so a value with colons of its own, such as a time
            // 12:30:00, stays whole. "Pages:   3" becomes "Pages" -> "3". A name that occurs twice
            // keeps its last value.
            fields[line.substr(0, colon)] = Trim(line.substr(colon + 1));
        }
    }
    return fields;
}

// The huge last page stands for "to the end", as pdfinfo stops at the real last page. Giving a
// range also makes it print one numbered line per page, which the loop relies on.
std::vector<PageBox> PageMediaBoxes(const std::string& pdf) {
    int code = 0;
    const std::string out =
        RunCommand("pdfinfo -box -f 1 -l 1000000 " + ShellQuote(pdf) + " 2>/dev/null", &code);
    std::vector<PageBox> boxes;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // "Page    2 MediaBox:     0.00     0.00   612.00   792.00"
        const auto at = line.find(" MediaBox:");
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos) {
            continue;
        }
        // " MediaBox:" is 10 characters long, so the numbers begin right after it.
        std::istringstream numbers(line.substr(at + 10));
        PageBox box{};
        numbers >> box[0] >> box[1] >> box[2] >> box[3];
        boxes.push_back(box);
    }
    return boxes;
}

// Error output is merged into the text, so `output` also receives qpdf's complaints. Only exit
// status 0 counts as success: warnings alone make qpdf exit with 3 and give false.
bool QpdfCheck(const std::string& pdf, const std::string& password, std::string* output) {
    int code = 0;
    const std::string args = password.empty() ? "" : " --password=" + ShellQuote(password);
    const std::string out =
        RunCommand("qpdf --check" + args + " " + ShellQuote(pdf) + " 2>&1", &code);
    if (output != nullptr) {
        *output = out;
    }
    return code == 0;
}

std::vector<PdfImageRow> PdfImages(const std::string& pdf, const std::string& password) {
    int code = 0;
    const std::string out = RunCommand(
        "pdfimages -list" + PasswordArgs(password) + " " + ShellQuote(pdf) + " 2>/dev/null", &code);
    std::vector<PdfImageRow> rows;
    std::istringstream lines(out);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        if (++lineNumber <= 2) {
            continue; // heading and rule
        }
        std::istringstream fields(line);
        PdfImageRow row;
        int num = 0;
        // A row "1 0 image 120 80 rgb 3 8 jpeg ..." gives page 1, 120 x 80, 3 components of 8
        // bits; the image number (0) is read only to step over it.
        fields >> row.page >> num >> row.type >> row.width >> row.height >> row.color >>
            row.components >> row.bitsPerComponent >> row.encoding;
        // Lines too short for the columns up to the encoding are dropped.
        if (fields) {
            std::string interpolate, object, generation;
            fields >> interpolate >> object >> generation >> row.xPpi >> row.yPpi;
            rows.push_back(row);
        }
    }
    return rows;
}

Raster ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    // Reads the next header number, passing over blanks and any comment lines that start with '#'
    // before it.
    auto readNumber = [&in]() {
        int value = 0;
        while (in >> std::ws && in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
        }
        in >> value;
        return value;
    };
    Raster raster;
    raster.width = readNumber();
    raster.height = readNumber();
    // PBM has no maximum in its header; asking for one would eat pixel data.
    const int maxValue = magic == "P4" ? 1 : readNumber();
    // Exactly one whitespace byte separates header and pixels. Skipping blanks in general would
    // also swallow first pixels whose bytes happen to look like blanks.
    in.get();
    // A missing file or a broken header also ends here. Above 255 a sample takes two bytes, which
    // Raster cannot hold.
    if (!in || maxValue > 255) {
        throw std::runtime_error("cannot read PNM " + path);
    }
    const size_t pixels = size_t(raster.width) * raster.height;
    if (magic == "P4") {
        raster.channels = 1;
        // PBM rows are padded to whole bytes: 10 pixels take 2 bytes, and pixel 9 is bit 6 of the
        // second. A set bit is black, hence 0.
        const size_t rowBytes = (size_t(raster.width) + 7) / 8;
        std::vector<uint8_t> packed(rowBytes * raster.height);
        in.read(reinterpret_cast<char*>(packed.data()), std::streamsize(packed.size()));
        raster.samples.resize(pixels);
        for (int y = 0; y < raster.height; ++y) {
            for (int x = 0; x < raster.width; ++x) {
                const bool black = (packed[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                raster.samples[size_t(y) * raster.width + x] = black ? 0 : 255;
            }
        }
    } else {
        raster.channels = magic == "P6" ? 3 : 1;
        raster.samples.resize(pixels * raster.channels);
        in.read(reinterpret_cast<char*>(raster.samples.data()),
                std::streamsize(raster.samples.size()));
    }
    if (!in) {
        throw std::runtime_error("short PNM " + path);
    }
    return raster;
}

std::vector<Raster> ExtractImages(const std::string& pdf, int page, const std::string& workDir,
                                  const std::string& password) {
    // The dash after the page number keeps page 1 from picking up files of page 12: "x1-" does not
    // match "x12-".
    const std::string prefix = "x" + std::to_string(page) + "-";
    const std::string root = workDir + "/" + prefix;
    RunCommand("pdfimages" + PasswordArgs(password) + " -f " + std::to_string(page) + " -l " +
               std::to_string(page) + " " + ShellQuote(pdf) + " " + ShellQuote(root) +
               " 2>/dev/null");
    std::vector<Raster> images;
    for (const auto& file : SortedFiles(workDir, prefix)) {
        images.push_back(ReadPnm(file));
        // Removed once read, so that a later call with the same folder does not return this image
        // again.
        std::filesystem::remove(file);
    }
    return images;
}

// Covers the whole document, unlike ExtractImages, and does no decoding: each file's bytes are
// returned as they are.
std::vector<std::vector<uint8_t>> ExtractRawImages(const std::string& pdf,
                                                   const std::string& workDir) {
    const std::string root = workDir + "/raw-";
    RunCommand("pdfimages -all " + ShellQuote(pdf) + " " + ShellQuote(root) + " 2>/dev/null");
    std::vector<std::vector<uint8_t>> images;
    for (const auto& file : SortedFiles(workDir, "raw-")) {
        images.push_back(ReadFileBytes(file));
        std::filesystem::remove(file);
    }
    return images;
}

// With -singlefile pdftoppm adds no page number to the name, so the result is exactly
// "render.ppm".
Raster RenderPage(const std::string& pdf, int page, int dpi, const std::string& workDir,
                  const std::string& password) {
    const std::string root = workDir + "/render";
    RunCommand("pdftoppm" + PasswordArgs(password) + " -r " + std::to_string(dpi) + " -f " +
               std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " +
               ShellQuote(pdf) + " " + ShellQuote(root) + " 2>/dev/null");
    Raster raster = ReadPnm(root + ".ppm");
    std::filesystem::remove(root + ".ppm");
    return raster;
}

// Stream buffer iterators take the bytes unformatted, blanks included. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace nimbra::test
