/*
 * Puts a wrapper in place of the registered `plot`; it prints the notice on its first call, then
 * passes each call on to the earlier function.
 */
#include "offscreen_figure_notice.h"

#include <cstdio>

#include "runtime/figure/figure_window.h"
#include "runtime/lang/builtins.h"

namespace {

constexpr const char *kNotice =
    "tarvek: there is no display, so figures are drawn off screen; save one with "
    "print -dpng FILE or saveas(gcf, FILE).\n";

}  // namespace

void noticeOffscreenFiguresOnFirstPlot()
{
    const lang::BuiltinEntry *plot = lang::findBuiltin("plot");
    if (!plot || figure::hasDisplay()) return;
    // The closure copies the old function before `plot` is registered again; `told` is set before
    // drawing, so a first plot that fails still counts.
    lang::registerBuiltin("plot", [draw = plot->fn, told = false](lang::Context &ctx, std::vector<lang::Value> &args,
                                                                   int nargout) mutable {
        if (!told) {
            told = true;
            std::fflush(stdout);
            std::fputs(kNotice, stderr);
            std::fflush(stderr);
        }
        return draw(ctx, args, nargout);
    }, plot->commandSyntax);
}
