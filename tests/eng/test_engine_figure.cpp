// Figures made through an engine: the PNG that print and saveas write,
// hold and close, and the Big5 labels of a client read in code page 950
// (CTest runs this program with a zh_TW.big5 locale, which Wine turns
// into that ANSI code page for it and for the engine it starts).
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>

#include "engine_probe.h"
#include "tests/figure/png_probe.h"
#include "runtime/figure/figure_render.h"

namespace {

using namespace engtest;

// The falling-object data, as a client sends it.
const char *const kSetup = "T = 0:9; D = .5.*(-9.8).*T.^2;";
// The title command of the fallshow client, byte for byte (36 bytes).
const char kBig5Title[] = "title('\xA6\xDB\xA5\xD1\xB8\xA8\xC5\xE9\xAA\xBA\xB6\x5A\xC2\xF7\xBB\x50\xAE\xC9\xB6\xA1"
                          "\xC3\xF6\xAB\x59\xB9\xCF');";
// The same title as kBig5Title in UTF-16, thirteen characters against thirteen two-byte pairs; the
// expected mask is drawn from it.
const wchar_t kTitleText[] = L"\u81EA\u7531\u843D\u9AD4\u7684\u8DDD\u96E2\u8207\u6642\u9593\u95DC\u4FC2\u5716";

// Returns what the engine showed for the command, so callers compare it with an empty string to
// know that the print went through. The path is sent as ANSI text, like the rest of the command.
std::string printTo(Engine *e, const TempFile &file)
{
    return evalCaptured(e, "print('-dpng', '" + file.ansi() + "')");
}

// Where the falling-object line lies in the picture, from the same data.
figure::PlotLayout fallLayout()
{
    // Repeats the arithmetic of kSetup: k runs over 0:9 and d is -4.9 k squared, so the last point
    // is (9, -396.9). A change to kSetup has to be made here too, or the probes look in the wrong
    // place.
    figure::Axes axes;
    std::vector<double> t, d;
    for (int k = 0; k < 10; ++k) {
        t.push_back(k);
        d.push_back(0.5 * -9.8 * k * k);
    }
    figure::addLine(axes, t, d, {});
    // The size must be that of the printed picture, which the print test checks, because toPixel
    // gives positions in a picture of exactly this size.
    return figure::layoutAxes(axes, 560, 420);
}

// Looks over a 5 by 5 square, so that rounding or a softened line edge a pixel or two away does
// not fail a test. Picture::at does not check its bounds, so the point must lie at least two
// pixels inside the picture.
bool inkedNear(const Picture &p, POINT at, uint32_t color)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (closeColor(p.at(at.x + dx, at.y + dy), color))
                return true;
    return false;
}

TEST(EngineFigure, PrintWritesThePlotWithItsLineWhereTheDataIs)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    TempFile file(L"engine-print");
    ASSERT_EQ(evalCaptured(e.get(), kSetup), "");
    ASSERT_EQ(evalCaptured(e.get(), "plot(T, D, 'o-');"), "");
    ASSERT_EQ(printTo(e.get(), file), "");
    Picture p;
    ASSERT_TRUE(readPng(file.path(), p));
    EXPECT_EQ(p.width, 560);
    EXPECT_EQ(p.height, 420);
    // The probes below are k = 1, 4 and 7, that is the data points (1, -4.9), (4, -78.4) and (7,
    // -240.1). The style 'o-' names no colour, so the line is expected in the default blue.
    const auto layout = fallLayout();
    // The first and last points lie on the box's edges (the limits end at
    // the data), where the box is drawn over the line.
    for (int k = 1; k < 9; k += 3)
        EXPECT_TRUE(inkedNear(p, layout.toPixel(k, -4.9 * k * k), 0x0072BD)) << "point " << k;
    // At T = 8 the line is down at -313.6, so the point at -50 is bare background and has to be
    // exactly white.
    EXPECT_EQ(p.at(layout.toPixel(8, -50).x, layout.toPixel(8, -50).y), 0xFFFFFFu);
}

