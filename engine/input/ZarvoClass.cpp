#include "input/ZarvoClass.h"

#include "vcl/Forms.h"

#include <utility>

TWndProcControlClass::TWndProcControlClass(vcl::TCustomForm* AControl, TWndProcCallback ACallback)
    : FControl(AControl), FState(std::make_shared<THookState>()) {
    FState->OldWndProc = FControl->WindowProc;
    FState->Callback = std::move(ACallback);
    FControl->WindowProc = [state = FState](win::TMessage& Message) { WndProc(state, Message); };
}

TWndProcControlClass::~TWndProcControlClass() {
    FControl->WindowProc = FState->OldWndProc;
    FState->Active = false;
}

void TWndProcControlClass::WndProc(const std::shared_ptr<THookState>& State,
                                   win::TMessage& Message) {
    // Hold the state: the callback may replace the control's WindowProc, which frees the closure
    // that holds the caller's reference.
    const std::shared_ptr<THookState> keep = State;
    if (keep->Active) {
        if (keep->Callback) keep->Callback(Message, keep->OldWndProc);
    } else if (keep->OldWndProc) {
        // A hook removed out of order: pass the message on unchanged.
        keep->OldWndProc(Message);
    }
}
