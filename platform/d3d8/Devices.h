/// @file
/// The catalogue of display devices: one row per device, which everything that makes, chooses,
/// lists, records or prints a device reads. And the run-time choice of device and window mode
/// that a program, its environment or a replayed recording makes over the stored settings.
#pragma once

#include "d3d8/D3D8.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace d3d8 {

/// What a device needs of its window.
enum class WindowNeed {
    Surface, ///< a plain window: the device draws in memory and copies the frame to it
    OpenGL,  ///< a window with an OpenGL colour buffer, made so before the device is
};

/// One display device.
struct DeviceEntry {
    const char* name;    ///< as users type it: "reference", "opengl", "null"
    const char* label;   ///< as the start line names it: "reference", "OpenGL", "null"
    const char* summary; ///< one line for a program's --help
    D3DDEVTYPE type;     ///< what CreateDevice is asked for
    WindowNeed window;
    /// Its pixels are exact and the same on every machine: recordings keep a hash of each frame
    /// and replays compare them.
    bool exactPixels;
    /// Makes the device on `window` for completed presentation parameters.
    HRESULT (*create)(HWND window, const D3DPRESENT_PARAMETERS& pp, IDirect3DDevice8** device);
};

/// Every device, in the order --help lists them.
std::span<const DeviceEntry> Devices();
/// The device of that name (any case), or nullptr.
const DeviceEntry* FindDevice(std::string_view name);
/// The device CreateDevice makes for `type`, or nullptr.
const DeviceEntry* FindDevice(D3DDEVTYPE type);
/// The names joined by `separator`: "reference, opengl, null".
std::string DeviceNames(std::string_view separator = ", ");

/// Choices over the stored settings for this run.
struct DisplayChoice {
    const DeviceEntry* device = nullptr; ///< nullptr: the stored setting
    std::optional<bool> windowed;        ///< empty: the stored setting
};

/// The program's own choice (from its command line, say). It wins over the environment.
void SetDisplayChoice(const DisplayChoice& choice);
/// What this run uses over the stored settings. The device: the program's choice, else
/// ZARVO_DEVICE, else the device of the recording being replayed. The window mode: the
/// recording's being replayed (its path depends on it), else the program's, else
/// ZARVO_WINDOWED (1 windowed, 0 full screen). A value of either variable that means nothing is
/// reported once on standard error and left out.
DisplayChoice ChosenDisplay();

} // namespace d3d8
