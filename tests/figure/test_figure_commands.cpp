// The plotting commands as a script uses them, looked at in the pictures
// they print: for each command, ink where the data or the label must be
// and paper where nothing may be.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>

#include "png_probe.h"
#include "runtime/figure/figure_builtins.h"
#include "runtime/figure/figure_model.h"
#include "runtime/figure/figure_render.h"
#include "runtime/lang/session.h"

namespace {

using engtest::closeColor;
using engtest::Picture;
using figure::PlotLayout;

// Runs plotting commands through an interpreter session, prints the figure to a PNG and reads it
// back, so that a test judges the picture itself. A layout computed from the same current figure
// turns data coordinates into pixels, and the probes look for ink or paper there. The layout's
// scale must match the print: 1 goes with the default 100 dpi and 2 with 200 dpi. Figures are held
// outside the session, so a Script closes them all both when it starts and when it ends. Limits,
// properties and error texts are read through the session without a picture.
constexpr uint32_t kWhite = 0xFFFFFF, kBlue = 0x0072BD, kRed = 0xFF0000;

// A session with the plotting commands, whose figure is printed and read back.
class Script {
public:
    Script()
    {
        // The static makes the registration run once per process, at the first Script, however
        // many Scripts the tests create.
        static const bool registered = (registerFigureBuiltins(), true);
        (void)registered;
        // The callback keeps this object's address, so a Script has to stay where it was built; a
        // copy would go on writing to the first one's text.
        session_.setOutput([this](std::string_view t) { printed_ += t; });
        run("close all");
    }
    ~Script() { figure::figures().closeAll(); }

