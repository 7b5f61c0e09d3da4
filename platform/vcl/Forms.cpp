/*
 * Runs the program's windows and its message flow. A form creates its window on first use, and the
 * window's messages go through WindowProc to WndProc and from there to the event handlers.
 * Construction has two phases: the constructor sets up only the font and the hook, and
 * AfterConstruction reads the stored settings and fires OnCreate. The application pumps messages
 * and idles in between, and an exception that reaches its loop is reported and the loop goes on.
 * Terminate sets a flag that the loop checks between steps.
 */
#include "vcl/Forms.h"

#include "vcl/MessageLoop.h"
#include "vcl/Streaming.h"
#include "vcl/TypInfo.h"
#include "win/Session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vcl {

TApplication* Application = new TApplication(nullptr);
TMouse Mouse;

win::TPoint TMouse::CursorPos() const {
    win::TPoint p;
    win::GetCursorPos(p);
    return p;
}

win::HWND AllocateHWnd(win::TWndMethod method) {
    // Started here as well, so that a component can allocate its message window before
    // TApplication::Initialize has run.
    win::EnsureSdlEvents();
    return win::CreateMessageWindow(std::move(method));
}

void DeallocateHWnd(win::HWND wnd) {
    win::DestroyWindow(wnd);
}

// ---- TCustomForm ---------------------------------------------------------------------------

const TClassInfo& TCustomForm::StaticClass() {
    // Built on the first call, so it does not depend on the order in which static objects of other
    // source files are constructed.
    static const TClassInfo info = [] {
        return ClassBuilder<TCustomForm, TComponent>("TCustomForm")
            .Prop("Left", &TCustomForm::Left)
            .Prop("Top", &TCustomForm::Top)
            .Prop("Width", &TCustomForm::Width, &TCustomForm::SetWidth)
            .Prop("Height", &TCustomForm::Height, &TCustomForm::SetHeight)
            .Prop("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption)
            .Prop("Color", &TCustomForm::Color)
            .Object("Font", &TCustomForm::Font)
            .Prop("OldCreateOrder", &TCustomForm::OldCreateOrder)
            .Event("OnClose", &TCustomForm::OnClose)
            .Event("OnCreate", &TCustomForm::OnCreate)
            .Event("OnDestroy", &TCustomForm::OnDestroy)
            .Event("OnKeyDown", &TCustomForm::OnKeyDown)
            .Event("OnKeyUp", &TCustomForm::OnKeyUp)
            .Build();
    }();
    return info;
}

const TClassInfo& TForm::StaticClass() {
    static const TClassInfo info = ClassBuilder<TForm, TCustomForm>("TForm").Build();
    return info;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TComponent(AOwner) {
    Font = new TFont;
    // The lambda makes a virtual call when a message arrives, so an override of WndProc in a
    // derived form is reached although it is set up in this constructor.
    WindowProc = [this](win::TMessage& m) { WndProc(m); };
}

TCustomForm::~TCustomForm() {
    // Runs first, while the components, the window and the font still exist for the handler to
    // use. An exception may not leave a destructor, which would end the program, so it is reported
    // here.
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
    // Components go while the window still exists: some restore it on their way out.
    DestroyComponents();
    // Run and HandleException use MainForm, so it must not go on pointing at a deleted form.
    if (Application && Application->MainForm == this) Application->MainForm = nullptr;
    // The window's procedure captures this form, so the window has to go before the form's members
    // do.
    win::DestroyWindow(handle_);
    handle_ = nullptr;
    delete Font;
}

void TCustomForm::AfterConstruction() {
    TComponent::AfterConstruction();
    // Called here and not in the constructor, where a virtual call would not yet reach the derived
    // form's override. An error in the description is not caught here and goes on to the caller.
    const std::string text = FormDescription();
    if (!text.empty()) ReadFormFromText(*this, text);
    // A failing create handler is reported the standard way; the form stays, as far as it got.
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            Application->HandleException(this);
        }
    }
}

win::HWND TCustomForm::Handle() {
    if (!handle_) createHandle();
    return handle_;
}

