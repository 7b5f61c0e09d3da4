#include "display/ZarvoScreenComponent.h"

#include "display/ZarvoScreen.h"

using namespace vcl;

TScreenComponent::TScreenComponent(TComponent* AOwner) : TComponent(AOwner) {}

void TScreenComponent::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opInsert) {
        if (auto* screen = dynamic_cast<TZarvoScreen*>(AComponent); screen && !ZarvoScreen)
            ZarvoScreen = screen;
    } else if (AComponent == ZarvoScreen) {
        ZarvoScreen = nullptr;
    }
}
