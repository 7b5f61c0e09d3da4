// The cursor: its display count and its position, which tests and full-screen devices may supply.
#include "win/Windows.h"

#include "win/Session.h"
#include "win/WindowsInternal.h"

#include <SDL.h>

#include <utility>

namespace win {

namespace {

int cursorCount = 0;
CursorPosHandler cursorPosHandler;
CursorTransform cursorTransform;

} // namespace

int ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

int CursorDisplayCount() {
    return cursorCount;
}
void ResetCursorDisplayCount(int count) {
    cursorCount = count;
}

// Where the cursor is, asked of the handler or SDL.
static BOOL LiveCursorPos(TPoint& point) {
    if (cursorPosHandler) {
        point = cursorPosHandler();
        return TRUE;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return FALSE;
    // Over one of our windows the position comes from its own events; the global query can lag
    // behind them (it follows the server's raw motion, which synthetic input does not make).
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (cursorTransform) {
            point = cursorTransform(FindWindowBySdlId(SDL_GetWindowID(focus)), TPoint{x, y});
        } else {
            int wx = 0, wy = 0;
            detail::WindowPosition(focus, wx, wy);
            point = TPoint{wx + x, wy + y};
        }
        return TRUE;
    }
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point = TPoint{x, y};
    return TRUE;
}

// The position is an answer of a recorded session (win/Session.h).
BOOL GetCursorPos(TPoint& point) {
    int32_t answer[3] = {};
    session::AnswerBytes(session::Tag::CursorPos, answer, sizeof answer, [&] {
        TPoint live{};
        answer[0] = LiveCursorPos(live);
        answer[1] = live.X;
        answer[2] = live.Y;
    });
    if (answer[0]) point = TPoint{answer[1], answer[2]};
    return answer[0];
}

void SetCursorPosHandler(CursorPosHandler handler) {
    cursorPosHandler = std::move(handler);
}
void SetCursorTransform(CursorTransform transform) {
    cursorTransform = std::move(transform);
}

} // namespace win
