/*
 * Supplies the parts of device enumeration that need no hardware: fixed records for the system
 * mouse and keyboard, and the test for whether a class includes game controllers.
 */
#include "dinput8/DInput8Source.h"

#include <algorithm>
#include <cstring>

namespace dinput8::detail {

void CopyName(char (&dst)[260], const std::string& name) {
    // At most 259 characters are kept, so a 300-character name loses its last 41 and the closing
    // zero lands at dst[259].
    const size_t n = std::min(name.size(), sizeof(dst) - 1);
    std::memcpy(dst, name.data(), n);
    dst[n] = '\0';
}

void AddSystemDevices(DWORD devClass, std::vector<DIDEVICEINSTANCE>& out) {
    // DI8DEVCLASS_ALL passes both tests, which puts the mouse ahead of the keyboard.
    if (devClass == DI8DEVCLASS_ALL || devClass == DI8DEVCLASS_POINTER) {
        DIDEVICEINSTANCE mouse;
        mouse.guidInstance = mouse.guidProduct = GUID_SysMouse;
        mouse.dwDevType = DI8DEVTYPE_MOUSE;
        CopyName(mouse.tszInstanceName, "Mouse");
        CopyName(mouse.tszProductName, "Mouse");
        out.push_back(mouse);
    }
    if (devClass == DI8DEVCLASS_ALL || devClass == DI8DEVCLASS_KEYBOARD) {
        DIDEVICEINSTANCE keyboard;
        keyboard.guidInstance = keyboard.guidProduct = GUID_SysKeyboard;
        keyboard.dwDevType = DI8DEVTYPE_KEYBOARD;
        CopyName(keyboard.tszInstanceName, "Keyboard");
        CopyName(keyboard.tszProductName, "Keyboard");
        out.push_back(keyboard);
    }
}

bool WantsControllers(DWORD devClass) {
    return devClass == DI8DEVCLASS_ALL || devClass == DI8DEVCLASS_GAMECTRL;
}

} // namespace dinput8::detail