void TCustomForm::createHandle() {
    // The window keeps this one procedure for life, and WindowProc is looked up again for each
    // message. A hook installed after the window was created therefore takes effect with the next
    // message.
    auto proc = [this](win::TMessage& m) {
        // Copy: a hook may replace WindowProc while the message is handled.
        win::TWndMethod p = WindowProc;
        if (p) p(m);
    };
    // handle_ is still null here, so ClientWidth and ClientHeight return the stored sizes: a form
    // with nothing set asks for 320 by 240.
    handle_ = win::CreateSdlWindow(proc, caption_, Left, Top, ClientWidth(), ClientHeight());
    if (!handle_) {
        // No display: the form still gets a window handle so messages and devices that need
        // no screen keep working.
        handle_ = win::CreateMessageWindow(proc);
    }
    // Sent only after handle_ is set. A WM_CREATE handler that calls Handle() gets this window;
    // with handle_ still null it would create a second one.
    win::SendMessageA(handle_, win::WM_CREATE, 0, 0);
}

void TCustomForm::WndProc(win::TMessage& message) {
    switch (message.Msg) {
    case win::WM_KEYDOWN:
    case win::WM_KEYUP: {
        uint16_t key = static_cast<uint16_t>(message.WParam);
        const TKeyEvent& ev = message.Msg == win::WM_KEYDOWN ? OnKeyDown : OnKeyUp;
        if (ev) ev(this, key, 0);
        break;
    }
    case win::WM_CLOSE:
        // WM_CLOSE does not go on to the default procedure: Close alone decides whether the window
        // hides, the program ends or nothing happens.
        Close();
        break;
    default:
        message.Result = win::DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
        break;
    }
}

void TCustomForm::Show() {
    // Set before Handle() may create the window, so a WM_CREATE handler already sees Visible() as
    // true.
    visible_ = true;
    win::ShowWindow(Handle(), true);
}

void TCustomForm::Hide() {
    visible_ = false;
    // A window that was never created is not created just to be hidden.
    if (handle_) win::ShowWindow(handle_, false);
}

void TCustomForm::Close() {
    // The handler gets the action by reference and can change it. Without a handler it stays
    // caHide, which hides an ordinary form but ends the program for the main form, where any
    // action other than caNone means Terminate.
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (Application->MainForm == this) {
        Application->Terminate();
    } else if (action == caHide) {
        Hide();
    }
}

void TCustomForm::SetWidth(int32_t value) {
    width_ = value;
}
void TCustomForm::SetHeight(int32_t value) {
    height_ = value;
}

win::TPoint TCustomForm::ScreenToClient(win::TPoint point) {
    win::ScreenToClient(Handle(), point);
    return point;
}

int32_t TCustomForm::ClientWidth() const {
    // The real window has the last word. Before it exists, the client width that was set counts,
    // and if none was set (0), Width does.
    win::TRect r;
    if (handle_ && win::GetClientRect(handle_, r)) return r.Width();
    return clientWidth_ > 0 ? clientWidth_ : width_;
}

int32_t TCustomForm::ClientHeight() const {
    win::TRect r;
    if (handle_ && win::GetClientRect(handle_, r)) return r.Height();
    return clientHeight_ > 0 ? clientHeight_ : height_;
}

void TCustomForm::SetClientWidth(int32_t value) {
    clientWidth_ = value;
    if (handle_) {
        win::TRect r;
        win::GetWindowRect(handle_, r);
        win::TRect c;
        win::GetClientRect(handle_, c);
        // SetWindowPos takes the outer size, so the frame is added: with a window 336 wide and a
        // client area of 320 the frame is 16, and asking for 400 sets 416. Position and stacking
        // stay as they are.
        win::SetWindowPos(handle_, nullptr, 0, 0, value + (r.Width() - c.Width()), r.Height(),
                          win::SWP_NOMOVE | win::SWP_NOZORDER);
    }
}