TEST(EngineFigure, SaveasAndPrintAgreeAndHoldKeepsEarlierLines)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    TempFile printed(L"engine-print"), saved(L"engine-saveas");
    evalCaptured(e.get(), kSetup);
    // Without the hold the second plot would replace the first, and the blue probe below would
    // find nothing.
    evalCaptured(e.get(), "plot(T, D); hold on; plot(T, D / 2, 'r');");
    ASSERT_EQ(printTo(e.get(), printed), "");
    ASSERT_EQ(evalCaptured(e.get(), "saveas(gcf, '" + saved.ansi() + "')"), "");
    Picture a, b;
    ASSERT_TRUE(readPng(printed.path(), a));
    ASSERT_TRUE(readPng(saved.path(), b));
    // Both commands draw the same unchanged figure, so the pixels have to match exactly, with no
    // tolerance.
    EXPECT_EQ(a.pixels, b.pixels);
    // This layout is built from D alone, yet it serves both lines: D / 2 runs from 0 to -198.45,
    // inside the range of D, and so does not widen the axes.
    const auto layout = fallLayout();
    EXPECT_TRUE(inkedNear(a, layout.toPixel(9, -4.9 * 81), 0x0072BD));
    EXPECT_TRUE(inkedNear(a, layout.toPixel(9, -4.9 * 81 / 2), 0xFF0000));
}

TEST(EngineFigure, RelativeNamesLandInTheCurrentFolderAsPng)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    TempFile file(L"engine-relative");
    const std::wstring &path = file.path();
    // The offsets are found in the wide path but also cut the ANSI text, which works as long as
    // the path takes one byte per character up to the dot.
    const size_t slash = path.find_last_of(L'\\'), dot = path.find_last_of(L'.');
    const std::string folder = file.ansi().substr(0, slash);
    // The stem leaves out the extension, so the file is found under its full path only if print
    // adds .png itself.
    const std::string stem = file.ansi().substr(slash + 1, dot - slash - 1);
    evalCaptured(e.get(), "plot(1:3);");
    ASSERT_EQ(evalCaptured(e.get(), "cd('" + folder + "'); print('-dpng', '" + stem + "')"), "");
    Picture p;
    EXPECT_TRUE(readPng(path, p)) << "no " << stem << ".png in " << folder;
}

TEST(EngineFigure, BadRequestsAreErrorsNotCrashes)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // Each message is a fragment looked for in the shown text, so the rest of the wording is free
    // to change.
    struct Case {
        const char *command;
        const char *message;
    } cases[] = {
        {"plot(1:3, 1:4)", "same length"},
        {"plot(1:3, 'q')", "line style"},
        {"print('-djpeg', 'x.jpg')", "device"},
        {"print('-dpng', 'Z:\\no\\such\\folder\\x.png')", "cannot write"},
        {"close all; saveas(3, 'x.png')", "no such figure"},
        {"hold maybe", "'on' or 'off'"},
        {"figure(-1)", "positive integer"},
    };
    for (const auto &c : cases) {
        const std::string shown = evalCaptured(e.get(), c.command);
        EXPECT_NE(shown.find(c.message), std::string::npos) << c.command << " -> " << shown;
    }
    // The same engine took every bad command above, so a plain answer here shows that it still
    // works after the errors.
    EXPECT_EQ(evalCaptured(e.get(), "disp(1)"), "1\n");
}

