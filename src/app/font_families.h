// SPDX-License-Identifier: GPL-3.0-or-later
// The font families this system has, for the page: before its first layout it drops from its
// font stacks the families that are not among them. The engine would skip those anyway, but
// only after asking fontconfig for each one at every weight and style it meets, which cost a
// new window tens of milliseconds before its first paint.
#pragma once

#include <string>
#include <vector>

namespace tavrik::app {

// Every family name of every installed font, each once, in fontconfig's order (a font can
// have several, in other languages); empty when fontconfig cannot list them.
std::vector<std::string> installed_font_families();

}  // namespace tavrik::app
