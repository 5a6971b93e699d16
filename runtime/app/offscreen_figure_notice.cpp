#include "offscreen_figure_notice.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "runtime/lang/builtins.h"

namespace {

constexpr const char *kNotice =
    "tarvek: there is no display, so figures are drawn off screen; save one with "
    "print -dpng FILE or saveas(gcf, FILE).\n";

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Wine shows windows when its graphics driver is a real one and the Unix
// side has a display to put them on.
bool wineHasDisplay()
{
    char driver[64] = "";
    DWORD size = sizeof driver;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", "Graphics", RRF_RT_REG_SZ, nullptr, driver,
                     &size) == ERROR_SUCCESS &&
        lstrcmpiA(driver, "null") == 0)
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

void noticeOffscreenFiguresOnFirstPlot()
{
    const lang::BuiltinEntry *plot = lang::findBuiltin("plot");
    if (!plot || !underWine() || wineHasDisplay()) return;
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
