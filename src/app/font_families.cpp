// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/font_families.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

namespace tavrik::app {

// Lists the fonts through fontconfig with a pattern that sets no conditions and so matches all,
// then flattens their family names into one list without repeats.
std::vector<std::string> installed_font_families() {
  std::vector<std::string> families;
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> all(FcPatternCreate(),
                                                                    FcPatternDestroy);
  const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> names(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  if (!all || !names) return families;
  const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, all.get(), names.get()), FcFontSetDestroy);
  if (!fonts) return families;
  std::set<std::string> seen;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    // A font's names are numbered from 0, and the first number without a match ends them.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
         ++n) {
      std::string family(reinterpret_cast<const char*>(name));
      // The set only tells whether a name is new; the vector keeps the order, so A, B, A gives A,
      // B.
      if (seen.insert(family).second) families.push_back(std::move(family));
    }
  }
  return families;
}

}  // namespace tavrik::app