TEST(EngineFigure, FiguresAreNumberedMadeCurrentAndClosed)
{
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    // The rows run in order in one engine, and each starts from the figures the row before left
    // open. After figures 1, 5 and 3 were made current in turn, closing 3 goes back to 5, the one
    // used before it, and not to the lowest number.
    struct Case {
        const char *commands;
        const char *shown;  // what disp(gcf) prints after them
    } cases[] = {
        {"close all; figure; figure;", "2\n"},
        {"close;", "1\n"},
        {"figure(5); plot(1:3);", "5\n"},
        {"figure 3", "3\n"},
        {"close(3);", "5\n"},
        {"close all;", "1\n"},
        {"figure; close 2; figure(2); close all; figure;", "1\n"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(evalCaptured(e.get(), c.commands), "") << c.commands;
        // Asking for gcf with no figure open makes figure 1, which is why "close all;" shows 1.
        // That figure is still there for the last row, whose first command therefore makes figure
        // 2.
        EXPECT_EQ(evalCaptured(e.get(), "disp(gcf)"), c.shown) << c.commands;
    }
}

// A picture of the text in black, cut to its ink, as a mask of dark pixels.
struct Mask {
    // The flags are stored row by row, so pixel (x, y) is dark[y * width + x]. Text that leaves no
    // ink gives a mask of size 0 by 0.
    int width = 0, height = 0;
    std::vector<bool> dark;
};

// Draws the text directly with GDI, apart from the engine and the figure code, so that the printed
// title is compared with an independent picture of the right characters.
Mask titleMask(const std::wstring &text)
{
    const int w = 600, h = 40;
    BITMAPINFO info{};
    // The negative height puts the top row first in memory, and 32 bits per pixel leave no padding
    // between rows, so px[y * w + x] below addresses the pixel directly.
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    // Face, size and weight have to equal those of the figure's title, since the masks are
    // compared pixel by pixel. A negative height asks for the character height without the
    // internal leading.
    HFONT font = CreateFontW(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                             L"WenQuanYi Micro Hei");
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Room for 32 characters; a longer text would make the next call write past the end.
    WORD glyphs[32];
    // Characters the face lacks come back as 0xFFFF. Checking this tells a missing font apart from
    // a wrongly decoded title.
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    for (size_t k = 0; k < text.size(); ++k)
        EXPECT_NE(glyphs[k], 0xFFFF) << "the CJK face has no glyph for character " << k;
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 5, 5, text.c_str(), static_cast<int>(text.size()));
    // GDI may still hold drawing calls in a batch, so they must be finished before the bitmap's
    // memory is read directly.
    GdiFlush();
    const auto *px = static_cast<const uint32_t *>(bits);
    // The bounds start inside out, so the first dark pixel sets all four, and x1 is still -1
    // afterwards if there was none.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((px[y * w + x] & 0xFF) < 128) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    Mask m;
    if (x1 >= 0) {
        m.width = x1 - x0 + 1, m.height = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                m.dark.push_back((px[y * w + x] & 0xFF) < 128);
    }
    // The pixels have been copied into the mask by now, as deleting the bitmap frees the memory
    // that px points to. The font and the bitmap are deselected first because GDI objects should
    // not be deleted while a device context holds them.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return m;
}

// The fewest pixels that differ from the mask anywhere in the top band.
int bestMismatch(const Picture &p, const Mask &m, int band)
{
    // Starts from the worst result, every pixel wrong. A placement is given up at the end of the
    // row in which it reaches the best count so far, which keeps the search over all offsets
    // short.
    int best = m.width * m.height;
    for (int oy = 0; oy + m.height <= band; ++oy)
        for (int ox = 0; ox + m.width <= p.width; ++ox) {
            int wrong = 0;
            for (int y = 0; y < m.height && wrong < best; ++y)
                for (int x = 0; x < m.width; ++x)
                    wrong += ((p.at(ox + x, oy + y) & 0xFF) < 128) != m.dark[y * m.width + x];
            best = std::min(best, wrong);
        }
    return best;
}

TEST(EngineFigure, Big5TitleShowsAsTraditionalChinese)
{
    // Under another code page the bytes of the title would stand for other characters, so the rest
    // of the test would prove nothing.
    ASSERT_EQ(GetACP(), 950u) << "this test must run with the zh_TW.big5 locale";
    OwnedEngine e = openEngine();
    ASSERT_TRUE(e);
    TempFile file(L"engine-big5");
    // Seven bytes of "title('", 26 of text and three of "');" make 36; a hex escape that swallowed
    // a neighbouring character would change the sum.
    ASSERT_EQ(std::strlen(kBig5Title), 36u);
    evalCaptured(e.get(), kSetup);
    evalCaptured(e.get(), "plot(T, D, 'o-');");
    ASSERT_EQ(evalCaptured(e.get(), kBig5Title), "");
    ASSERT_EQ(printTo(e.get(), file), "");
    Picture p;
    ASSERT_TRUE(readPng(file.path(), p));
    const Mask m = titleMask(kTitleText);
    ASSERT_GT(m.width, 13 * 10) << "thirteen glyphs, each about a character wide";
    int dark = 0;
    for (bool d : m.dark)
        dark += d;
    // Up to a twentieth of the ink may differ. A blank band would miss every dark pixel of the
    // mask and so fail.
    EXPECT_LE(bestMismatch(p, m, 45), dark / 20) << "the title is not the expected characters";
}

}  // namespace
