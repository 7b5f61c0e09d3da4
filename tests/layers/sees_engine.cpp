// Compiles: a program on the engine sees the engine's headers (the control for the probes below).
#include "display/ZarvoScreen.h"
#include "sound/ZarvoSound.h"
#include "sprites/ZarvoSprite.h"

int main() {
    return 0;
}
