/*
 * Puts a recording layer between DirectInput and a back end. SessionBackend returns the back end
 * unchanged in a live session, and otherwise wraps it in a RecordedBackend, whose opened sources
 * are wrapped in SessionSource. Answers pass through the session under a tag; the lambdas produce
 * them from the live back end, which a replay does not have, so there the lambdas must not run.
 * Device lists and openings are decoded from the session's bytes in both cases, which keeps a
 * replay on the path the recording took.
 */
#include "dinput8/DInput8Session.h"

#include "win/Session.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace dinput8::detail {

namespace session = win::session;
using session::Tag;

namespace {

template <class T> std::vector<uint8_t> BytesOf(const T& value) {
    // The bytes are turned back into values with memcpy, which is defined only for trivially
    // copyable types.
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof value);
}

// A source whose every answer goes through the session: asked of `live` and recorded, or taken
// from the recording (where `live` is empty).
class SessionSource final : public Source {
public:
    // Kind and name are stored because a replay has no live source to ask for them.
    SessionSource(std::unique_ptr<Source> live, DeviceKind kind, std::string name)
        : live_(std::move(live)), kind_(kind), name_(std::move(name)) {}

    DeviceKind Kind() const override { return kind_; }
    std::string Name() const override { return name_; }
    bool Attached() const override {
        return session::Answer(Tag::InputAttached, [&] { return live_->Attached(); }) != 0;
    }
    // Starting gives no answer to record, so it is only passed on; the same holds for Stop and
    // Update. These run in a replay too, hence the null check.
    void Start() override {
        if (live_) live_->Start();
    }
    void Stop() override {
        if (live_) live_->Stop();
    }
    void ReadKeys(BYTE (&keys)[256]) override {
        session::AnswerBytes(Tag::InputKeys, keys, sizeof keys, [&] { live_->ReadKeys(keys); });
    }
    void ReadMouse(MouseSample& sample) override {
        session::AnswerBytes(Tag::InputMouse, &sample, sizeof sample,
                             [&] { live_->ReadMouse(sample); });
    }
    JoystickCaps Caps() const override {
        JoystickCaps caps;
        session::AnswerBytes(Tag::InputCaps, &caps, sizeof caps, [&] { caps = live_->Caps(); });
        return caps;
    }
    void Update() override {
        if (live_) live_->Update();
    }
    void ReadJoystick(JoystickSample& sample) override {
        session::AnswerBytes(Tag::InputJoystick, &sample, sizeof sample,
                             [&] { live_->ReadJoystick(sample); });
    }
    HRESULT SetAutocenter(bool on) override {
        return static_cast<HRESULT>(
            session::Answer(Tag::InputAutocenter, [&] { return live_->SetAutocenter(on); }));
    }

private:
    std::unique_ptr<Source> live_;
    DeviceKind kind_;
    std::string name_;
};

// Device lists and openings, recorded or replayed; the sources it opens go through the session.
class RecordedBackend final : public Backend {
public:
    explicit RecordedBackend(std::shared_ptr<Backend> live) : live_(std::move(live)) {
        // In a replay the focus changes come from the recorded window events: devices bound to
        // a window lose their acquisition when it loses the focus, as the live back end has it.
        if (session::CurrentMode() == session::Mode::Replay)
            observer_ = win::AddEventObserver([](const void* event) {
                const auto& e = *static_cast<const SDL_Event*>(event);
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    if (HWND hwnd = win::FindWindowBySdlId(e.window.windowID))
                        NotifyFocusLost(hwnd);
            });
    }
    ~RecordedBackend() override {
        if (observer_) win::RemoveEventObserver(observer_);
    }

    HRESULT ListDevices(DWORD devClass, std::vector<DIDEVICEINSTANCE>& out) override {
        HRESULT hr = DI_OK;
        const std::vector<uint8_t> bytes = session::AnswerBlob(Tag::InputDevices, [&] {
            std::vector<DIDEVICEINSTANCE> list;
            hr = live_->ListDevices(devClass, list);
            // The blob is the HRESULT followed by the device records back to back, without a
            // count.
            std::vector<uint8_t> b = BytesOf(hr);
            for (const DIDEVICEINSTANCE& d : list) {
                const std::vector<uint8_t> one = BytesOf(d);
                b.insert(b.end(), one.begin(), one.end());
            }
            return b;
        });
        // The record count is implied by the size, so anything but sizeof hr plus a whole number
        // of records is refused before it is copied. Two devices make sizeof hr + 2 *
        // sizeof(DIDEVICEINSTANCE).
        if (bytes.size() < sizeof hr || (bytes.size() - sizeof hr) % sizeof(DIDEVICEINSTANCE))
            return DIERR_GENERIC;
        std::memcpy(&hr, bytes.data(), sizeof hr);
        for (size_t at = sizeof hr; at < bytes.size(); at += sizeof(DIDEVICEINSTANCE)) {
            DIDEVICEINSTANCE d;
            std::memcpy(&d, bytes.data() + at, sizeof d);
            out.push_back(d);
        }
        return hr;
    }

    HRESULT OpenDevice(REFGUID guid, std::unique_ptr<Source>& out) override {
        std::unique_ptr<Source> live;
        // The blob is the HRESULT alone when nothing was opened, else the HRESULT, one byte for
        // the kind and the name without a terminator: for "keyboard" that is sizeof hr + 9 bytes.
        const std::vector<uint8_t> bytes = session::AnswerBlob(Tag::InputOpen, [&] {
            const HRESULT hr = live_->OpenDevice(guid, live);
            std::vector<uint8_t> b = BytesOf(hr);
            if (live) {
                b.push_back(static_cast<uint8_t>(live->Kind()));
                const std::string name = live->Name();
                b.insert(b.end(), name.begin(), name.end());
            }
            return b;
        });
        HRESULT hr = DIERR_GENERIC;
        if (bytes.size() < sizeof hr) return hr;
        std::memcpy(&hr, bytes.data(), sizeof hr);
        // Without a kind byte `out` stays as it was, and DirectInput::CreateDevice turns a success
        // without a source into DIERR_DEVICENOTREG. In a replay `live` is still empty here, and
        // the new source answers from the recording.
        if (bytes.size() > sizeof hr) {
            const auto kind = static_cast<DeviceKind>(bytes[sizeof hr]);
            std::string name(bytes.begin() + static_cast<ptrdiff_t>(sizeof hr) + 1, bytes.end());
            out = std::make_unique<SessionSource>(std::move(live), kind, std::move(name));
        }
        return hr;
    }

private:
    std::shared_ptr<Backend> live_;
    int observer_ = 0;
};

} // namespace

std::shared_ptr<Backend> SessionBackend(std::shared_ptr<Backend> live) {
    if (session::CurrentMode() == session::Mode::Live) return live;
    // Dropping the live back end in a replay leaves no way to reach a real device through the
    // wrapper.
    return std::make_shared<RecordedBackend>(
        session::CurrentMode() == session::Mode::Replay ? nullptr : std::move(live));
}

} // namespace dinput8::detail
