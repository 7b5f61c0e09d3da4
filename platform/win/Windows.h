/// @file
/// The Windows kernel, USER and multimedia operations the engine uses, over SDL2.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONGLONG = int64_t;
using HINSTANCE = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

struct TRect {
    LONG Left = 0, Top = 0, Right = 0, Bottom = 0;
    LONG Width() const { return Right - Left; }
    LONG Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};
using RECT = TRect;

struct TPoint {
    LONG X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
using POINT = TPoint;

inline TRect Rect(LONG l, LONG t, LONG r, LONG b) {
    return TRect{l, t, r, b};
}
BOOL IntersectRect(TRect& dst, const TRect& a, const TRect& b);
BOOL IsRectEmpty(const TRect& r);

/// Window messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_USER = 0x0400;

/// WM_SIZE's WParam: the window was minimised, or shown again (restored or maximised).
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

/// Virtual-key codes delivered with WM_KEYDOWN / WM_KEYUP.
constexpr WORD VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B,
               VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
               VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
               VK_DELETE = 0x2E, VK_F1 = 0x70;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

/// A method that handles one message (the VCL's TWndMethod).
using TWndMethod = std::function<void(TMessage&)>;

/// A window: a form's SDL window, or a hidden message target without one (AllocateHWnd).
/// Messages for it go to Proc on the main thread.
struct Window;
using HWND = Window*;

/// Creates a message target. With a visible flag false and no SDL window it is a hidden window.
HWND CreateMessageWindow(TWndMethod proc);
/// Creates a window backed by a new hidden SDL window. Returns nullptr when no video is available.
HWND CreateSdlWindow(TWndMethod proc, const std::string& caption, int x, int y, int width,
                     int height);
/// Makes the window able to hold an OpenGL context, as a display device that draws with OpenGL
/// needs: a window made without one gets a new SDL window in its place, of the same caption,
/// place, size and state. False when the window has no SDL window or OpenGL is not to be had.
bool EnsureOpenGLWindow(HWND hwnd);
void DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
/// Replaces the procedure that receives the window's messages.
void SetWindowProc(HWND hwnd, TWndMethod proc);
/// The SDL window behind a form's window; nullptr for hidden windows.
SDL_Window* GetSdlWindow(HWND hwnd);
HWND FindWindowBySdlId(uint32_t sdlWindowId);

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL GetWindowRect(HWND hwnd, TRect& rect);
BOOL GetClientRect(HWND hwnd, TRect& rect);
/// Turns a point in desktop pixels (a cursor position) into the window's client pixels.
BOOL ScreenToClient(HWND hwnd, TPoint& point);
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004,
               SWP_NOACTIVATE = 0x0010, SWP_SHOWWINDOW = 0x0040;
inline const HWND HWND_TOP = nullptr;
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL ShowWindow(HWND hwnd, bool show);
bool IsWindowFocused(HWND hwnd);
bool IsWindowMinimized(HWND hwnd);

/// Window timers: WM_TIMER for (hwnd, id) every `elapse` ms, delivered on the main thread by the
/// application loop. At most one message per timer is pending; late ones merge.
uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, void* timerFunc);
BOOL KillTimer(HWND hwnd, uintptr_t id);

/// Clocks. The performance counter reads a replaceable clock; a frequency of 0 means "no counter".
struct PerformanceClock {
    int64_t frequency = 0;
    std::function<int64_t()> counter;
};
void SetPerformanceClock(PerformanceClock clock); ///< an empty counter restores SDL's clock
BOOL QueryPerformanceFrequency(int64_t& frequency);
BOOL QueryPerformanceCounter(int64_t& count);
namespace detail {
// The performance counter and its frequency as they are now, not an answer of a recorded session
// (for how long the loop waits, which does not change the program's path).
int64_t LiveCounter();
int64_t LiveFrequency();
} // namespace detail
void SetMillisecondClock(std::function<DWORD()> clock); ///< empty restores SDL's tick count
DWORD timeGetTime();
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
int TimePeriodDepth(); ///< timeBeginPeriod calls not yet matched by timeEndPeriod

/// Message boxes and process exit go through replaceable handlers.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ICONERROR = 0x10;
constexpr int IDOK = 1, IDCANCEL = 2;
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHandler(MessageBoxHandler handler); ///< empty restores the default
int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type);
using MessageBeepHandler = std::function<void(UINT)>;
void SetMessageBeepHandler(MessageBeepHandler handler);
BOOL MessageBeep(UINT type);
using ExitHandler = std::function<void(UINT code)>;
void SetExitHandler(ExitHandler handler); ///< empty restores std::exit
/// Ends the process with `code`. Returns only when a test handler chose not to end it.
void ExitProcess(UINT code);

/// The cursor display count: the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);
int CursorDisplayCount();
void ResetCursorDisplayCount(int count = 0);
/// The cursor position in display pixels (see Mouse.CursorPos).
BOOL GetCursorPos(TPoint& point);
using CursorPosHandler = std::function<TPoint()>;
void SetCursorPosHandler(CursorPosHandler handler); ///< tests place the cursor
/// While a full-screen device is active it maps positions inside its window to its display pixels.
using CursorTransform = std::function<TPoint(HWND window, TPoint windowPos)>;
void SetCursorTransform(CursorTransform transform);

/// The application loop's side: takes one SDL event (waiting for it when `wait`) and delivers it as
/// window messages. Returns false when there was no event.
bool PumpMessage(bool wait);
/// Waits for the next SDL event, or until the performance counter (QueryPerformanceCounter's)
/// reaches `counter`, whichever comes first, and delivers the event. Returns false when the time
/// came without one. The wait never outlasts the moment; one already past waits for nothing.
bool WaitMessageUntil(int64_t counter);
/// Called for SDL events that are not window messages (input devices watch these).
using EventObserver = std::function<void(const void* sdlEvent)>;
int AddEventObserver(EventObserver observer);
void RemoveEventObserver(int id);
/// Posts WM_QUIT-like wake-up so that a waiting loop returns.
void WakeMessageLoop();

/// SDL subsystems, started on first use. Returns false when the subsystem cannot start.
bool EnsureSdlEvents();
bool EnsureSdlVideo();
/// True while a video driver with a real display is available.
bool HasDisplay();
// True when no display could be opened although the program did not ask for a driver without
// one (SDL_VIDEODRIVER=offscreen or dummy, as tests do): SDL started no video or fell back to
// its off-screen driver, so nothing the program draws would be seen. No window is made then,
// and devices are refused.
bool DisplayMissing();
// The line that says so, naming the DISPLAY variable's value.
std::string NoDisplayMessage();

} // namespace win
