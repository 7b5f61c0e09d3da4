// Message boxes, the beep and the end of the process, each through a replaceable handler so that
// tests observe them instead of a person.
#include "win/Windows.h"

#include "win/Session.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace win {

namespace {

MessageBoxHandler messageBoxHandler;
MessageBeepHandler messageBeepHandler;
ExitHandler exitHandler;

} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    messageBoxHandler = std::move(handler);
}

namespace {

int LiveMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (messageBoxHandler) return messageBoxHandler(owner, text, caption, type);
    if (HasDisplay()) {
        const SDL_MessageBoxButtonData okCancel[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}};
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.window = GetSdlWindow(owner);
        data.title = caption.c_str();
        data.message = text.c_str();
        data.numbuttons = (type & MB_OKCANCEL) ? 2 : 1;
        data.buttons = okCancel;
        int pressed = IDOK;
        if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

} // namespace

// The button pressed is an answer of a recorded session (win/Session.h); a replay shows the text
// on the error stream and takes the recorded button.
int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (session::CurrentMode() == session::Mode::Replay)
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return static_cast<int>(session::Answer(
        session::Tag::MessageBox, [&] { return LiveMessageBox(owner, text, caption, type); }));
}

void SetMessageBeepHandler(MessageBeepHandler handler) {
    messageBeepHandler = std::move(handler);
}

BOOL MessageBeep(UINT type) {
    if (messageBeepHandler) {
        messageBeepHandler(type);
    } else {
        std::fputc('\a', stderr);
    }
    return TRUE;
}

void SetExitHandler(ExitHandler handler) {
    exitHandler = std::move(handler);
}

void ExitProcess(UINT code) {
    if (exitHandler) {
        exitHandler(code);
        return;
    }
    session::ProgramExits(static_cast<int>(code));
    std::exit(static_cast<int>(code));
}

} // namespace win
