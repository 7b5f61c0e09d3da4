// The bitmap font: glyph atlases from system fonts or image cells, and text drawing.
#pragma once

#include "display/ZarvoRenderer.h"
#include "display/ZarvoScreen.h"

class TZarvoBitmapFont : public vcl::TComponent {
    VCL_CLASS(TZarvoBitmapFont)
public:
    explicit TZarvoBitmapFont(vcl::TComponent* AOwner);
    ~TZarvoBitmapFont() override;

    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void DeviceInit();
    void DeviceUninit();

    TZarvoScreen* ZarvoScreen = nullptr; // link
    void SetZarvoScreen(TZarvoScreen* Value) { ZarvoScreen = Value; }
    TZarvoRenderer* Renderer = nullptr; // owned
};
