// One table of input scripts for both square choosers: each dialog test plays them through its
// toolkit (Qt's test events offscreen, real input under Wine) and compares the square with what
// the model alone makes of them, which does not depend on the view's size; so both windows give
// the same square for the same script.
#pragma once

#include <cmath>
#include <vector>

#include "app/squarechooser.h"

namespace chooser_scripts {

struct Event {
    enum class Kind {
        Key,   // key with modifiers, to the focused control
        Wheel, // angle (1/120 notch) over the square's middle, with modifiers
        AltD,  // the dither box's mnemonic: the box toggles and takes the focus
    } kind = Kind::Key;
    ChooserKeyCode key = ChooserKeyCode::Other;
    ChooserModifiers modifiers{};
    int angle = 0;
};

struct Script {
    const char* name;
    std::vector<Event> events;
};

inline Event Key(ChooserKeyCode key, bool shift = false) {
    Event e;
    e.key = key;
    e.modifiers.shift = shift;
    return e;
}

inline Event Wheel(int angle) {
    Event e;
    e.kind = Event::Kind::Wheel;
    e.angle = angle;
    return e;
}

inline Event AltD() {
    Event e;
    e.kind = Event::Kind::AltD;
    return e;
}

inline const std::vector<Script>& Scripts() {
    using K = ChooserKeyCode;
    static const std::vector<Script> scripts = {
        {"plus and minus on both keyboards, Shift on each",
         {Key(K::Minus), Key(K::Minus), Key(K::Plus, true), Key(K::KeypadMinus, true),
          Key(K::KeypadPlus), Key(K::Minus, true)}},
        {"arrows, with Shift ten pixels",
         {Key(K::Left), Key(K::Right, true), Key(K::Right, true), Key(K::Down), Key(K::Up, true),
          Key(K::Left)}},
        {"touchpad thirds of a notch gathered, then a whole notch back",
         {Key(K::Minus, true), Key(K::Minus, true), Wheel(40), Wheel(40), Wheel(40), Wheel(-120),
          Wheel(60)}},
        {"Alt+D, then the arrows still move the square",
         {Key(K::KeypadMinus, true), AltD(), Key(K::Right, true), Key(K::Down), Key(K::Minus)}},
        {"Tab without faces moves the focus; the arrows still move the square",
         {Key(K::Minus), Key(K::Tab), Key(K::Right, true), Key(K::Tab), Key(K::Down, true),
          Key(K::Plus)}},
    };
    return scripts;
}

// Where a script's wheel turns: the whole view pixel at the square's middle, as real input
// gives it.
inline ChooserPoint WheelPoint(const SquareChooser& model) {
    const ChooserRect r = model.SquareInView();
    return {double(int(r.left + r.width / 2)), double(int(r.top + r.height / 2))};
}

// What the model makes of a script from square in a picture of width x height, in a view of
// viewWidth x viewHeight with the dialogs' margin.
inline ChooserSquare Replay(const Script& script, int width, int height, ChooserSquare square,
                            int viewWidth, int viewHeight) {
    SquareChooser model(width, height);
    model.SetView(viewWidth, viewHeight, static_cast<int>(SquareChooser::kCornerReach));
    model.SetFaces({});
    model.SetSquare(square);
    for (const Event& e : script.events) {
        if (e.kind == Event::Kind::Key) {
            model.KeyPress(e.key, e.modifiers);
        } else if (e.kind == Event::Kind::Wheel) {
            model.WheelTurn(WheelPoint(model), e.angle, e.modifiers);
        }
    }
    return model.Square();
}

} // namespace chooser_scripts
