/// @file
/// What the screen asks of the components that hold resources of its device.
#pragma once

class TZarvoScreen;

/// A component that holds resources of its screen's device and is told when the device comes and
/// goes.
///
/// Image lists (textures), bitmap fonts (glyph atlases), the input component (devices bound to the
/// window), and any component of a program's own that derives from it. The screen finds its clients
/// among its form's components and calls them in two passes, each made of walks over the components
/// in form order: the device-init pass after the device was made or restored, the device-uninit
/// pass before it is reset or released. The uninit pass may come several times in a row (failed
/// resets).
class TScreenClient {
public:
    /// The walk of a pass in which a client is called.
    ///
    /// The first walk of the init pass makes the textures that clients of the second walk may use.
    enum TWalk {
        wkNone,   ///< Not called in this pass.
        wkFirst,  ///< Called in the first walk.
        wkSecond, ///< Called in the second walk.
    };

    virtual ~TScreenClient() = default;

    /// The walk of the init pass this client is called in (the second, unless overridden).
    virtual TWalk DeviceInitWalk() const { return wkSecond; }
    /// The device has been made or restored: take it and make what needs it.
    virtual void ScreenDeviceInit() = 0;
    /// The walk of the uninit pass this client is called in (the first, unless overridden).
    virtual TWalk DeviceUninitWalk() const { return wkFirst; }
    /// The device is about to be reset or released: let go of it.
    virtual void ScreenDeviceUninit() {}
    /// The screen saw this client join its form: draw through it from now on.
    virtual void AttachScreen(TZarvoScreen* Screen) { (void)Screen; }
};
