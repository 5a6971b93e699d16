/*
 * Runs figure windows on a second thread that pumps their messages while the host computes. The
 * host reaches that thread by sending messages to a hidden control window, which makes or destroys
 * a figure window and only then lets the host go on. After that the two sides meet in a
 * WindowState: show copies new axes in under the lock and invalidates the window, and the next
 * WM_PAINT renders that copy at the client size. Host and window each hold a reference to the
 * state, so it lasts until both have let go.
 */
#include "figure_window.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "figure_model.h"
#include "figure_render.h"

namespace figure {

// What the window thread draws from: a copy of the figure's axes taken
// when the host last changed them, so that the window can draw itself
// again at any size without touching the host's figure.
struct WindowState {
    // Guards what both threads touch once the window exists, above all subplots and changed. hwnd
    // needs no lock: only the host reads it, as the window procedure gets its own handle as an
    // argument.
    CRITICAL_SECTION lock;
    int number = 0;
    std::vector<Axes> subplots;
    bool changed = true;
    int figureWidth = 0, figureHeight = 0;  // the figure's own size, which the window was made for
    std::vector<uint32_t> pixels;           // the last picture, of the client area's size then
    int width = 0, height = 0;
    HWND hwnd = nullptr;
    // Atomic because the host reads it without the lock. Only WM_CLOSE sets it, so a window
    // destroyed at the host's request leaves it false.
    std::atomic<bool> closed{false};

