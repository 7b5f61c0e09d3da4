#include "text/ZarvoBitmapFont.h"

#include "vcl/TypInfo.h"

using namespace vcl;

const TClassInfo& TZarvoBitmapFont::StaticClass() {
    static const TClassInfo info =
        ClassBuilder<TZarvoBitmapFont, TComponent>("TZarvoBitmapFont")
            .Prop("ZarvoScreen", &TZarvoBitmapFont::ZarvoScreen, &TZarvoBitmapFont::SetZarvoScreen)
            .Build();
    return info;
}
VCL_REGISTER_CLASS(TZarvoBitmapFont)

TZarvoBitmapFont::TZarvoBitmapFont(TComponent* AOwner) : TComponent(AOwner) {
    Renderer = new TZarvoRenderer;
}

TZarvoBitmapFont::~TZarvoBitmapFont() {
    delete Renderer;
}

void TZarvoBitmapFont::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opInsert) {
        if (auto* screen = dynamic_cast<TZarvoScreen*>(AComponent); screen && !ZarvoScreen)
            ZarvoScreen = screen;
    } else if (AComponent == ZarvoScreen) {
        ZarvoScreen = nullptr;
    }
}

void TZarvoBitmapFont::DeviceInit() {
    if (!ZarvoScreen) return;
    Renderer->Screen = ZarvoScreen;
    Renderer->DeviceInit();
}

void TZarvoBitmapFont::DeviceUninit() {
    Renderer->DeviceUninit();
}
