// SPDX-License-Identifier: GPL-3.0-or-later
// Looks the page's fonts up while the page waits for the mouse's first answer.
//
// The engine asks fontconfig for every family of the font stack once per size and weight it
// meets, also for the families this desktop does not have, at about a millisecond each: the
// first layout of a section spent some 30 ms on it between the mouse's answer and the painted
// section. Laying out a hidden sample of every size and weight the style sheets name while
// the mouse is asked for its state (about a tenth of a second, the page idle meanwhile)
// fills the engine's font cache first; the cache keeps them after the samples are gone.

// The style rules' font sizes and weights as written (custom properties included), each once,
// in the order first met, after the default size and the normal weight (written as '' and
// '400') that every text starts from.
export interface FontFaces {
  sizes: string[];
  weights: string[];
}

interface StyleLike {
  getPropertyValue(name: string): string;
}

export interface RuleLike {
  style?: StyleLike;
  cssRules?: Iterable<RuleLike>;
}

// Values that name no size or weight of their own.
const KEYWORDS = new Set(['inherit', 'initial', 'unset', 'revert', 'revert-layer']);

// The sizes and weights of every rule, nested rules (media queries) included.
export function fontFaces(rules: Iterable<RuleLike>): FontFaces {
  const sizes = new Set(['']);
  const weights = new Set(['400']);
  const add = (into: Set<string>, value: string | undefined) => {
    const text = value?.trim();
    if (text && !KEYWORDS.has(text)) into.add(text);
  };
  const visit = (list: Iterable<RuleLike>) => {
    for (const rule of list) {
      add(sizes, rule.style?.getPropertyValue('font-size'));
      add(weights, rule.style?.getPropertyValue('font-weight'));
      if (rule.cssRules) visit(rule.cssRules);
    }
  };
  visit(rules);
  return { sizes: [...sizes], weights: [...weights] };
}

// Lays out one hidden sample of each size in each weight, in the page's own font stack and
// out of the flow, and takes them away again. The few monospace texts are left to their
// first layout.
export function warmFonts(doc: Document = document): void {
  const rules: RuleLike[] = [];
  for (const sheet of Array.from(doc.styleSheets)) {
    try {
      rules.push(...(Array.from(sheet.cssRules) as RuleLike[]));
    } catch {
      // A sheet the page may not read has no fonts of ours.
    }
  }
  const { sizes, weights } = fontFaces(rules);
  const box = doc.createElement('div');
  box.className = 'font-warmup';
  box.setAttribute('aria-hidden', 'true');
  for (const size of sizes) {
    for (const weight of weights) {
      const sample = box.appendChild(doc.createElement('span'));
      sample.style.fontSize = size;
      sample.style.fontWeight = weight;
      sample.textContent = 'Ag0';
    }
  }
  doc.body.appendChild(box);
  box.getBoundingClientRect();
  box.remove();
}
