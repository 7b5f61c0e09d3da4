/*
 * Keeps a component's screen link in step with its form: a joining screen is taken while the link
 * is empty, later ones are ignored, and the linked screen's removal empties it.
 */
#include "display/ZarvoScreenComponent.h"

#include "display/ZarvoScreen.h"

using namespace vcl;

TScreenComponent::TScreenComponent(TComponent* AOwner) : TComponent(AOwner) {}

void TScreenComponent::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    FollowScreen(ZarvoScreen, AComponent, Operation);
}

void FollowScreen(TZarvoScreen*& Link, TComponent* AComponent, TOperation Operation) {
    if (Operation == opInsert) {
        if (auto* screen = dynamic_cast<TZarvoScreen*>(AComponent); screen && !Link) Link = screen;
    } else if (AComponent == Link) {
        Link = nullptr;
    }
}
