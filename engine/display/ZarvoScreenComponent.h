/// @file
/// A component that draws through the screen of its form, and how it finds that screen.
#pragma once

#include "display/ZarvoScreenClient.h"
#include "vcl/Classes.h"

/// A component that draws through the screen of its form: image lists and bitmap fonts.
///
/// It holds the link to that screen, the published ZarvoScreen, made from either side: a screen
/// that joins the form is taken when the component has none yet, and a screen on the form attaches
/// the component when the component joins after it (TZarvoScreen::Notification). The link is
/// cleared when its screen goes.
class TScreenComponent : public vcl::TComponent, public TScreenClient {
public:
    /// A component without a screen; it takes one that joins its form.
    explicit TScreenComponent(vcl::TComponent* AOwner);

    TZarvoScreen* ZarvoScreen = nullptr; ///< Link: the screen it draws through.
    void SetZarvoScreen(TZarvoScreen* Value) { ZarvoScreen = Value; } ///< Sets ZarvoScreen.

    /// Takes a screen that joins the form, forgets one that goes.
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void AttachScreen(TZarvoScreen* Screen) override { SetZarvoScreen(Screen); } ///< Takes it.
};

/// Keeps a component's link to the screen of its form as components come and go, for its
/// Notification: takes a screen that joins when the link is empty, clears the link when its
/// screen goes.
void FollowScreen(TZarvoScreen*& Link, vcl::TComponent* AComponent, vcl::TOperation Operation);
