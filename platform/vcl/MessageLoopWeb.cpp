// The browser's loop: the page calls one step per animation frame (a blocking loop would freeze
// the page). When the program terminates the steps stop and the page's Module.onQuit, if it has
// one, is called.
#include "vcl/MessageLoop.h"

#include "vcl/Forms.h"
#include "win/FrameReport.h"

#include <emscripten.h>

namespace vcl {
namespace {

void Frame(void* arg) {
    auto* app = static_cast<TApplication*>(arg);
    if (!app->Terminated()) {
        const win::frame_report::Timed timed(win::frame_report::Phase::Step);
        app->Step();
    }
    if (app->Terminated()) {
        emscripten_cancel_main_loop();
        EM_ASM(if (Module.onQuit) Module.onQuit(););
    }
}

} // namespace

void RunMessageLoop(TApplication& app) {
    // 0 frames per second: the browser's animation frames set the pace.
    emscripten_set_main_loop_arg(Frame, &app, 0, true);
}

} // namespace vcl
