/*
 * Replaces the DirectInput entry point with one that builds the real DirectInput object over
 * devices scripted in memory. The setters of ScriptedInput write to a State; ScriptedBackend lists
 * and opens devices from it, and the keyboard, mouse and controller sources read it when asked for
 * input. Creation is logged in scriptedCreate, listing and opening in the back end, and device
 * calls in the wrapper from RecordingDirectInput. The State is shared, so devices that outlive the
 * ScriptedInput still read valid data.
 */
#include "support/ScriptedInput.h"

#include "dinput8/DInput8Device.h"
#include "dinput8/DInput8MouseMotion.h"
#include "dinput8/DInput8Object.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace dinput8::scripted {

namespace {

using detail::DeviceKind;

// Instance GUIDs of scripted controllers: the controller id in Data1 and a fixed tag.
constexpr GUID kControllerTag{0, 0x5343, 0x0008, {0x9A, 0x11, 0x2E, 0x5D, 0x53, 0x43, 0x52, 0x50}};

// Data1 is left out because it holds the id. A match therefore says nothing about whether that
// controller is attached.
bool isControllerGuid(REFGUID g) {
    return g.Data2 == kControllerTag.Data2 && g.Data3 == kControllerTag.Data3 &&
           std::memcmp(g.Data4, kControllerTag.Data4, sizeof(g.Data4)) == 0;
}

// Id 3 gives the tag with Data1 set to 3, which deviceName turns back into "controller3".
GUID controllerGuid(int id) {
    GUID g = kControllerTag;
    g.Data1 = static_cast<uint32_t>(id);
    return g;
}

std::string controllerName(int id) {
    return "controller" + std::to_string(id);
}

// The name calls on the device made from `guid` are logged under.
std::string deviceName(REFGUID guid) {
    if (guid == GUID_SysKeyboard) return "keyboard";
    if (guid == GUID_SysMouse) return "mouse";
    if (isControllerGuid(guid)) return controllerName(static_cast<int>(guid.Data1));
    // Even a GUID that can't be opened gets a name, so the failed attempt can be logged.
    return "unknown";
}

} // namespace

// What a test has set on one attached controller. `buttons` gets its size from `desc` on
// attaching, while the axis and POV arrays have a fixed size.
struct Controller {
    ControllerDesc desc;
    int axes[detail::kMaxAxes] = {};
    // Each entry is spelled out because one left out would start at 0, which is a direction (up)
    // and not centred. Raising kMaxPovs needs more entries here.
    DWORD povs[detail::kMaxPovs] = {detail::kPovCentred, detail::kPovCentred, detail::kPovCentred,
                                    detail::kPovCentred};
    std::vector<bool> buttons;
};

// All that a test scripts, shared by the ScriptedInput, its back ends and its sources.
// `controllers` and `order` must hold the same ids and change together: ListDevices looks up each
// id of `order` with at(), which throws when one is missing.
struct State {
    std::array<bool, 256> keys{};
    bool mouseButtons[4] = {};
    detail::MouseMotionFeed mice;
    std::map<int, Controller> controllers; // attached ones
    std::vector<int> order;                // enumeration order
    // Only counts up, so a controller that is detached and attached again gets a new id, and with
    // it a new name and GUID.
    int nextId = 0;
    // Windows without an entry follow `defaultFocus`.
    std::map<HWND, bool> focus;
    bool defaultFocus = true;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // Both counts are kept by the constructors and destructors of the sources and back ends, so
    // they follow object lifetimes and not the log.
    int liveDevices = 0;
    int liveDirectInputs = 0;
};

