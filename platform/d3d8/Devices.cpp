/*
 * Holds the constant table of display devices, finds rows of it by name or type, and settles which
 * device and window mode a run uses. ChosenDisplay starts from the choice SetDisplayChoice stored,
 * fills its empty fields from the environment, then lets a replayed recording have its say. The
 * result is worked out anew on each call, so SetDisplayChoice has to run before the call that is
 * meant to see it.
 */
#include "d3d8/Devices.h"

#include "d3d8/gl/GlDevice.h"
#include "d3d8/null/NullDevice.h"
#include "d3d8/ref/RefDevice.h"
#include "win/Session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace d3d8 {

namespace {

// A failed Initialize drops the half-made device through Release and leaves *device as it was, so
// the caller sets it to null beforehand, as Direct3D8::CreateLive does.
HRESULT CreateReference(HWND window, const D3DPRESENT_PARAMETERS& pp, IDirect3DDevice8** device) {
    auto* made = new detail::RefDevice(window);
    if (const HRESULT hr = made->Initialize(pp); FAILED(hr)) {
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}

// The software device comes first: it works everywhere.
constexpr DeviceEntry kDevices[] = {
    {"reference", "reference", "the software rasteriser: exact pixels, no graphics card needed",
     D3DDEVTYPE_REF, WindowNeed::Surface, true, CreateReference},
    {"opengl", "OpenGL", "OpenGL 3.3 on the graphics card", D3DDEVTYPE_HAL, WindowNeed::OpenGL,
     false, detail::CreateGlDevice},
    {"null", "null", "draws nothing: the program's logic at full speed, headless",
     D3DDEVTYPE_NULLREF, WindowNeed::Surface, false, detail::CreateNullDevice},
};

std::string Lower(std::string_view text) {
    std::string s(text);
    // Going through unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

DisplayChoice programChoice;

const DeviceEntry* DeviceFromEnvironment() {
    const char* value = std::getenv("ZARVO_DEVICE");
    // A variable set to nothing counts as unset and gives no warning.
    if (!value || !*value) return nullptr;
    const DeviceEntry* device = FindDevice(value);
    if (!device)
        std::fprintf(stderr,
                     "zarvo: ZARVO_DEVICE=%s is not a device (%s); using the stored setting\n",
                     value, DeviceNames().c_str());
    return device;
}

std::optional<bool> WindowedFromEnvironment() {
    const char* value = std::getenv("ZARVO_WINDOWED");
    if (!value || !*value) return {};
    const std::string v = Lower(value);
    if (v == "1" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "false" || v == "no") return false;
    std::fprintf(stderr,
                 "zarvo: ZARVO_WINDOWED=%s is neither 1 (windowed) nor 0 (full screen); using the "
                 "stored setting\n",
                 value);
    return {};
}

} // namespace

std::span<const DeviceEntry> Devices() {
    return kDevices;
}

// Only the wanted name is lowered, so names in the table must be lower case: "OpenGL" becomes
// "opengl" and matches, but a row named "OpenGL" could never be found.
const DeviceEntry* FindDevice(std::string_view name) {
    const std::string wanted = Lower(name);
    for (const DeviceEntry& d : kDevices)
        if (wanted == d.name) return &d;
    return nullptr;
}

const DeviceEntry* FindDevice(D3DDEVTYPE type) {
    for (const DeviceEntry& d : kDevices)
        if (d.type == type) return &d;
    return nullptr;
}

std::string DeviceNames(std::string_view separator) {
    std::string names;
    for (const DeviceEntry& d : kDevices) {
        if (!names.empty()) names += separator;
        names += d.name;
    }
    return names;
}

void SetDisplayChoice(const DisplayChoice& choice) {
    programChoice = choice;
}

DisplayChoice ChosenDisplay() {
    DisplayChoice chosen = programChoice;
    // The environment is read only for a field the program left empty, so a bad ZARVO_DEVICE goes
    // unreported when the program has chosen a device.
    if (!chosen.device) chosen.device = DeviceFromEnvironment();
    if (!chosen.windowed) chosen.windowed = WindowedFromEnvironment();
    // A replay takes the recording's window mode whatever was chosen, and its device unless
    // another was chosen (which then follows the path without comparing pixels).
    if (win::session::CurrentMode() == win::session::Mode::Replay) {
        // Replaces even the program's own choice; without a recorded mode the earlier choice
        // stands.
        if (const std::optional<bool> windowed = win::session::ReplayWindowed()) {
            chosen.windowed = windowed;
        }
        // The environment has been asked by now, so ZARVO_DEVICE beats the recorded device. A
        // recorded name missing from the table leaves nullptr, the stored setting.
        if (!chosen.device) chosen.device = FindDevice(win::session::ReplayDevice());
    }
    return chosen;
}

} // namespace d3d8