    void run(const std::string &commands)
    {
        // Emptied first, so that a failure message shows what this command printed and nothing
        // from earlier ones.
        printed_.clear();
        EXPECT_TRUE(session_.eval(commands)) << commands << " -> " << printed_;
    }
    std::string error(const std::string &commands)
    {
        EXPECT_FALSE(session_.eval(commands)) << commands;
        return session_.lastError();
    }
    double scalar(const std::string &expression)
    {
        // The value is fetched through a session variable, which stays in the workspace and is
        // overwritten by the next call. The semicolon keeps the assignment from printing.
        run("probe_value__ = " + expression + ";");
        return session_.getVariable("probe_value__")->scalarValue();
    }
    std::vector<double> row(const std::string &expression)
    {
        run("probe_value__ = " + expression + ";");
        const auto v = session_.getVariable("probe_value__");
        std::vector<double> out;
        // Elements are taken by linear index, so the shape is lost: a row and a column with the
        // same elements give the same vector.
        for (uint64_t k = 0; k < v->numel(); ++k)
            out.push_back(v->elementAsDouble(k));
        return out;
    }
    Picture print(int dpi = 100)
    {
        // The file object must outlive the reading below, since both the print command and readPng
        // use its name.
        engtest::TempFile file(L"figure-command");
        run("print('-dpng', '-r" + std::to_string(dpi) + "', '" + file.ansi() + "')");
        Picture p;
        EXPECT_TRUE(engtest::readPng(file.path(), p));
        return p;
    }
    PlotLayout layout(size_t axes = 0, double scale = 1)
    {
        // The index counts subplots in the order they were made, not by grid position. The layout
        // reflects the figure at the moment of the call, so commands that move limits or axes have
        // to run first.
        return figure::layoutSubplot(figure::figures().current(), axes, scale);
    }

private:
    lang::Session session_;
    std::string printed_;
};

bool dark(uint32_t c)
{
    // All three channels must be below 128. Black text and box lines pass, but kBlue fails on its
    // blue channel (0xBD is 189) and kRed on its red one, so data lines never count as label ink.
    return ((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
}

// Pixels in the rectangle (inclusive) that pass the test.
int countIn(const Picture &p, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)> &test)
{
    int n = 0;
    // Clipped to the picture, so a caller may name a band that reaches past the edge. A rectangle
    // turned inside out counts 0.
    for (int y = std::max(0, y0); y <= std::min(p.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(p.width - 1, x1); ++x)
            n += test(p.at(x, y));
    return n;
}

auto inkOf(uint32_t color)
{
    // The colour is captured by value because the returned test is used after this call has ended.
    // The comparison allows for the blending of smooth edges.
    return [color](uint32_t c) { return closeColor(c, color); };
}

uint32_t at(const Picture &p, const PlotLayout &l, double x, double y, int dx = 0, int dy = 0)
{
    // The offsets are added after the conversion, so they are picture pixels whatever the axis
    // scale, and a positive dy goes down. Unlike countIn, nothing is clipped here.
    const POINT q = l.toPixel(x, y);
    return p.at(q.x + dx, q.y + dy);
}

// Ink of the colour at the data point or a pixel beside it: a smooth
// line's centre may fall between pixels.
bool inkAt(const Picture &p, const PlotLayout &l, double x, double y, uint32_t color, int dx = 0, int dy = 0)
{
    // Nine pixels are tried and one match is enough. This leniency suits only ink: a test for
    // paper reads the exact pixel with at instead, as a neighbour could hide a stray line.
    for (int ey = -1; ey <= 1; ++ey)
        for (int ex = -1; ex <= 1; ++ex)
            if (closeColor(at(p, l, x, y, dx + ex, dy + ey), color))
                return true;
    return false;
}

// A table of scripts, each with where its ink must and must not be.
struct Probe {
    // In data units, also on log axes, where the layout does the conversion.
    double x, y;
    uint32_t color;  // kWhite: paper wanted
    // Pixel offsets from that point, for checking thickness or a marker's rim, which do not follow
    // the data scale.
    int dx = 0, dy = 0;
};

struct CommandCase {
    const char *name;
    const char *script;
    std::vector<Probe> probes;
};

TEST(FigureCommands, DataCommandsPutInkWhereTheDataSays)
{
    // Paper probes sit where a likely mistake would leave ink. For the bars, 1.5 lies in the gap
    // between two of them, while the histogram must be blue at both 1.45 and 1.55, as its bins
    // touch at the edge 1.5. On the log axes 31.6 is about 10^1.5, halfway between the ticks 10
    // and 100, so a straight line passes there only if the scale is logarithmic. The marker of
    // size 21 shows its blue rim 14 pixels from the centre and paper at 19.
    const CommandCase cases[] = {
        {"axis limits", "plot(1:10); axis([0 20 0 20])",
         {{5, 5, kBlue}, {15, 15, kWhite}, {12, 12, kWhite}}},
        {"xlim and ylim", "plot([0 10], [0 10], 'r'); xlim([5 10]); ylim([0 20])",
         {{7, 7, kRed}, {9, 9, kRed}, {7, 14, kWhite}}},
        {"bar", "bar([1 3 2])",
         {{2, 1.5, kBlue}, {1, 0.5, kBlue}, {1.5, 0.5, kWhite}, {1, 1.5, kWhite}, {3, 1.8, kBlue}}},
        {"histogram", "histogram([1 2 2 3 3 3], [0.5 1.5 2.5 3.5])",
         {{1, 0.5, kBlue}, {1, 1.5, kWhite}, {2, 1.5, kBlue}, {3, 2.5, kBlue}, {1.45, 0.5, kBlue}, {1.55, 0.5, kBlue}}},
        {"scatter filled", "scatter([1 2 3], [3 1 2], 100, 'r', 'filled'); axis([0 4 0 4])",
         {{1, 3, kRed}, {2, 1, kRed}, {1.5, 2, kWhite}}},
        {"stairs", "stairs([1 2 3], [1 3 2], 'r'); axis([0 4 0 4])",
         {{1.5, 1, kRed}, {1.5, 2, kWhite}, {2, 2, kRed}, {2.5, 3, kRed}, {2.5, 2.5, kWhite}}},
        {"area", "area([0 1 2 3], [1 3 2 2], 'r'); axis([0 3 0 4])",
         {{1, 2, kRed}, {1, 0.5, kRed}, {2, 1.5, kRed}, {1, 3.5, kWhite}, {2.5, 2.5, kWhite}}},
        {"log axes", "loglog([1 10 100 1000], [1 10 100 1000], 'r')",
         {{31.6, 31.6, kRed}, {316, 316, kRed}, {31.6, 316, kWhite}, {316, 31.6, kWhite}}},
        {"semilogy", "semilogy([0 1 2 3], [1 10 100 1000], 'r')",
         {{1.5, 31.6, kRed}, {1.5, 500, kWhite}}},
        {"line width", "plot([0 10], [5 5], 'r', 'LineWidth', 6)", {{5, 5, kRed, 0, 3}, {5, 5, kRed, 0, -3}}},
        {"thin line", "plot([0 10], [5 5], 'r')", {{5, 5, kRed}, {5, 5, kWhite, 0, 4}}},
        {"RGB colour", "plot([0 10], [5 5], 'Color', [0 0.5 0])", {{5, 5, 0x008000}}},
        {"filled marker", "plot(5, 5, 'o', 'MarkerSize', 21, 'MarkerFaceColor', 'r', 'Color', 'b')",
         {{5, 5, kRed}, {5, 5, 0x0000FF, 14}, {5, 5, kWhite, 19}}},
        {"set on the line", "h = plot([0 10], [5 5]); set(h, 'Color', 'r', 'LineWidth', 6)", {{5, 5, kRed, 0, 3}}},
    };
    for (const auto &c : cases) {
        // A new Script for each case, so neither hold state nor limits of one case reach the next.
        Script s;
        s.run(c.script);
        const Picture p = s.print();
        const PlotLayout l = s.layout();
        for (const auto &probe : c.probes) {
            // The exact pixel decides the paper probes; for ink it only tells the reader of a
            // failure what was found.
            const uint32_t seen = at(p, l, probe.x, probe.y, probe.dx, probe.dy);
            if (probe.color == kWhite)
                EXPECT_EQ(seen, kWhite) << c.name << " at (" << probe.x << "," << probe.y << ")";
            else
                EXPECT_TRUE(inkAt(p, l, probe.x, probe.y, probe.color, probe.dx, probe.dy))
                    << c.name << " at (" << probe.x << "," << probe.y << ") saw " << std::hex << seen;
        }
    }
}

void expectNear(const std::vector<double> &seen, const std::vector<double> &want, const char *what)
{
    // The sizes must agree before the loop indexes both vectors. A fatal failure here leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(seen.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(seen[k], want[k], 1e-9 * std::max(1.0, std::fabs(want[k]))) << what << " element " << k;
}

TEST(FigureCommands, LimitsEndAtTheDataWhenItEndsOnATick)
{
    // Data that ends on a tick keeps its end, as 1 and 10 do. Otherwise the limit moves out to the
    // next tick: 2*pi is about 6.28 and gives 7, and on log axes 2 and 300 go out to the decades 1
    // and 1000. Bars reach half a unit past the outer centres, hence 0.5 to 3.5.
    struct Case {
        const char *script;
        std::vector<double> xlim, ylim;
    } cases[] = {
        {"plot(1:10)", {1, 10}, {1, 10}},
        {"plot(linspace(0, 2*pi, 50), sin(linspace(0, 2*pi, 50)))", {0, 7}, {-1, 1}},
        {"plot([0.3 9.7], [0.3 9.7]); axis tight", {0.3, 9.7}, {0.3, 9.7}},
        {"plot(1:10); axis([0 20 -1 1])", {0, 20}, {-1, 1}},
        {"loglog([2 300], [2 300])", {1, 1000}, {1, 1000}},
        {"bar([1 3 2])", {0.5, 3.5}, {0, 3}},
        {"histogram([1 2 2 3 3 3], [0.5 1.5 2.5 3.5])", {0.5, 3.5}, {0, 3}},
    };
    for (const auto &c : cases) {
        Script s;
        s.run(c.script);
        expectNear(s.row("xlim"), c.xlim, c.script);
        expectNear(s.row("ylim"), c.ylim, c.script);
    }
    Script s;
    s.run("plot([0 1], [0 1]); axis equal");
    const auto x = s.row("xlim"), y = s.row("ylim");
    const PlotLayout l = s.layout();
    // Data units per pixel must agree in both directions. The box is measured as well as the
    // limits, because equal limits alone would not look equal in a box that is wider than it is
    // high.
    EXPECT_NEAR((x[1] - x[0]) / (l.box.right - l.box.left), (y[1] - y[0]) / (l.box.bottom - l.box.top), 1e-9);
}

TEST(FigureCommands, TicksShareOneFormatAndLargeOnesAnExponent)
{
    Script s;
    s.run("plot([0 1e6], [0 1])");
    const Picture withExponent = s.print();
    // Taken once and used for both pictures, which holds as long as changing the ticks moves
    // neither the limits nor the box.
    const PlotLayout l = s.layout();
    // The x labels fit under their ticks: "0", "0.1" ... "1" with x10^6 at the right.
    EXPECT_GT(countIn(withExponent, l.box.right - 60, l.box.bottom + 20, l.box.right, l.box.bottom + 40, dark), 10);
    s.run("xticks([0 250000 500000])");
    // The command and the axes property must report the same ticks.
    EXPECT_EQ(s.row("xticks"), (std::vector<double>{0, 250000, 500000}));
    EXPECT_EQ(s.row("get(gca, 'XTick')"), (std::vector<double>{0, 250000, 500000}));
    const Picture fewer = s.print();
    // A tick mark at 250000, none at 200000 where the automatic ticks had one.
    EXPECT_TRUE(dark(at(fewer, l, 250000, 0, 0, -2)));
    EXPECT_FALSE(dark(at(fewer, l, 200000, 0, 0, -2)));
    EXPECT_TRUE(dark(at(withExponent, l, 200000, 0, 0, -2)));
}

TEST(FigureCommands, LegendShowsItsLabelsAndGoesOff)
{
    Script s;
    s.run("plot([0 10], [1 1]); hold on; plot([0 10], [2 2], 'r'); ylim([0 10]); legend('low', 'high')");
    // One layout serves all the pictures below, so the counts depend on the legend leaving the
    // axes box where it is.
    const PlotLayout l = s.layout();
    // Looks at the upper right of the box. With ylim at 0 to 10 the lines at 1 and 2 stay near the
    // bottom, so colour found here comes from the legend's samples and not from the data.
    auto legendInk = [&](const Picture &p, auto test) {
        // Inside the tick marks of the box's edges.
        return countIn(p, l.box.left + (l.box.right - l.box.left) / 2, l.box.top + 8, l.box.right - 8,
                       l.box.top + 60, test);
    };
    const Picture shown = s.print();
    EXPECT_GT(legendInk(shown, inkOf(kBlue)), 10);
    EXPECT_GT(legendInk(shown, inkOf(kRed)), 10);
    EXPECT_GT(legendInk(shown, dark), 30) << "label text";
    s.run("legend off");
    const Picture off = s.print();
    EXPECT_EQ(legendInk(off, [](uint32_t c) { return c != kWhite; }), 0);
    // Fewer labels than lines are accepted; more labels than lines are the error checked at the
    // end.
    s.run("legend('low', 'Location', 'southwest')");
    const Picture southwest = s.print();
    // The blue line at y = 1 may cross this corner, but only dark pixels are counted, so the ink
    // has to be the legend's.
    EXPECT_GT(countIn(southwest, l.box.left + 2, l.box.bottom - 40, l.box.left + 150, l.box.bottom - 2, dark), 20);
    EXPECT_EQ(legendInk(southwest, [](uint32_t c) { return c != kWhite; }), 0);
    EXPECT_NE(s.error("legend('a', 'b', 'c')").find("3 labels for 2"), std::string::npos);
}

TEST(FigureCommands, HistogramSaysWhatIsWrongInItsOwnName)
{
    Script s;
    EXPECT_EQ(s.error("histogram('abc')"), "histogram: data must be numeric");
    EXPECT_EQ(s.error("histogram(1:3, [3 1])"), "histogram: the edges must be ascending.");
    s.run("h = histogram(randn(100, 1), 5, 'Color', 'r');");
    // One handle stands for the whole histogram, not one for each of its five bins.
    EXPECT_EQ(s.scalar("numel(h)"), 1);
}

TEST(FigureCommands, TwoByTwoSubplotsEachHoldTheirOwnPlot)
{
    Script s;
    // Made in the order 1, 4, 2, 3 on purpose: index 1 of the layouts is then the fourth cell,
    // which shows that position and order of creation are kept apart.
    s.run("subplot(2, 2, 1); plot([0 10], [0 10], 'r');"
          "subplot(2, 2, 4); plot([0 10], [10 0]); legend('falling');"
          "subplot(2, 2, 2); bar([1 2]); subplot(2, 2, 3); scatter(1:3, 1:3, 'r')");
    const Picture p = s.print();
    ASSERT_EQ(figure::figures().current().subplots.size(), 4u);
    const PlotLayout one = s.layout(0), four = s.layout(1);
    EXPECT_LT(one.box.right, p.width / 2);
    EXPECT_LT(one.box.bottom, p.height / 2);
    EXPECT_GT(four.box.left, p.width / 2);
    EXPECT_GT(four.box.top, p.height / 2);
    EXPECT_TRUE(inkAt(p, one, 5, 5, kRed));
    EXPECT_EQ(at(p, one, 5, 8), kWhite);
    // The falling line obeys y = 10 - x, so (2, 8) is on it and (2, 2) is well below.
    EXPECT_TRUE(inkAt(p, four, 2, 8, kBlue));
    EXPECT_EQ(at(p, four, 2, 2), kWhite);
    EXPECT_GT(countIn(p, (four.box.left + four.box.right) / 2, four.box.top + 2, four.box.right - 2,
                      four.box.top + 30, dark), 20) << "the legend in the fourth";
    // The red line climbs towards this corner but is not dark, so it does not disturb the count.
    EXPECT_EQ(countIn(p, (one.box.left + one.box.right) / 2, one.box.top + 8, one.box.right - 20,
                      one.box.top + 30, dark), 0) << "no legend in the first";
    // Making a subplot again selects it; a full-size plot replaces the grid.
    s.run("subplot(2, 2, 1); hold on; plot([0 10], [10 0], 'b')");
    // Still four: selecting an existing cell must not append a fifth subplot.
    EXPECT_EQ(figure::figures().current().subplots.size(), 4u);
    EXPECT_NE(s.error("subplot(2, 2, 5)").find("exceeds"), std::string::npos);
}

TEST(FigureCommands, TextAndAxisOff)
{
    Script s;
    s.run("plot([0 10], [0 0]); ylim([0 10]); text(5, 5, 'HELLO')");
    const Picture p = s.print();
    const PlotLayout l = s.layout();
    const POINT q = l.toPixel(5, 5);
    // The text starts at its point and runs to the right, centred on it in height. The plotted
    // line lies at y = 0, far from this band.
    EXPECT_GT(countIn(p, q.x, q.y - 8, q.x + 60, q.y + 8, dark), 20);
    EXPECT_EQ(countIn(p, q.x - 60, q.y - 8, q.x - 2, q.y + 8, dark), 0);
    s.run("axis off");
    const Picture off = s.print();
    // The blue line along the bottom remains after the axes are hidden, which is why dark pixels
    // are counted and not everything that is no paper.
    EXPECT_EQ(countIn(off, 0, l.box.bottom - 1, l.box.right, l.box.bottom + 30, dark), 0) << "no box, ticks or labels";
}

TEST(FigureCommands, HandlesReadAndChangeProperties)
{
    Script s;
    s.run("h = plot(1:3, 'DisplayName', 'first'); set(h, 'Color', [1 0 0], 'MarkerSize', 9);");
    EXPECT_EQ(s.row("get(h, 'Color')"), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(s.scalar("get(h, 'MarkerSize')"), 9);
    // Neither plot nor set named a width, so this is the default.
    EXPECT_EQ(s.scalar("get(h, 'LineWidth')"), 1.5);
    s.run("d = get(h, 'DisplayName');");
    EXPECT_EQ(s.scalar("strcmp(d, 'first')"), 1);
    s.run("set(gca, 'XLim', [0 4], 'YScale', 'log')");
    EXPECT_EQ(s.row("get(gca, 'XLim')"), (std::vector<double>{0, 4}));
    EXPECT_EQ(s.scalar("strcmp(get(gca, 'YScale'), 'log')"), 1);
    EXPECT_EQ(s.scalar("get(gcf, 'Number')"), 1);
    // Each command must fail with a message containing the given fragment. The handle h has to
    // survive the failing plot commands, since later rows use it.
    struct Bad {
        const char *command;
        const char *message;
    } bad[] = {
        {"plot(1:3, 'LineWidth', -1)", "positive"},
        {"plot(1:3, 'Color', 'q')", "colour"},
        {"plot(1:3, 'LineWidth')", "no value"},
        {"set(h, 'Nonsense', 1)", "no property"},
        {"set(12345.5, 'Color', 'r')", "invalid or deleted"},
        {"set(h, 'Color', 'r', 'LineWidth', 0)", "positive"},
        {"axis([1 0 0 1])", "increasing"},
        {"xlim([0 Inf])", "finite"},
    };
    for (const auto &b : bad)
        EXPECT_NE(s.error(b.command).find(b.message), std::string::npos) << b.command << " -> " << s.error(b.command);
    // The failed set changed nothing.
    EXPECT_EQ(s.row("get(h, 'Color')"), (std::vector<double>{1, 0, 0}));
}

// The ink of the title, as a mask of dark pixels in the band above the axes.
std::vector<bool> titleInk(Script &s, const std::string &titleCommand)
{
    s.run("plot(1:3); " + titleCommand);
    const Picture p = s.print();
    const PlotLayout l = s.layout();
    std::vector<bool> ink;
    // The band stops two pixels above the box so that its frame is left out. Masks are filled row
    // by row over the full width, so two of them compare pixel for pixel as long as the box starts
    // at the same height.
    for (int y = 0; y < l.box.top - 2; ++y)
        for (int x = 0; x < p.width; ++x)
            ink.push_back(dark(p.at(x, y)));
    return ink;
}

int inked(const std::vector<bool> &mask)
{
    return int(std::count(mask.begin(), mask.end(), true));
}

TEST(FigureCommands, LabelsReadUtf8AndTex)
{
    Script s;
    // "Temperature (°C)" and an alpha, as a script saved as UTF-8 holds them.
    const auto utf8Degree = titleInk(s, "title('T (\xC2\xB0" "C)')");
    const auto texDegree = titleInk(s, "title('T (\\circC)')");
    // Without this, two titles that drew nothing would pass the comparison below as equal.
    EXPECT_GT(inked(utf8Degree), 30);
    EXPECT_EQ(utf8Degree, texDegree) << "the UTF-8 degree sign reads as one character";
    const auto utf8Alpha = titleInk(s, "title('\xCE\xB1 = 5')");
    const auto texAlpha = titleInk(s, "title('\\alpha = 5')");
    const auto latinA = titleInk(s, "title('a = 5')");
    EXPECT_EQ(utf8Alpha, texAlpha);
    EXPECT_NE(texAlpha, latinA) << "alpha is drawn as a Greek letter";
    // Raised and lowered text, and the interpreter turned off.
    const auto squared = titleInk(s, "title('x^2')");
    const auto plain = titleInk(s, "title('x2')");
    const auto literal = titleInk(s, "title('x^2', 'Interpreter', 'none')");
    EXPECT_NE(squared, plain);
    // Three characters drawn at full size must leave more ink than the two of the plain title.
    EXPECT_GT(inked(literal), inked(plain)) << "the caret is drawn";
    const auto braced = titleInk(s, "title('e_{max}')");
    const auto flat = titleInk(s, "title('emax')");
    EXPECT_NE(braced, flat);
    EXPECT_LT(inked(braced), inked(flat)) << "the lowered group is smaller";
    // Bytes that are no UTF-8 are read in the code page (1252 here: 0xB0 is the degree sign).
    if (GetACP() == 1252) {
        // The literal is split after \xB0 because a hex escape takes every hex digit that follows,
        // and C is one.
        EXPECT_EQ(titleInk(s, "title('T (\xB0" "C)')"), texDegree);
    }
}

TEST(FigureCommands, ResolutionScalesPixelsLinesAndText)
{
    Script s;
    s.run("plot([0 10], [5 5], 'r'); title('Scaled')");
    const Picture r100 = s.print(100), r200 = s.print(200);
    EXPECT_EQ(r100.width, 560);
    EXPECT_EQ(r100.height, 420);
    EXPECT_EQ(r200.width, 1120);
    EXPECT_EQ(r200.height, 840);
    // Each picture needs the layout of its own scale; the data point (5, 5) falls on different
    // pixels in the two.
    const PlotLayout l1 = s.layout(0, 1), l2 = s.layout(0, 2);
    EXPECT_TRUE(inkAt(r200, l2, 5, 5, kRed));
    // Counts what is not paper in a single column of 21 pixels centred on the line, blended edge
    // pixels included.
    auto thickness = [](const Picture &p, POINT q) {
        return countIn(p, q.x, q.y - 10, q.x, q.y + 10, [](uint32_t c) { return c != kWhite; });
    };
    const int thin = thickness(r100, l1.toPixel(5, 5)), thick = thickness(r200, l2.toPixel(5, 5));
    EXPECT_GE(thick, 2 * thin - 1);
    EXPECT_LE(thick, 2 * thin + 1);
    const int title1 = countIn(r100, 0, 0, r100.width - 1, l1.box.top - 2, dark);
    const int title2 = countIn(r200, 0, 0, r200.width - 1, l2.box.top - 2, dark);
    // Twice the size in both directions gives about four times the dark pixels; three leaves room
    // for edges that blend differently.
    EXPECT_GT(title2, 3 * title1) << "the text grows with the resolution";
    EXPECT_NE(s.error("print('-dpng', '-rX', 'x.png')").find("resolution"), std::string::npos);
    // At 100 dpi a figure prints one pixel per unit of its size, so 4000 by 3000 at 600 dpi would
    // need 24000 by 18000 pixels.
    EXPECT_NE(s.error("set(gcf, 'Position', [0 0 4000 3000]); print('-dpng', '-r600', 'x.png')").find("too large"),
              std::string::npos);
}

}  // namespace