namespace {

// The state new DirectInput objects are built on. While it is null, scriptedCreate answers
// DIERR_GENERIC.
std::shared_ptr<State> current;

class ScriptedSource : public detail::Source {
public:
    ScriptedSource(std::shared_ptr<State> state, std::string name)
        : state_(std::move(state)), name_(std::move(name)) {
        ++state_->liveDevices;
    }
    ~ScriptedSource() override { --state_->liveDevices; }
    std::string Name() const override { return name_; }
    // The address of the state marks which script a source belongs to; LoseAcquisition compares it
    // to leave devices of another script alone.
    const void* Tag() const override { return state_.get(); }

protected:
    std::shared_ptr<State> state_;
    std::string name_;
};

class ScriptedKeyboard final : public ScriptedSource {
public:
    explicit ScriptedKeyboard(std::shared_ptr<State> state)
        : ScriptedSource(std::move(state), "keyboard") {}
    DeviceKind Kind() const override { return DeviceKind::Keyboard; }
    void ReadKeys(BYTE (&keys)[256]) override {
        // Writes only the keys that are down, with the high bit DirectInput uses for them. The
        // rest keep what the caller passed, so `keys` must come in cleared.
        for (size_t k = 0; k < 256; ++k)
            if (state_->keys[k]) keys[k] = 0x80;
    }
};

class ScriptedMouse final : public ScriptedSource {
public:
    // Reads the feed from `state_` and not from `state`, which has already been moved into the
    // base class at this point.
    explicit ScriptedMouse(std::shared_ptr<State> state)
        : ScriptedSource(std::move(state), "mouse"), motion_(state_->mice) {}
    DeviceKind Kind() const override { return DeviceKind::Mouse; }
    void Start() override { motion_.Start(); }
    void Stop() override { motion_.Stop(); }
    void ReadMouse(detail::MouseSample& sample) override {
        motion_.Take(sample);
        // Motion comes through this device's own `motion_`, while buttons are read directly as
        // they stand now.
        for (int b = 0; b < 4; ++b) sample.buttons[b] = state_->mouseButtons[b];
    }

private:
    detail::MouseMotion motion_;
};

class ScriptedController final : public ScriptedSource {
public:
    ScriptedController(std::shared_ptr<State> state, int id)
        : ScriptedSource(std::move(state), controllerName(id)), id_(id) {}
    DeviceKind Kind() const override { return DeviceKind::Joystick; }
    bool Attached() const override { return state_->controllers.count(id_) != 0; }
    detail::JoystickCaps Caps() const override {
        detail::JoystickCaps caps;
        // A detached controller keeps answering with what it had.
        if (auto it = state_->controllers.find(id_); it != state_->controllers.end())
            desc_ = it->second.desc;
        caps.devType = DI8DEVTYPE_GAMEPAD;
        caps.axes = desc_.axes;
        caps.buttons = desc_.buttons;
        caps.povs = desc_.povs;
        caps.haptic = desc_.haptic;
        return caps;
    }
    void ReadJoystick(detail::JoystickSample& sample) override {
        auto it = state_->controllers.find(id_);
        // A detached controller leaves the sample as the caller prepared it.
        if (it == state_->controllers.end()) return;
        const Controller& c = it->second;
        std::copy(std::begin(c.axes), std::end(c.axes), sample.axes);
        std::copy(std::begin(c.povs), std::end(c.povs), sample.povs);
        // Stops at the smaller of the two counts: a controller with 10 buttons sets entries 0 to
        // 9, and one described with more than kMaxButtons is cut there.
        for (size_t b = 0; b < c.buttons.size() && b < detail::kMaxButtons; ++b)
            sample.buttons[b] = c.buttons[b];
    }
    // The requested setting is ignored; only `haptic` decides the answer. Going through Caps keeps
    // that answer available after a detach.
    HRESULT SetAutocenter(bool) override { return Caps().haptic ? DI_OK : DIERR_UNSUPPORTED; }

private:
    int id_;
    // Mutable because Caps is const yet refreshes this copy. It holds the description as of the
    // last Caps call made while the controller was attached.
    mutable ControllerDesc desc_;
};

// Lists and opens the script's devices, logging both (after the DirectInput object has checked
// the arguments, as the calls reach a back end).
class ScriptedBackend final : public detail::Backend {
public:
    explicit ScriptedBackend(std::shared_ptr<State> state) : state_(std::move(state)) {
        ++state_->liveDirectInputs;
    }
    ~ScriptedBackend() override { --state_->liveDirectInputs; }

    HRESULT ListDevices(DWORD devClass, std::vector<DIDEVICEINSTANCE>& out) override {
        CallLog& log = *state_->log;
        Call call{"dinput", Op::EnumDevices};
        call.result = log.Forced("dinput", Op::EnumDevices);
        // Can be recorded before the listing is made, since the forced result is the only one here
        // that differs from DI_OK.
        log.Record(call);
        if (call.result != DI_OK) return call.result;
        detail::AddSystemDevices(devClass, out);
        // Controllers come after the system devices, in the order they were attached.
        if (!detail::WantsControllers(devClass)) return DI_OK;
        for (int id : state_->order) {
            const Controller& c = state_->controllers.at(id);
            DIDEVICEINSTANCE inst;
            inst.guidInstance = inst.guidProduct = controllerGuid(id);
            inst.dwDevType = DI8DEVTYPE_GAMEPAD;
            detail::CopyName(inst.tszInstanceName, c.desc.name);
            detail::CopyName(inst.tszProductName, c.desc.name);
            out.push_back(inst);
        }
        return DI_OK;
    }

