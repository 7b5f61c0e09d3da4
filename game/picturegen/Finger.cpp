// The pointer: a gloved hand pointing up and to the left, its fingertip at the picture's top
// left corner (the sprite's position follows the cursor).
#include "Paint.h"

namespace picturegen {

using namespace paint;

namespace {

// A point on the picture plane at screen (x, y); larger layers lie nearer the viewer. The
// camera's 30 degree tilt is undone so that the screen position is exactly (x, y).
Vec3 At(double x, double y, double layer) {
    const double forward = -layer;
    return {x, forward, (-y - forward * 0.5) / 0.86602540378443865};
}

} // namespace

Picture FingerPicture() {
    Material glove;
    glove.color = {246, 244, 240};
    glove.shine = 0.3;
    glove.ambient = 0.62;
    Material cuff = glove;
    cuff.color = {70, 110, 200};
    enum { Palm = 1, Index, Curl1, Curl2, Curl3, Thumb, Cuff };

    Model m(0);
    m.Blob(At(18.5, 15, 0), 7.2, 6.2, glove, Palm);
    m.Tube(At(3.2, 3.2, 5), At(14, 12.5, 5), 2.5, 2.9, glove, Index);
    m.Tube(At(11, 15.5, 8), At(16.5, 19.5, 8), 2.4, 2.6, glove, Curl1);
    m.Tube(At(13.5, 19, 10), At(18.5, 21.5, 10), 2.2, 2.4, glove, Curl2);
    m.Tube(At(16.5, 21.8, 12), At(20.5, 22.8, 12), 1.9, 2.1, glove, Curl3);
    m.Tube(At(21, 10.5, 6), At(15.5, 7.5, 6), 2.4, 2.2, glove, Thumb);
    m.Tube(At(23, 22.5, -4), At(27, 17.5, -4), 2.6, 2.6, cuff, Cuff);

    Picture p(FingerWidth, FingerHeight);
    m.Render(p, 0, 0, FingerWidth, FingerHeight, 1, 0, 0);
    // The game draws the pointer four times brighter, which turns the glove white; keep the
    // outline nearly black so that it still shows.
    for (int y = 0; y < p.Height; ++y) {
        for (int x = 0; x < p.Width; ++x) {
            if (p.IsKey(x, y)) continue;
            const Rgb c = Get(p, x, y);
            if (c.r + c.g + c.b < 240) Put(p, x, y, c * 0.3);
        }
    }
    return p;
}

} // namespace picturegen
