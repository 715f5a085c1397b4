// SPDX-License-Identifier: GPL-3.0-or-later
// What the page does so that the engine finds its fonts quickly at start-up.
//
// The engine asks fontconfig for every family of a font stack, in order, until one is
// installed, once per weight and style it meets; each family the desktop lacks costs about a
// millisecond, more on a desktop with many fonts. The page's own stack names five that a
// Linux desktop seldom has (Inter, ui-sans-serif, -apple-system, BlinkMacSystemFont, Segoe
// UI), and on a 2-core machine those lookups took about 60 ms before the first paint and 45 ms
// before the first section's. So:
// - before anything is laid out, every font stack of the style sheets loses the families
//   that are not installed (the app lists those that are, in window.__TAVRIK_FONTS__): the
//   same fonts draw the text, without the failed lookups;
// - while the page waits for the mouse's first answer (about a tenth of a second, the page
//   idle meanwhile), a hidden sample of every size and weight the style sheets name is laid
//   out, which fills the engine's font cache for the section that comes next; the cache
//   keeps them after the samples are gone.

interface StyleLike {
  getPropertyValue(name: string): string;
  setProperty?(name: string, value: string): void;
}

export interface RuleLike {
  style?: StyleLike;
  cssRules?: Iterable<RuleLike>;
}

// Every style rule of the page's sheets, nested ones (media queries) included.
function* eachRule(list: Iterable<RuleLike>): Generator<RuleLike> {
  for (const rule of list) {
    yield rule;
    if (rule.cssRules) yield* eachRule(rule.cssRules);
  }
}

function pageRules(doc: Document): RuleLike[] {
  const rules: RuleLike[] = [];
  for (const sheet of Array.from(doc.styleSheets)) {
    try {
      rules.push(...(Array.from(sheet.cssRules) as RuleLike[]));
    } catch {
      // A sheet the page may not read has no fonts of ours.
    }
  }
  return rules;
}

// ---- Font stacks -------------------------------------------------------------------------

// The generic families the engine maps to an installed font itself. (The ui-* generics it
// looks up as plain family names on this platform.)
const GENERIC_FAMILIES = new Set([
  'serif',
  'sans-serif',
  'monospace',
  'cursive',
  'fantasy',
  'system-ui',
  'emoji',
  'math',
  'fangsong',
]);

// A family name as fontconfig compares them: without case or blanks.
export function familyKey(name: string): string {
  return name.replace(/\s+/g, '').toLowerCase();
}

// The families of a font-family value, each as written (quotes kept), or null for a value
// that is not a plain list of names (a variable or a malformed list).
function splitStack(stack: string): string[] | null {
  if (stack.includes('var(')) return null;
  const families: string[] = [];
  let current = '';
  let quote: string | null = null;
  for (const c of stack) {
    if (quote) {
      current += c;
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'") {
      current += c;
      quote = c;
    } else if (c === ',') {
      families.push(current.trim());
      current = '';
    } else {
      current += c;
    }
  }
  if (quote) return null;
  families.push(current.trim());
  return families.some((f) => f === '') ? null : families;
}

// The stack without the families this system does not have, or null when it keeps them all
// (or would keep none: it then stays as written). A generic family always stays; a quoted
// name is a family name, whatever it spells.
export function installedStack(stack: string, installed: ReadonlySet<string>): string | null {
  const families = splitStack(stack);
  if (!families) return null;
  const kept = families.filter((family) => {
    const quoted = /^(["']).*\1$/.test(family);
    if (!quoted && (GENERIC_FAMILIES.has(family.toLowerCase()) || family.startsWith('-webkit-'))) {
      return true;
    }
    return installed.has(familyKey(quoted ? family.slice(1, -1) : family));
  });
  if (kept.length === families.length || kept.length === 0) return null;
  return kept.join(', ');
}

// Rewrites every font-family declaration of `rules` to its installed stack; gives how many
// it changed.
export function trimFontStacks(rules: Iterable<RuleLike>, installed: ReadonlySet<string>): number {
  let changed = 0;
  for (const rule of eachRule(rules)) {
    const style = rule.style;
    const stack = style?.getPropertyValue('font-family');
    if (!stack || !style?.setProperty) continue;
    const trimmed = installedStack(stack, installed);
    if (trimmed === null) continue;
    style.setProperty('font-family', trimmed);
    changed += 1;
  }
  return changed;
}

declare global {
  interface Window {
    __TAVRIK_FONTS__?: readonly string[];
  }
}

// The installed families the app lists (by familyKey), or null without that list (the page
// outside the app): the stacks then stay as written.
export function installedFamilies(
  win: Pick<Window, '__TAVRIK_FONTS__'> = window,
): Set<string> | null {
  const names = win.__TAVRIK_FONTS__;
  if (!Array.isArray(names)) return null;
  return new Set(names.filter((n): n is string => typeof n === 'string').map(familyKey));
}

// Trims the page's own font stacks to the installed families; called before the first layout.
export function trimPageFontStacks(doc: Document = document): void {
  const installed = installedFamilies();
  if (installed) trimFontStacks(pageRules(doc), installed);
}

// ---- Warm-up -----------------------------------------------------------------------------

// The style rules' font sizes and weights as written (custom properties included), each once,
// in the order first met, after the default size and the normal weight (written as '' and
// '400') that every text starts from.
export interface FontFaces {
  sizes: string[];
  weights: string[];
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
  for (const rule of eachRule(rules)) {
    add(sizes, rule.style?.getPropertyValue('font-size'));
    add(weights, rule.style?.getPropertyValue('font-weight'));
  }
  return { sizes: [...sizes], weights: [...weights] };
}

// Lays out one hidden sample of each size in each weight, in the page's own font stack and
// out of the flow, and takes them away again. The few monospace texts are left to their
// first layout.
export function warmFonts(doc: Document = document): void {
  const { sizes, weights } = fontFaces(pageRules(doc));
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