    HRESULT OpenDevice(REFGUID guid, std::unique_ptr<detail::Source>& out) override {
        CallLog& log = *state_->log;
        const std::string name = deviceName(guid);
        Call call{name, Op::CreateDevice};
        // A result forced on "dinput" applies to any device and wins over one forced on the
        // device's own name. In both cases no source is built, and the record goes under the
        // device's name.
        HRESULT hr = log.Forced("dinput", Op::CreateDevice);
        if (hr == DI_OK) hr = log.Forced(name, Op::CreateDevice);
        if (hr == DI_OK) {
            // A controller can be opened only while attached: after DetachController(2), opening
            // "controller2" gives DIERR_DEVICENOTREG.
            if (name == "keyboard")
                out = std::make_unique<ScriptedKeyboard>(state_);
            else if (name == "mouse")
                out = std::make_unique<ScriptedMouse>(state_);
            else if (isControllerGuid(guid) &&
                     state_->controllers.count(static_cast<int>(guid.Data1)))
                out = std::make_unique<ScriptedController>(state_, static_cast<int>(guid.Data1));
            else
                hr = DIERR_DEVICENOTREG;
        }
        call.result = hr;
        log.Record(call);
        return hr;
    }

private:
    std::shared_ptr<State> state_;
};

// The real DirectInput object over the script's devices, wrapped so that its devices log.
HRESULT scriptedCreate(HINSTANCE, DWORD version, REFIID riid, IDirectInput8** out,
                       IUnknown* outer) {
    if (!current) return DIERR_GENERIC;
    // Cleared first, so a creation that fails, by force or for real, leaves the caller with null.
    if (out) *out = nullptr;
    CallLog& log = *current->log;
    Call call{"dinput", Op::Create};
    call.result = log.Forced("dinput", Op::Create);
    if (call.result == DI_OK) {
        IDirectInput8* inner = nullptr;
        // A null `out` is passed on as null, so that the real argument check answers it. The write
        // to `*out` below relies on such a call not succeeding.
        call.result = detail::CreateDirectInput(std::make_shared<ScriptedBackend>(current), version,
                                                riid, out ? &inner : nullptr, outer);
        // The wrapper takes over the reference in `inner`, so nothing is released here.
        if (SUCCEEDED(call.result)) *out = RecordingDirectInput(inner, current->log, deviceName);
    }
    log.Record(call);
    return call.result;
}

} // namespace

ScriptedInput::ScriptedInput() : state_(std::make_shared<State>()) {
    // Both hooks are saved before they are replaced, so the destructor can put them back.
    previousEntry_ = DirectInput8Create;
    previousFocus_ = GetFocusQuery();
    current = state_;
    DirectInput8Create = &scriptedCreate;
    // Weak, so that the focus query doesn't keep the state alive. Should the query run after the
    // state is gone, it reports each window as focused.
    std::weak_ptr<State> weak = state_;
    SetFocusQuery([weak](HWND window) {
        auto state = weak.lock();
        if (!state) return true;
        auto it = state->focus.find(window);
        return it == state->focus.end() ? state->defaultFocus : it->second;
    });
}

ScriptedInput::~ScriptedInput() {
    DirectInput8Create = previousEntry_;
    SetFocusQuery(previousFocus_);
    // A ScriptedInput created later may have put its own state here, which must stay.
    if (current == state_) current.reset();
}

void ScriptedInput::SetKey(BYTE code, bool down) {
    // Needs no range check: a BYTE can't exceed 255, and there are 256 keys.
    state_->keys[code] = down;
}

void ScriptedInput::ReleaseKeys() {
    state_->keys.fill(false);
}

void ScriptedInput::MoveMouse(LONG dx, LONG dy) {
    state_->mice.Move(dx, dy);
}

void ScriptedInput::TurnWheel(LONG notches) {
    state_->mice.TurnWheel(notches);
}

void ScriptedInput::SetMouseButton(int button, bool down) {
    if (button >= 0 && button < 4) state_->mouseButtons[button] = down;
}

int ScriptedInput::AttachController(const ControllerDesc& desc) {
    const int id = state_->nextId++;
    Controller c;
    c.desc = desc;
    // All buttons start released. The size set here is the limit SetButton checks against.
    c.buttons.assign(desc.buttons, false);
    state_->controllers[id] = std::move(c);
    state_->order.push_back(id);
    return id;
}