void TCustomForm::SetClientHeight(int32_t value) {
    clientHeight_ = value;
    if (handle_) {
        win::TRect r;
        win::GetWindowRect(handle_, r);
        win::TRect c;
        win::GetClientRect(handle_, c);
        // The same sum for the height: an outer height of 279 over a client height of 240 gives 39
        // for frame and title, so 300 becomes 339.
        win::SetWindowPos(handle_, nullptr, 0, 0, r.Width(), value + (r.Height() - c.Height()),
                          win::SWP_NOMOVE | win::SWP_NOZORDER);
    }
}

void TCustomForm::SetCaption(const std::string& caption) {
    caption_ = caption;
}

// ---- TApplication --------------------------------------------------------------------------

const TClassInfo& TApplication::StaticClass() {
    static const TClassInfo info = ClassBuilder<TApplication, TComponent>("TApplication").Build();
    return info;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    // A replay file is read, and refused if it cannot be replayed, before anything runs.
    win::session::CurrentMode();
    win::EnsureSdlEvents();
}

void TApplication::Run() {
    if (MainForm) MainForm->Show();
    RunMessageLoop(*this);
}

void TApplication::HandleMessage() {
    try {
        // Idling starts only when no message was pending, so waiting input is handled before
        // OnIdle runs again.
        if (!win::PumpMessage(false)) idle();
    } catch (...) {
        HandleException(this);
    }
}

// With Done left true the loop sleeps until a message comes; with Done false it goes round again
// at once, unless the handler said when it next has something to do.
void TApplication::idle() {
    bool done = true;
    // A moment asked for in an earlier pass must not count in this one.
    idleUntil_.reset();
    if (OnIdle) OnIdle(this, done);
    // The handler may have called Terminate; the loop then ends at once and does not wait for
    // another message.
    if (terminated_) return;
    if (done)
        win::PumpMessage(true);
    else if (idleUntil_)
        win::WaitMessageUntil(*idleUntil_);
}

void TApplication::IdleUntil(int64_t Counter) {
    // Requests of 500, 300 and 400 in one pass leave 300, so no one who asked is woken late.
    if (!idleUntil_ || Counter < *idleUntil_) idleUntil_ = Counter;
}

void TApplication::Step() {
    ProcessMessages();
    idleUntil_.reset();
    if (terminated_ || !OnIdle) return;
    try {
        // The handler needs a variable to write to, but the answer is ignored because a step never
        // waits.
        bool done = true;
        OnIdle(this, done);
    } catch (...) {
        HandleException(this);
    }
}

void TApplication::ProcessMessages() {
    for (;;) {
        bool got = false;
        try {
            got = win::PumpMessage(false);
        } catch (...) {
            HandleException(this);
            // An exception came from a message that was being handled, so others may still be
            // queued. Leaving this false would end the pass early.
            got = true;
        }
        if (!got) break;
    }
}

void TApplication::Terminate() {
    // The flag is set before the wake-up, so a loop that was asleep finds it when it looks.
    terminated_ = true;
    win::WakeMessageLoop();
}

void TApplication::HandleException(TObject* Sender) {
    std::string message = "Unknown exception";
    // There is a current exception only while a catch block is active, so this is called from
    // inside one. Throwing it again recovers its type; one not derived from std::exception keeps
    // the general text.
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    if (OnException) {
        OnException(Sender, message);
        return;
    }
    std::string text = message;
    // "File not found" is shown as "File not found."; OnException above gets the message without
    // the added full stop.
    if (!text.empty() && text.back() != '.') text += '.';
    std::fprintf(stderr, "%s: %s\n", Title().c_str(), text.c_str());
    // A hidden owner would hide the box with it.
    win::MessageBoxA(MainForm && MainForm->HandleAllocated() && MainForm->Visible()
                         ? MainForm->Handle()
                         : nullptr,
                     text, Title(), win::MB_OK);
}

std::string TApplication::ExeName() const {
    // With an error code the call does not throw on a failed lookup but gives an empty name, for
    // which Title falls back to "Application".
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string TApplication::Title() const {
    std::string name = ExtractFileName(ExeName());
    return name.empty() ? std::string("Application") : name;
}

void TApplication::Reset() {
    terminated_ = false;
    // The form is only forgotten here, not deleted.
    MainForm = nullptr;
    OnIdle = nullptr;
    OnException = nullptr;
}

} // namespace vcl
