/*
 * Serves DirectInput devices from SDL. LoadDirectInput starts the SDL subsystems and installs the
 * entry point, which builds a DirectInput object over a new SdlBackend; the back end lists devices
 * by GUID and opens a source for the one asked for. Input reaches the sources two ways: they poll
 * SDL's state when read, and an event observer, added when a device is first opened, fills one
 * process-wide Monitor that the keyboard and mouse also read. The start flags and the live device
 * count are process-wide too, so FreeDirectInput stops the subsystems only once no SDL source is
 * left.
 */
#include "dinput8/DInput8Sdl.h"

#include "dinput8/DInput8MouseMotion.h"
#include "dinput8/DInput8Object.h"
#include "dinput8/DInput8Session.h"
#include "dinput8/DInput8Source.h"
#include "win/Session.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace dinput8::sdl {

namespace {

using detail::DeviceKind;

// Maps an SDL scancode to its DIK code, built at compile time. Entries not set here stay 0, which
// ReadKeys takes as a key without a code.
constexpr std::array<BYTE, SDL_NUM_SCANCODES> keyTable = [] {
    std::array<BYTE, SDL_NUM_SCANCODES> t{};
    const BYTE letters[26] = {DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I,
                              DIK_J, DIK_K, DIK_L, DIK_M, DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R,
                              DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z};
    // DIK codes follow the rows of the keyboard, not the alphabet, so the letters need a list,
    // while SDL's run from A to Z in order: i = 1 gives SDL_SCANCODE_B, which takes DIK_B.
    for (size_t i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = letters[i];
    // SDL numbers the digit row 1..9, 0; so do the scan codes.
    for (size_t i = 0; i < 10; ++i) t[SDL_SCANCODE_1 + i] = static_cast<BYTE>(DIK_1 + i);
    // F1 to F10 have consecutive DIK codes; F11 and later lie elsewhere and are listed in the
    // pairs below.
    for (size_t i = 0; i < 10; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<BYTE>(DIK_F1 + i);
    // Two scancodes may share a code, as the backslash and the non-US hash key do. ReadKeys sets
    // bytes and never clears them, so holding either one reports the shared key as down.
    const std::pair<SDL_Scancode, BYTE> pairs[] = {
        {SDL_SCANCODE_RETURN, DIK_RETURN},
        {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, DIK_BACK},
        {SDL_SCANCODE_TAB, DIK_TAB},
        {SDL_SCANCODE_SPACE, DIK_SPACE},
        {SDL_SCANCODE_MINUS, DIK_MINUS},
        {SDL_SCANCODE_EQUALS, DIK_EQUALS},
        {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
        {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
        {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
        {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
        {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
        {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
        {SDL_SCANCODE_GRAVE, DIK_GRAVE},
        {SDL_SCANCODE_COMMA, DIK_COMMA},
        {SDL_SCANCODE_PERIOD, DIK_PERIOD},
        {SDL_SCANCODE_SLASH, DIK_SLASH},
        {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
        {SDL_SCANCODE_F11, DIK_F11},
        {SDL_SCANCODE_F12, DIK_F12},
        {SDL_SCANCODE_F13, DIK_F13},
        {SDL_SCANCODE_F14, DIK_F14},
        {SDL_SCANCODE_F15, DIK_F15},
        {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
        {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
        {SDL_SCANCODE_PAUSE, DIK_PAUSE},
        {SDL_SCANCODE_INSERT, DIK_INSERT},
        {SDL_SCANCODE_HOME, DIK_HOME},
        {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
        {SDL_SCANCODE_DELETE, DIK_DELETE},
        {SDL_SCANCODE_END, DIK_END},
        {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
        {SDL_SCANCODE_RIGHT, DIK_RIGHT},
        {SDL_SCANCODE_LEFT, DIK_LEFT},
        {SDL_SCANCODE_DOWN, DIK_DOWN},
        {SDL_SCANCODE_UP, DIK_UP},
        {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
        {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
        {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
        {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
        {SDL_SCANCODE_KP_PLUS, DIK_ADD},
        {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
        {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
        {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
        {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
        {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
        {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
        {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
        {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
        {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
        {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
        {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
        {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
        {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
        {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
        {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
        {SDL_SCANCODE_APPLICATION, DIK_APPS},
        {SDL_SCANCODE_POWER, DIK_POWER},
        {SDL_SCANCODE_SLEEP, DIK_SLEEP},
        {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
        {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
        {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
        {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
        {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
        {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
        {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
        {SDL_SCANCODE_LALT, DIK_LMENU},
        {SDL_SCANCODE_LGUI, DIK_LWIN},
        {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
        {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
        {SDL_SCANCODE_RALT, DIK_RMENU},
        {SDL_SCANCODE_RGUI, DIK_RWIN},
        {SDL_SCANCODE_MUTE, DIK_MUTE},
        {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
        {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
        {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
        {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
        {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
        {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
        {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
        {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
        {SDL_SCANCODE_MAIL, DIK_MAIL},
        {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
        {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
        {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
        {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
        {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
        {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
        {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
        {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
        {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    };
    for (const auto& [sc, code] : pairs) t[sc] = code;
    return t;
}();

// Instance GUIDs of SDL joysticks: the SDL instance id in Data1 and a fixed tag in the rest.
constexpr GUID kJoystickTag{0, 0x4A53, 0x0008, {0x9A, 0x11, 0x2E, 0x5D, 0x4A, 0x4F, 0x59, 0x53}};

// Data1 is left out of the comparison because it carries the SDL instance id, which differs from
// joystick to joystick.
bool isJoystickGuid(REFGUID g) {
    return g.Data2 == kJoystickTag.Data2 && g.Data3 == kJoystickTag.Data3 &&
           std::memcmp(g.Data4, kJoystickTag.Data4, sizeof(g.Data4)) == 0;
}

// Watches the SDL events the application loop delivers. Events a program posts itself (tests,
// input injection) never reach SDL's own key and button state, so the keys and buttons seen in
// events are kept too, and a device reads a key as down when either says so.
struct Monitor {
    // 0 while no observer is registered.
    int observerId = 0;
    // Indexed by SDL scancode, not by DIK code.
    std::array<bool, SDL_NUM_SCANCODES> keys{};
    uint32_t buttons = 0; // SDL_BUTTON masks
    detail::MouseMotionFeed mice;
};

Monitor& monitor() {
    static Monitor m;
    return m;
}

int liveSdlDevices = 0;
// Set once the joystick subsystem runs. Until then ListDevices adds no controllers and OpenDevice
// refuses joystick GUIDs; the keyboard and mouse do not depend on it.
bool joystickStarted = false;
// May stay false while joystickStarted is true: controllers then work but report no haptics and
// refuse autocentering.
bool hapticStarted = false;

// Counts the SDL devices alive, so that the joystick subsystem is not stopped under them.
class SdlSource : public detail::Source {
public:
    SdlSource() { ++liveSdlDevices; }
    ~SdlSource() override { --liveSdlDevices; }
};

// Motion comes only from events, summed in motion_ between Start and Stop, while buttons are
// polled from SDL and combined with those seen in events.
class SdlMouse final : public SdlSource {
public:
    DeviceKind Kind() const override { return DeviceKind::Mouse; }
    std::string Name() const override { return "mouse"; }
    void Start() override { motion_.Start(); }
    void Stop() override { motion_.Stop(); }
    void ReadMouse(detail::MouseSample& sample) override {
        motion_.Take(sample);
        // Both operands are SDL button masks, so they can be merged bit by bit. SDL numbers middle
        // 2 and right 3, unlike the mouse state: a held right button is mask 4, matches
        // sdlButtons[1] and sets buttons[1].
        const uint32_t held = SDL_GetMouseState(nullptr, nullptr) | monitor().buttons;
        // Button order of the mouse state: left, right, middle, first extra.
        const int sdlButtons[4] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE,
                                   SDL_BUTTON_X1};
        for (int b = 0; b < 4; ++b) sample.buttons[b] = (held & SDL_BUTTON(sdlButtons[b])) != 0;
    }

private:
    detail::MouseMotion motion_{monitor().mice};
};

void observe(const void* event) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    Monitor& m = monitor();
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The scancode is used as an array index, so one past the end of the table is dropped
        // rather than stored.
        if (e.key.keysym.scancode < SDL_NUM_SCANCODES)
            m.keys[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
        break;
    case SDL_MOUSEMOTION:
        m.mice.Move(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEWHEEL:
        // With flipped scrolling SDL reports the opposite sign, so it is turned back: y = -1
        // flipped counts as one notch away from the user.
        m.mice.TurnWheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        m.buttons |= SDL_BUTTON(e.button.button);
        break;
    case SDL_MOUSEBUTTONUP:
        m.buttons &= ~Uint32(SDL_BUTTON(e.button.button));
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // SDL releases every key when the focus goes; so do the keys seen in events.
            m.keys.fill(false);
            // A release made while another window has the focus may never arrive here, and the
            // button would then read as held.
            m.buttons = 0;
            if (HWND hwnd = win::FindWindowBySdlId(e.window.windowID)) NotifyFocusLost(hwnd);
        }
        break;
    default:
        break;
    }
}

// Registers observe once however many devices are opened; a second registration would count each
// mouse movement twice.
void ensureObserver() {
    if (monitor().observerId == 0) monitor().observerId = win::AddEventObserver(observe);
}

class SdlKeyboard final : public SdlSource {
public:
    DeviceKind Kind() const override { return DeviceKind::Keyboard; }
    std::string Name() const override { return "keyboard"; }
    // Writes 0x80 for held keys and leaves the other bytes alone, so the caller has to pass an
    // array already cleared.
    void ReadKeys(BYTE (&keys)[256]) override {
        // Refreshes SDL's key state but leaves the events queued, so the application loop still
        // gets them.
        SDL_PumpEvents();
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        const Monitor& m = monitor();
        for (size_t sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
            const bool down = (sc < size_t(count) && state[sc]) || m.keys[sc];
            if (down && keyTable[sc]) keys[keyTable[sc]] = 0x80;
        }
    }
};

// Owns one opening of an SDL joystick. SDL counts openings, so several sources can hold the same
// joystick and each closes its own.
class SdlJoystick final : public SdlSource {
public:
    SdlJoystick(SDL_Joystick* joystick, SDL_JoystickID id) : joystick_(joystick), id_(id) {}
    ~SdlJoystick() override {
        if (haptic_) SDL_HapticClose(haptic_);
        SDL_JoystickClose(joystick_);
    }
    DeviceKind Kind() const override { return DeviceKind::Joystick; }
    std::string Name() const override { return "joystick" + std::to_string(id_); }
    bool Attached() const override { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }
    detail::JoystickCaps Caps() const override {
        detail::JoystickCaps caps;
        caps.devType = SDL_JoystickGetType(joystick_) == SDL_JOYSTICK_TYPE_GAMECONTROLLER
                           ? DI8DEVTYPE_GAMEPAD
                           : DI8DEVTYPE_JOYSTICK;
        // SDL returns a negative count on failure; without the clamp, -1 would become 4294967295
        // as a DWORD.
        caps.axes = static_cast<DWORD>(std::max(SDL_JoystickNumAxes(joystick_), 0));
        caps.buttons = static_cast<DWORD>(std::max(SDL_JoystickNumButtons(joystick_), 0));
        caps.povs = static_cast<DWORD>(std::max(SDL_JoystickNumHats(joystick_), 0));
        caps.haptic = hapticStarted && SDL_JoystickIsHaptic(joystick_) == 1;
        return caps;
    }
    void Update() override { SDL_JoystickUpdate(); }
    void ReadJoystick(detail::JoystickSample& sample) override {
        // The sample arrays have fixed sizes, so surplus axes, hats and buttons are ignored. A
        // failed count is negative and its loop then runs zero times; entries the joystick lacks
        // keep the caller's values.
        const int axes = std::min(SDL_JoystickNumAxes(joystick_), detail::kMaxAxes);
        for (int a = 0; a < axes; ++a) sample.axes[a] = SDL_JoystickGetAxis(joystick_, a);
        const int hats = std::min(SDL_JoystickNumHats(joystick_), detail::kMaxPovs);
        for (int h = 0; h < hats; ++h) sample.povs[h] = povOf(SDL_JoystickGetHat(joystick_, h));
        const int buttons = std::min(SDL_JoystickNumButtons(joystick_), detail::kMaxButtons);
        for (int b = 0; b < buttons; ++b) sample.buttons[b] = SDL_JoystickGetButton(joystick_, b);
    }
    // Opens the haptic device on the first request and keeps it until the source is destroyed. A
    // joystick that cannot autocenter answers DIERR_UNSUPPORTED, a failed command DIERR_GENERIC.
    HRESULT SetAutocenter(bool on) override {
        if (!haptic_) {
            if (!hapticStarted || SDL_JoystickIsHaptic(joystick_) != 1) return DIERR_UNSUPPORTED;
            haptic_ = SDL_HapticOpenFromJoystick(joystick_);
            if (!haptic_) return DIERR_UNSUPPORTED;
        }
        if (!(SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) return DIERR_UNSUPPORTED;
        return SDL_HapticSetAutocenter(haptic_, on ? 100 : 0) == 0 ? DI_OK : DIERR_GENERIC;
    }

private:
    // Hat positions as hundredths of degrees clockwise from north.
    static DWORD povOf(Uint8 hat) {
        // Each eighth of a turn is 4500: right is two eighths, 9000. Centred and any contradictory
        // combination, such as up with down, fall to the default.
        switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return detail::kPovCentred;
        }
    }

    SDL_Joystick* joystick_;
    SDL_JoystickID id_;
    SDL_Haptic* haptic_ = nullptr;
};

class SdlBackend final : public detail::Backend {
public:
    HRESULT ListDevices(DWORD devClass, std::vector<DIDEVICEINSTANCE>& out) override {
        detail::AddSystemDevices(devClass, out);
        // AddSystemDevices has already run, so a joystick subsystem that is not started shortens
        // the list but is not an error.
        if (!detail::WantsControllers(devClass) || !joystickStarted) return DI_OK;
        SDL_JoystickUpdate(); // picks up controllers plugged in since the last look
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0) continue;
            DIDEVICEINSTANCE inst;
            inst.guidInstance = JoystickInstanceGuid(id);
            const SDL_JoystickGUID product = SDL_JoystickGetDeviceGUID(i);
            static_assert(sizeof(product.data) == sizeof(GUID));
            std::memcpy(&inst.guidProduct, product.data, sizeof(GUID));
            inst.dwDevType = SDL_JoystickGetDeviceType(i) == SDL_JOYSTICK_TYPE_GAMECONTROLLER
                                 ? DI8DEVTYPE_GAMEPAD
                                 : DI8DEVTYPE_JOYSTICK;
            const char* name = SDL_JoystickNameForIndex(i);
            detail::CopyName(inst.tszInstanceName, name ? name : "Controller");
            detail::CopyName(inst.tszProductName, name ? name : "Controller");
            out.push_back(inst);
        }
        return DI_OK;
    }

    HRESULT OpenDevice(REFGUID guid, std::unique_ptr<detail::Source>& out) override {
        if (guid == GUID_SysKeyboard) {
            ensureObserver();
            out = std::make_unique<SdlKeyboard>();
            return DI_OK;
        }
        if (guid == GUID_SysMouse) {
            ensureObserver();
            out = std::make_unique<SdlMouse>();
            return DI_OK;
        }
        if (!isJoystickGuid(guid) || !joystickStarted) return DIERR_DEVICENOTREG;
        // The GUID holds an instance id but SDL opens by index, and indices shift as controllers
        // come and go, so the index is looked up anew each time. A GUID with Data1 = 5 opens
        // whichever index now reports id 5.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (id < 0 || static_cast<uint32_t>(id) != guid.Data1) continue;
            SDL_Joystick* joystick = SDL_JoystickOpen(i);
            if (!joystick) return DIERR_DEVICENOTREG;
            ensureObserver();
            out = std::make_unique<SdlJoystick>(joystick, id);
            return DI_OK;
        }
        return DIERR_DEVICENOTREG;
    }
};

} // namespace

BYTE KeyCodeFromSdlScancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return keyTable[static_cast<size_t>(scancode)];
}

// Id 3 gives Data1 = 3 and leaves the tag as it is, so isJoystickGuid accepts the result and
// OpenDevice can match the id again.
GUID JoystickInstanceGuid(int32_t sdlInstanceId) {
    GUID g = kJoystickTag;
    g.Data1 = static_cast<uint32_t>(sdlInstanceId);
    return g;
}

// The instance handle is ignored. Each call makes its own SdlBackend, yet all of them share the
// monitor and the subsystem flags.
HRESULT SdlDirectInput8Create(HINSTANCE, DWORD version, REFIID riid, IDirectInput8** out,
                              IUnknown* outer) {
    return detail::CreateDirectInput(detail::SessionBackend(std::make_shared<SdlBackend>()),
                                     version, riid, out, outer);
}

} // namespace dinput8::sdl

namespace dinput8 {

namespace sdl {

// Starts SDL's events and game controllers; false when they cannot start.
bool LoadLive() {
    if (!win::EnsureSdlEvents()) return false;
    if (!joystickStarted) {
        // Controllers keep reporting while no window of ours has the focus; background devices
        // need that, and foreground devices are cut off by their acquisition anyway.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
        joystickStarted = true;
        // Haptics are optional: a failure here only costs autocentering, so it does not fail the
        // load.
        hapticStarted = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    }
    return true;
}

} // namespace sdl

// Whether the input library could be started is an answer of the platform too: a replay starts
// no real device and takes the recorded answer.
bool LoadDirectInput() {
    const bool loaded =
        win::session::Answer(win::session::Tag::InputLoaded, [] { return sdl::LoadLive(); }) != 0;
    // On failure only the entry point installed here is withdrawn; a different one, such as a
    // scripted one, stays in place.
    if (loaded)
        DirectInput8Create = &sdl::SdlDirectInput8Create;
    else if (DirectInput8Create == &sdl::SdlDirectInput8Create)
        DirectInput8Create = nullptr;
    return loaded;
}

// Withdraws the entry point at once, whichever it is, but stops SDL's side only when no SDL source
// is alive. After the early return the flags stay set, so a later LoadLive does not start the
// subsystems a second time and a later call here can still stop them.
void FreeDirectInput() {
    DirectInput8Create = nullptr;
    if (sdl::liveSdlDevices > 0) return;
    if (sdl::monitor().observerId != 0) {
        win::RemoveEventObserver(sdl::monitor().observerId);
        sdl::monitor().observerId = 0;
    }
    if (sdl::hapticStarted) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (sdl::joystickStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    sdl::hapticStarted = sdl::joystickStarted = false;
}

} // namespace dinput8