// An id that isn't attached changes nothing. Devices already open on the controller stay open, but
// their source no longer finds the id and reports itself as not attached.
void ScriptedInput::DetachController(int id) {
    state_->controllers.erase(id);
    auto& order = state_->order;
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
}

std::vector<int> ScriptedInput::SetControllers(int count, const ControllerDesc& desc) {
    // Loops over a copy because DetachController erases from `order` itself. Controllers are
    // replaced and not reused: with 0 and 1 attached first, SetControllers(2, desc) returns 2 and
    // 3.
    for (int id : std::vector<int>(state_->order)) DetachController(id);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(AttachController(desc));
    return ids;
}

std::vector<int> ScriptedInput::AttachedControllers() const {
    return state_->order;
}

// Computed from the id alone, so it also works for a controller that was detached or not attached
// yet.
GUID ScriptedInput::ControllerGuid(int id) const {
    return controllerGuid(id);
}

void ScriptedInput::SetAxis(int id, int axis, int value) {
    auto it = state_->controllers.find(id);
    // An unknown id or axis is ignored. Values are held to the signed 16-bit range, so 40000 is
    // stored as 32767.
    if (it != state_->controllers.end() && axis >= 0 && axis < detail::kMaxAxes)
        it->second.axes[axis] = std::clamp(value, -32768, 32767);
}

void ScriptedInput::SetButton(int id, int button, bool down) {
    auto it = state_->controllers.find(id);
    // The limit is the controller's own button count: with 10 buttons, 9 is the last one accepted
    // and 10 is ignored.
    if (it != state_->controllers.end() && button >= 0 &&
        size_t(button) < it->second.buttons.size())
        it->second.buttons[size_t(button)] = down;
}

// The value is stored unchecked, in hundredths of a degree clockwise from up: 9000 is right, and
// detail::kPovCentred is centred.
void ScriptedInput::SetPov(int id, int pov, DWORD hundredths) {
    auto it = state_->controllers.find(id);
    if (it != state_->controllers.end() && pov >= 0 && pov < detail::kMaxPovs)
        it->second.povs[pov] = hundredths;
}

void ScriptedInput::SetWindowFocused(HWND window, bool focused) {
    // Stored before the notice goes out, so code that asks the focus query in response already
    // sees the window unfocused. Gaining focus sends no notice.
    state_->focus[window] = focused;
    if (!focused) NotifyFocusLost(window);
}

// Affects only windows that SetWindowFocused was not called for, and sends no notice.
void ScriptedInput::SetDefaultFocus(bool focused) {
    state_->defaultFocus = focused;
}

void ScriptedInput::SetResult(const std::string& device, Op op, HRESULT result) {
    // DI_OK removes the entry, since Forced already answers DI_OK for a missing one.
    if (result == DI_OK)
        state_->log->forced.erase({device, op});
    else
        state_->log->forced[{device, op}] = result;
}

// Acts on the devices behind the recording wrappers, so the loss itself adds no record to the log.
void ScriptedInput::LoseAcquisition(const std::string& device) {
    const void* tag = state_.get();
    detail::ForEachDevice([&](detail::Device& d) {
        if (d.source().Tag() == tag && d.source().Name() == device) d.LoseAcquisition();
    });
}

// Refers to the live log: further calls may move its elements, and ClearCalls empties it. The
// overload below returns copies that stay as they are.
const std::vector<Call>& ScriptedInput::Calls() const {
    return state_->log->calls;
}

std::vector<Call> ScriptedInput::Calls(const std::string& device, Op op) const {
    std::vector<Call> out;
    for (const Call& c : state_->log->calls)
        if (c.device == device && c.op == op) out.push_back(c);
    return out;
}

int ScriptedInput::Count(const std::string& device, Op op) const {
    const auto& calls = state_->log->calls;
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) {
        return c.device == device && c.op == op;
    }));
}

// Forgets the recorded calls only; forced results stay in effect.
void ScriptedInput::ClearCalls() {
    state_->log->calls.clear();
}

// A device counts until its source is destroyed, so a reference that was not given back shows as a
// number above zero.
int ScriptedInput::LiveDevices() const {
    return state_->liveDevices;
}

int ScriptedInput::LiveDirectInputs() const {
    return state_->liveDirectInputs;
}

} // namespace dinput8::scripted