    WindowState() { InitializeCriticalSection(&lock); }
    ~WindowState() { DeleteCriticalSection(&lock); }
};

namespace {

constexpr const wchar_t *kFigureClass = L"TarvekFigure";
// kCreateWindow carries the figure number in wp and a pointer to the host's shared_ptr in lp;
// kDestroyWindow carries the window handle in lp.
constexpr UINT kCreateWindow = WM_APP + 1, kDestroyWindow = WM_APP + 2;

class Locked {
public:
    explicit Locked(CRITICAL_SECTION &cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    ~Locked() { LeaveCriticalSection(&cs_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    CRITICAL_SECTION &cs_;
};

// Draws the copy of the figure again when it changed or the window took another size.
void redraw(HWND hwnd, WindowState &s)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    // The caller holds s.lock. The size compared is that of the last picture, so a repaint after
    // the window was merely covered reuses the stored pixels.
    if (!s.changed && w == s.width && h == s.height)
        return;
    // A minimised window has an empty client area; the last picture and the changed flag stay as
    // they are until it has a size again.
    if (w <= 0 || h <= 0)
        return;
    Figure copy(s.number);
    copy.subplots = s.subplots;
    copy.width = w;
    copy.height = h;
    auto picture = renderFigure(copy);
    // A failed render keeps the old picture and leaves changed set, so the next WM_PAINT tries
    // again.
    if (!picture)
        return;
    s.width = picture->width();
    s.height = picture->height();
    s.pixels.assign(picture->pixels(), picture->pixels() + size_t(s.width) * s.height);
    s.changed = false;
}

void paint(HWND hwnd, WindowState &s)
{
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region, so WM_PAINT does not come back at once even
    // when there is no picture to show.
    HDC dc = BeginPaint(hwnd, &ps);
    Locked guard(s.lock);
    redraw(hwnd, s);
    if (!s.pixels.empty()) {
        BITMAPINFO info{};
        // The negative height marks the rows as running from the top down.
        info.bmiHeader = {sizeof info.bmiHeader, s.width, -s.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(dc, 0, 0, s.width, s.height, 0, 0, 0, s.height, s.pixels.data(), &info,
                          DIB_RGB_COLORS);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK figureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_NCCREATE has stored the pointer; Windows sends WM_GETMINMAXINFO before that,
    // so the cases below test it.
    auto *state = reinterpret_cast<std::shared_ptr<WindowState> *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams));
        break;
    case WM_PAINT:
        if (state) {
            paint(hwnd, **state);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;  // the picture covers the whole client area
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_CLOSE:
        if (state)
            (*state)->closed = true;
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY:
        // Drops the window's reference to the state. This is the last message a window gets, so
        // nothing reads the pointer afterwards.
        delete state;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The hidden window through which the host thread asks the window thread
// to make and destroy figure windows, so that each window belongs to the
// thread that pumps its messages.
LRESULT CALLBACK controlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kCreateWindow) {
        auto *request = reinterpret_cast<std::shared_ptr<WindowState> *>(lp);
        const auto &s = **request;
        const std::wstring title = L"Figure " + std::to_wstring(wp);
        RECT r{0, 0, s.figureWidth, s.figureHeight};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        // The window gets a shared_ptr of its own, because the one in the request is a local
        // variable of the waiting host.
        auto *owned = new std::shared_ptr<WindowState>(*request);
        HWND w = CreateWindowExW(0, kFigureClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), owned);
        if (!w)
            delete owned;
        return reinterpret_cast<LRESULT>(w);
    }
    if (msg == kDestroyWindow) {
        HWND w = reinterpret_cast<HWND>(lp);
        if (IsWindow(w))
            DestroyWindow(w);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Lives on the stack of the host thread inside controlWindow, so the window thread may use it only
// until it signals ready.
struct ThreadStart {
    HANDLE ready;
    HWND control = nullptr;
};

DWORD WINAPI windowThread(void *param)
{
    auto *start = static_cast<ThreadStart *>(param);
    WNDCLASSW figureClass{};
    figureClass.lpfnWndProc = figureProc;
    figureClass.hInstance = GetModuleHandleW(nullptr);
    figureClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    figureClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    figureClass.lpszClassName = kFigureClass;
    RegisterClassW(&figureClass);
    WNDCLASSW controlClass{};
    controlClass.lpfnWndProc = controlProc;
    controlClass.hInstance = GetModuleHandleW(nullptr);
    controlClass.lpszClassName = L"TarvekFigureControl";
    RegisterClassW(&controlClass);
    HWND control = CreateWindowExW(0, controlClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, controlClass.hInstance, nullptr);
    start->control = control;
    // The control handle must be stored before this, and start must not be touched after it, as
    // the host may already have returned.
    SetEvent(start->ready);
    MSG msg;
    // GetMessageW gives -1 on an error, which ends the loop just as WM_QUIT does. Closing a figure
    // posts no WM_QUIT, so the thread stays for later figures.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// Started on first use; it lives as long as the process.
HWND controlWindow()
{
    static HWND control = [] {
        ThreadStart start{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        if (!start.ready)
            return HWND(nullptr);
        HANDLE thread = CreateThread(nullptr, 0, windowThread, &start, 0, nullptr);
        if (thread) {
            // Waiting for the thread as well keeps the host from hanging should the thread end
            // before it signals.
            HANDLE both[] = {start.ready, thread};
            WaitForMultipleObjects(2, both, FALSE, INFINITE);
            CloseHandle(thread);
        }
        CloseHandle(start.ready);
        return start.control;
    }();
    return control;
}

}  // namespace

bool hasDisplay()
{
    static const bool display = [] {
        wchar_t driver[64] = L"";
        DWORD size = sizeof driver;
        // Without this registry value, as on ordinary Windows, a display is assumed; only the
        // driver name "null" says otherwise.
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", L"Graphics", RRF_RT_REG_SZ,
                         nullptr, driver, &size) != ERROR_SUCCESS)
            return true;
        return _wcsicmp(driver, L"null") != 0;
    }();
    return display;
}

FigureWindow::FigureWindow(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

FigureWindow::~FigureWindow()
{
    // DestroyWindow works only on the thread that made the window, so the request goes through the
    // control window.
    if (HWND control = controlWindow())
        SendMessageW(control, kDestroyWindow, 0, reinterpret_cast<LPARAM>(state_->hwnd));
}

void FigureWindow::show(const Figure &figure)
{
    bool resized = false;
    {
        // The lock ends with this block: SetWindowPos below waits for the window thread, which may
        // itself be waiting for the lock in paint.
        Locked guard(state_->lock);
        state_->subplots = figure.subplots;
        state_->changed = true;
        // Compared with the figure's previous size, not the window's, so a window the user has
        // resized keeps its size while the figure's stays the same.
        resized = figure.width != state_->figureWidth || figure.height != state_->figureHeight;
        state_->figureWidth = figure.width;
        state_->figureHeight = figure.height;
    }
    // A new size for the figure (set(gcf, 'Position', ...)) is a new size for its window.
    if (resized) {
        RECT r{0, 0, figure.width, figure.height};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(state_->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(state_->hwnd, nullptr, FALSE);
}

bool FigureWindow::closedByUser() const { return state_->closed; }

std::unique_ptr<FigureWindow> openFigureWindow(const Figure &figure)
{
    if (!hasDisplay())
        return nullptr;
    HWND control = controlWindow();
    if (!control)
        return nullptr;
    auto state = std::make_shared<WindowState>();
    state->number = figure.number;
    state->subplots = figure.subplots;
    state->figureWidth = figure.width;
    state->figureHeight = figure.height;
    // SendMessageW returns only after controlProc has finished, so the address of the local state
    // stays valid throughout.
    HWND w = reinterpret_cast<HWND>(SendMessageW(control, kCreateWindow, figure.number,
                                                 reinterpret_cast<LPARAM>(&state)));
    if (!w)
        return nullptr;
    state->hwnd = w;
    return std::make_unique<FigureWindow>(std::move(state));
}

}  // namespace figure
