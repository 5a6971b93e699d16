/*
 * Writes a figure to a file for print and saveas. Each command turns its arguments into a figure,
 * a file name, a format and a resolution, and savePicture does the rest: it settles the path,
 * draws the figure as SVG text or as a bitmap, and writes the result. Failures on the way are
 * raised as errors that carry the command's name.
 */
#include "figure_output.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "command_args.h"
#include "figure_model.h"
#include "figure_render.h"
#include "png_writer.h"

namespace figure {
namespace {

// The figure's own size is its size at this resolution.
constexpr int kScreenDpi = 100;
constexpr int kLargestDpi = 1200;
// Pixels of the largest picture print makes (160 MB as a bitmap).
constexpr double kLargestPicture = 40e6;

enum class Format { Png, Svg };

std::wstring widePath(const std::string &bytes)
{
    // The first call only counts the wide characters. The length is passed explicitly, so no
    // terminator is counted, and an empty name gives an empty path.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring path(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), path.data(), n);
    return path;
}

// The extension of the file's own name, without the dot; empty when it has none.
std::string extension(const std::string &file)
{
    const size_t name = file.find_last_of("\\/");
    // A dot before the last separator belongs to a folder: "run.1\plot" has no extension.
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        return {};
    return lowered(file.substr(dot + 1));
}

// The session's current folder decides where a relative file goes.
std::string resolvePath(lang::Context &ctx, std::string file, Format format)
{
    const bool absolute = (file.size() > 1 && file[1] == ':') || file.starts_with("\\") ||
                          file.starts_with("/");
    // An extension already there is kept even when it does not match the format.
    if (extension(file).empty())
        file += format == Format::Svg ? ".svg" : ".png";
    if (absolute)
        return file;
    // When pwd gives no text, the name stays relative and Windows resolves it against the
    // process's own folder.
    const auto folder = ctx.callFunction("pwd", {}, 1);
    if (folder.empty() || !folder[0].isChar())
        return file;
    return folder[0].text() + "\\" + file;
}

bool writeBytes(const std::wstring &path, const std::string &bytes, std::string &error)
{
    // An existing file of that name is replaced.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot create the file (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    // A short write counts as a failure too.
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    // The handle was opened without sharing, so it has to be closed before the partial file can be
    // deleted.
    CloseHandle(h);
    if (!ok) {
        error = "cannot write the file";
        DeleteFileW(path.c_str());
    }
    return ok;
}

void savePicture(lang::Context &ctx, Figure &f, const std::string &file, Format format, int dpi, const char *fname)
{
    const std::string path = resolvePath(ctx, file, format);
    // This message stands when renderFigure returns null, because writePng is then not reached to
    // set another.
    std::string error = "cannot draw the figure";
    bool ok = false;
    if (format == Format::Svg) {
        ok = writeBytes(widePath(path), renderFigureSvg(f), error);
    } else {
        // At 300 pixels per inch the scale is 3, and a 560x420 figure becomes 1680x1260. The size
        // is checked before any bitmap is made: the same figure at 1200 has about 33.9 million
        // pixels and passes.
        const double scale = double(dpi) / kScreenDpi;
        if (f.width * scale * f.height * scale > kLargestPicture)
            lang::raise(std::string(fname) + ": a picture of " + std::to_string(std::lround(f.width * scale)) + "x" +
                        std::to_string(std::lround(f.height * scale)) + " pixels is too large; use a lower -r");
        auto picture = renderFigure(f, scale);
        ok = picture && writePng(*picture, widePath(path), error);
    }
    if (!ok)
        lang::raise(std::string(fname) + ": cannot write '" + path + "': " + error);
}

int resolution(const std::string &option)
{
    // Skips the "-r". A trailing letter, as in "300x", leaves end short of the terminator and is
    // refused; a number too big for long comes back as the largest long and fails the range test.
    const std::string digits = option.substr(2);
    char *end = nullptr;
    const long dpi = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end || dpi < 0 || dpi > kLargestDpi)
        lang::raise("print: the resolution must be -rN with N from 1 to " + std::to_string(kLargestDpi) +
                    " pixels per inch (0 for the screen's)");
    return dpi == 0 ? kScreenDpi : int(dpi);
}

Results printFn(lang::Context &ctx, Args &args, int)
{
    std::string file;
    Figure *target = nullptr;
    Format format = Format::Png;
    int dpi = kScreenDpi;
    // Options and the file name may come in any order, and a later one overrides an earlier one of
    // its kind. A word that starts with a dash is taken as an option, not as a file name.
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string a = lang::argText(args, k, "print");
        if (a.starts_with("-d")) {
            if (a == "-dpng")
                format = Format::Png;
            else if (a == "-dsvg")
                format = Format::Svg;
            else
                lang::raise("print: unsupported device '" + a.substr(2) + "'; use -dpng or -dsvg");
        } else if (a.starts_with("-f")) {
            // Looks the figure up without making it, so a number that is not open is an error.
            target = figures().find(figureNumber(lang::Value::string(a.substr(2)), "print"));
            if (!target)
                lang::raise("print: no such figure");
        } else if (a.starts_with("-r")) {
            dpi = resolution(a);
        } else if (a.starts_with("-")) {
            lang::raise("print: unknown option '" + a + "'");
        } else {
            file = a;
        }
    }
    if (file.empty())
        lang::raise("print: a file name is required");
    // Without -f the current figure is used, and current makes an empty one if there is none.
    savePicture(ctx, target ? *target : figures().current(), file, format, dpi, "print");
    return {};
}

std::optional<Format> formatNamed(const std::string &name)
{
    if (name == "png")
        return Format::Png;
    if (name == "svg")
        return Format::Svg;
    return std::nullopt;
}

// saveas(fig, file) picks the format by the file's extension (PNG when it
// has none); saveas(fig, file, format) names it.
Results saveasFn(lang::Context &ctx, Args &args, int)
{
    lang::checkArgCount(args, 2, 3, "saveas");
    Figure *f = figures().find(figureNumber(args[0], "saveas"));
    if (!f)
        lang::raise("saveas: no such figure");
    const std::string file = lang::argText(args, 1, "saveas");
    // A third argument wins over the extension: "a.png" with "svg" puts SVG into a.png.
    const std::string named = args.size() == 3 ? lowered(lang::argText(args, 2, "saveas")) : extension(file);
    const auto format = named.empty() ? std::optional<Format>(Format::Png) : formatNamed(named);
    if (!format)
        lang::raise("saveas: unsupported format '" + named + "'; use png or svg");
    // The picture has the figure's own pixel size, as saveas takes no resolution.
    savePicture(ctx, *f, file, *format, kScreenDpi, "saveas");
    return {};
}

}  // namespace

void registerOutputCommands()
{
    lang::registerBuiltin("print", printFn, lang::CommandSyntax::Allowed);
    lang::registerBuiltin("saveas", saveasFn);
}

}  // namespace figure
