#pragma once
// How a line of text that the rules hand to a screen should read; the theme alone gives each
// its colour, so the rules say what a figure means and never how it looks.

namespace rf {

enum class Tone {
    plain,   // nothing to say: settled, empty, a neutral status
    good,    // done, exact, in the shop's favour
    caution, // worth a look: credit, an excess, a surplus in the drawer
    bad,     // wrong or missing: short, owed, refused
    faint,   // a hint where a figure will show
    accent,  // the answer the shop suggests (a question's button)
};

} // namespace rf
