// SPDX-License-Identifier: GPL-3.0-or-later
// The page's look and its accessibility in the real engine, against one simulated mouse:
// the layout at four window widths, both palettes, an axe-core audit of every section in
// both schemes, the keyboard (Tab order, focus rings, the custom select), reduced motion,
// and screenshots of every section wide and narrow, light and dark, with a contact sheet.
// Runs inside `tools/with-simulated-mice`.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { writeContactSheet } from './contact_sheet.mjs';
import {
  appSession,
  dismissToasts,
  Key,
  openSection,
  outputDir,
  requireFromUi,
  saveScreenshot,
  showDark,
  toastTexts,
  waitFor,
  waitForConnected,
  waitForIdle,
} from './harness.mjs';

const AXE_SOURCE = readFileSync(requireFromUi.resolve('axe-core/axe.min.js'), 'utf8');

const SECTIONS = ['Basic', 'LED', 'Button', 'Profiles', 'Macros', 'Sensor', 'Info'];

// The palette as the root's computed properties should give it: name, light, dark.
const PALETTE = {
  '--color-text': ['#18201f', '#e4ece8'],
  '--color-page': ['#eef1ee', '#0f1514'],
  '--color-sidebar-text': ['#f4f7f5', '#f3faf6'],
  '--color-sidebar-bg': ['#12201d', '#0b1715'],
  '--color-muted': ['#6f7f7a', '#9fb2ab'],
  '--color-sidebar-muted': ['#9baca6', '#9eb2ab'],
  '--color-primary-text': ['#09201a', '#06130f'],
  '--color-primary': ['#60d394', '#69e6a2'],
  '--color-secondary-text': ['#25322f', '#dce7e2'],
  '--color-secondary-bg': ['#dfe7e2', '#22302d'],
  '--color-danger-text': ['#fff8f8', '#fff8f8'],
  '--color-danger': ['#a64545', '#d05a5a'],
  '--color-nav-text': ['#dfe9e4', '#d8e7e1'],
  '--color-nav-hover': ['#223b36', '#1b332f'],
  '--color-status-border': ['#cbd5d0', '#37504a'],
  '--color-status-text': ['#33413d', '#d8e7e1'],
  '--color-surface': ['#fbfdfb', '#161f1d'],
  '--color-warning': ['#d4b25f', '#e1bd66'],
  '--color-warning-bg': ['#fff7de', '#3a2f14'],
  '--color-label': ['#52605c', '#b3c2bd'],
  '--color-input-border': ['#bec9c4', '#435750'],
  '--color-input-bg': ['#ffffff', '#101917'],
  '--color-sidebar-input-text': ['#10201c', '#e6f0ec'],
  '--color-active-text': ['#f8fbf9', '#f8fbf9'],
  '--color-active': ['#226957', '#2f967c'],
  '--color-panel-border': ['#d5ddd8', '#2a3a36'],
  '--color-border-subtle': ['#d8e0dc', '#344942'],
  '--color-panel-subtle': ['#f4f7f5', '#1b2925'],
  '--color-active-surface': ['#e3f3ec', '#17392f'],
  '--color-metric': ['#1f5c4c', '#7ce3b4'],
  '--color-small-text': ['#66736f', '#9badb0'],
};

// Shows the dark (or light) rules and waits until no transition is running, so that what
// is measured or drawn is the scheme's own colours.
async function scheme(driver, dark) {
  await showDark(driver, dark);
  await driver.wait(
    async () => driver.executeScript('return document.getAnimations().length === 0;'),
    5000,
    'transitions to end',
  );
}

// Makes the window `width` px wide (900 tall) and waits until the page sees it.
async function setWidth(driver, width) {
  await driver.manage().window().setRect({ width, height: 900 });
  await driver.wait(
    async () => (await driver.executeScript('return window.innerWidth;')) === width,
    5000,
    `a ${width} px window`,
  );
  await waitForIdle(driver);
}

// Whatever reaches past the right edge of the window or of the workspace (which clips it):
// a section that would scroll sideways.
async function sidewaysOverflow(driver) {
  return driver.executeScript(`
    const out = [];
    const doc = document.scrollingElement;
    if (doc.scrollWidth > window.innerWidth) out.push('document ' + doc.scrollWidth);
    const ws = document.querySelector('.workspace');
    if (ws.scrollWidth > ws.clientWidth) out.push('workspace ' + ws.scrollWidth + ' > ' + ws.clientWidth);
    const right = ws.getBoundingClientRect().right;
    for (const el of ws.querySelectorAll('*')) {
      if (el.closest('.toast-region')) continue;
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.right > right + 0.5) {
        out.push(el.tagName.toLowerCase() + '.' + el.className + ' right ' + Math.round(r.right));
      }
    }
    return out.slice(0, 5);
  `);
}

async function columns(driver, selector) {
  return driver.executeScript(
    'return getComputedStyle(document.querySelector(arguments[0])).gridTemplateColumns.split(" ").length;',
    selector,
  );
}

// Runs axe-core over the whole page; gives the serious and critical violations.
async function axeViolations(driver) {
  if (!(await driver.executeScript('return !!window.axe;'))) {
    // As the script itself: the page's policy forbids eval.
    await driver.executeScript(`${AXE_SOURCE}\nreturn true;`);
  }
  const result = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe.run(document, { resultTypes: ['violations'] }).then(
      (r) => done(r.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 4).map((n) => n.target.join(' ') + ' | ' + n.failureSummary.replace(/\\s+/g, ' ')) }))),
      (e) => done({ error: String(e) }));
  `);
  if (result.error) throw new Error(`axe-core failed: ${result.error}`);
  return result;
}

// Where the focus is: a short description of the focused control and whether it shows a
// focus ring.
async function focused(driver) {
  return driver.executeScript(`
    const el = document.activeElement;
    if (!el || el === document.body) return { name: 'body', ring: false };
    const style = getComputedStyle(el);
    const label = el.labels && el.labels[0] ? el.labels[0].textContent : '';
    const name = (el.getAttribute('aria-label') || label || el.textContent || el.value || '').trim().replace(/\\s+/g, ' ').slice(0, 40);
    const area = el.closest('.sidebar') ? 'sidebar' : el.closest('.profile-row') ? 'profile' : 'section';
    return {
      name: area + ': ' + el.tagName.toLowerCase() + (el.type ? '[' + el.type + ']' : '') + ' ' + name,
      ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
    };
  `);
}

// Switches the page's rules for a media feature (such as prefers-reduced-motion: reduce) on
// or back, as showDark does for the colour scheme.
async function forceMedia(driver, feature, on) {
  await driver.executeScript(
    `const [feature, on] = arguments;
    const visit = (rules) => {
      for (const rule of rules) {
        if (rule.media && rule.cssRules) {
          if (rule.__forced === undefined && rule.media.mediaText.includes(feature)) rule.__forced = rule.media.mediaText;
          if (rule.__forced !== undefined) rule.media.mediaText = on ? rule.__forced.split(feature).join('min-width: 0px') : rule.__forced;
        }
        if (rule.cssRules) visit(rule.cssRules);
      }
    };
    for (const sheet of document.styleSheets) visit(sheet.cssRules);`,
    feature,
    on,
  );
}

describe('look and accessibility', () => {
  const session = appSession();
  let driver;

  it('lays the shell and the sections out at 1280, 900, 700 and 320 px', async () => {
    driver = session.driver;
    await waitForConnected(driver);
    await driver.manage().setTimeouts({ script: 120000 });
    const facts = {};
    const overflow = [];
    for (const width of [1280, 900, 700, 320]) {
      await setWidth(driver, width);
      for (const section of SECTIONS) {
        await openSection(driver, section);
        for (const o of await sidewaysOverflow(driver)) overflow.push(`${width} ${section}: ${o}`);
        if (section === 'Button') {
          facts[width] = await driver.executeScript(`
            const box = (s) => document.querySelector(s).getBoundingClientRect();
            const nav = [...document.querySelectorAll('nav button')];
            return {
              sidebar: box('.sidebar').width,
              sidebarPosition: getComputedStyle(document.querySelector('.sidebar')).position,
              view: box('.mouse-3d').height,
              navRows: new Set(nav.map((b) => Math.round(b.getBoundingClientRect().top))).size,
              navInside: nav.every((b) => b.getBoundingClientRect().right <= window.innerWidth),
            };`);
          facts[width].shellColumns = await columns(driver, '.app-shell');
          facts[width].assignmentColumns = await columns(driver, '.mouse-assignment-layout');
          facts[width].navColumns = await columns(driver, 'nav');
        }
      }
    }
    writeFileSync(join(outputDir(), 'look-layout.json'), `${JSON.stringify(facts, null, 2)}\n`);
    assert.deepEqual(overflow, [], 'nothing scrolls sideways');
    assert.equal(facts[1280].sidebar, 280);
    assert.equal(facts[1280].shellColumns, 2);
    assert.equal(facts[1280].assignmentColumns, 2);
    assert.equal(facts[900].assignmentColumns, 1);
    assert.ok(facts[900].view >= 300, `3D view ${facts[900].view} px tall at 900`);
    assert.equal(facts[700].shellColumns, 1);
    assert.equal(facts[700].sidebarPosition, 'sticky');
    assert.equal(facts[700].navColumns, 4);
    assert.ok(facts[700].view >= 240, `3D view ${facts[700].view} px tall at 700`);
    assert.equal(facts[320].navRows, 2);
    assert.ok(facts[320].navInside, 'the navigation fits the window at 320');
  });

  it('gives the root both palettes, the light one by default and the dark one under the dark preference', async () => {
    await setWidth(driver, 1280);
    const read = () =>
      driver.executeScript(
        'const s = getComputedStyle(document.documentElement); return Object.fromEntries(arguments[0].map((n) => [n, s.getPropertyValue(n).trim()]).concat([["color-scheme", s.colorScheme]]));',
        Object.keys(PALETTE),
      );
    const light = await read();
    await scheme(driver, true);
    let dark;
    try {
      dark = await read();
    } finally {
      await scheme(driver, false);
    }
    for (const [name, [l, d]] of Object.entries(PALETTE)) {
      assert.equal(light[name], l, `${name} light`);
      assert.equal(dark[name], d, `${name} dark`);
    }
    assert.equal(light['color-scheme'], 'light');
    assert.equal(dark['color-scheme'], 'dark');
    writeFileSync(
      join(outputDir(), 'look-palette.json'),
      `${JSON.stringify({ light, dark }, null, 2)}\n`,
    );
  });

  it('passes an axe-core audit of every section and every button editor in both schemes, with no serious or critical violations', async () => {
    const found = [];
    for (const width of [1280, 320]) {
      await setWidth(driver, width);
      for (const section of SECTIONS) {
        await openSection(driver, section);
        await dismissToasts(driver);
        for (const dark of [false, true]) {
          await scheme(driver, dark);
          try {
            for (const v of await axeViolations(driver)) {
              found.push({ width, section, scheme: dark ? 'dark' : 'light', ...v });
            }
          } finally {
            await scheme(driver, false);
          }
        }
      }
    }
    // The Button section's editors, one per action category.
    await setWidth(driver, 1280);
    await openSection(driver, 'Button');
    const categories = await driver.executeScript(
      'return Array.from(document.querySelectorAll(".category-grid button"), (b) => b.textContent);',
    );
    for (const category of categories) {
      await driver.executeScript(
        'Array.from(document.querySelectorAll(".category-grid button")).find((b) => b.textContent === arguments[0]).click();',
        category,
      );
      await waitForIdle(driver);
      for (const dark of [false, true]) {
        await scheme(driver, dark);
        try {
          for (const v of await axeViolations(driver)) {
            found.push({ section: `Button: ${category}`, scheme: dark ? 'dark' : 'light', ...v });
          }
        } finally {
          await scheme(driver, false);
        }
      }
    }
    writeFileSync(join(outputDir(), 'look-axe.json'), `${JSON.stringify(found, null, 2)}\n`);
    assert.deepEqual(found, []);
  });

  it('reaches the shell and a section with Tab in order, each stop with a focus ring', async () => {
    await setWidth(driver, 1280);
    await openSection(driver, 'Basic');
    await dismissToasts(driver);
    await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0);');
    const stops = [];
    for (let i = 0; i < 60; i++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      const stop = await focused(driver);
      if (stops.length > 0 && stop.name === stops[0].name) break;
      stops.push(stop);
    }
    writeFileSync(
      join(outputDir(), 'look-tab-order.txt'),
      stops.map((s) => `${s.ring ? ' ' : '!'} ${s.name}`).join('\n') + '\n',
    );
    const names = stops.map((s) => s.name);
    assert.deepEqual(
      stops.filter((s) => !s.ring).map((s) => s.name),
      [],
      'every stop shows a focus ring',
    );
    // Sidebar first (device setup, then the sections in order), then the profile row, then
    // the section.
    const areas = names.map((n) => n.split(':')[0]);
    const firstOf = (area) => areas.indexOf(area);
    const lastOf = (area) => areas.lastIndexOf(area);
    assert.ok(lastOf('sidebar') < firstOf('profile'), names.join('\n'));
    assert.ok(lastOf('profile') < firstOf('section'), names.join('\n'));
    const nav = names.filter((n) =>
      SECTIONS.some(
        (s) => n === `sidebar: button[submit] ${s}` || n === `sidebar: button[button] ${s}`,
      ),
    );
    assert.deepEqual(
      nav.map((n) => n.split(' ').at(-1)),
      SECTIONS,
    );
    assert.ok(areas.filter((a) => a === 'section').length >= 5, names.join('\n'));
  });

  it('opens, moves through and closes the custom select with the keyboard', async () => {
    // Keys, then the state once the page has rendered and run its effects.
    const press = async (...keys) => {
      for (const key of keys) {
        await driver.actions().sendKeys(key).perform();
        await driver.executeAsyncScript(
          'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => setTimeout(done, 20)), 0));',
        );
      }
    };
    const state = () =>
      driver.executeScript(`
        const el = document.activeElement;
        const trigger = document.querySelector('.device-setup .app-select-trigger');
        return {
          expanded: trigger.getAttribute('aria-expanded'),
          listbox: !!document.querySelector('.device-setup [role=listbox]'),
          focus: el === trigger ? 'trigger' : el.getAttribute('role') === 'option' ? 'option ' + [...el.parentElement.children].indexOf(el) : el.tagName,
          value: trigger.firstChild.textContent,
        };`);
    await driver.executeScript(
      'document.querySelector(".device-setup .app-select-trigger").focus();',
    );
    const before = await state();
    await press(Key.ARROW_DOWN);
    const opened = await state();
    assert.equal(opened.expanded, 'true');
    assert.equal(opened.listbox, true);
    assert.equal(opened.focus, 'option 1', 'the selected device (after the empty entry)');
    await press(Key.ARROW_UP);
    assert.equal((await state()).focus, 'option 0');
    await press(Key.ESCAPE);
    const escaped = await state();
    assert.deepEqual(escaped, { ...before, expanded: 'false' });
    assert.equal(escaped.focus, 'trigger');
    await press(Key.ENTER);
    assert.equal((await state()).focus, 'option 1');
    await press(Key.ARROW_UP, Key.ENTER);
    const chosen = await state();
    assert.equal(chosen.expanded, 'false');
    assert.equal(chosen.focus, 'trigger');
    assert.equal(chosen.value, 'No supported device selected');
    // Back to the device.
    await press(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ENTER);
    assert.equal((await state()).value, before.value);
  });

  it('lets clicks through a toast to the controls below it in the 800 x 600 window, but for its close button', async () => {
    await driver.manage().window().setRect({ width: 800, height: 600 });
    await driver.wait(
      async () => (await driver.executeScript('return window.innerWidth;')) === 800,
      5000,
      'the 800 px window',
    );
    await openSection(driver, 'Basic');
    await driver.executeScript(
      'document.querySelector(".device-setup-body > button:last-child").click();',
    );
    await driver.wait(
      async () => (await toastTexts(driver)).some((t) => t.startsWith('Connected to ')),
      10000,
      'a toast',
    );
    const hits = await driver.executeScript(`
      const toast = [...document.querySelectorAll('.toast')].find((t) => t.textContent.startsWith('Connected to '));
      const at = (el) => { const r = el.getBoundingClientRect(); return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); };
      const hit = at(toast.querySelector('span'));
      return { body: hit.closest('.toast') ? 'toast' : hit.tagName.toLowerCase(), close: at(toast.querySelector('button')) === toast.querySelector('button') };`);
    assert.notEqual(hits.body, 'toast');
    assert.equal(hits.close, true);
    await dismissToasts(driver);
  });

  it('turns the battery animation off under reduced motion', async () => {
    await openSection(driver, 'Info');
    // The Info section reads the battery quietly after it opens.
    await waitFor('the battery bar', () =>
      driver.executeScript('return document.querySelector(".battery-fill") !== null;'),
    );
    const duration = () =>
      driver.executeScript(
        'return getComputedStyle(document.querySelector(".battery-fill")).transitionDuration;',
      );
    assert.equal(await duration(), '0.3s');
    await forceMedia(driver, 'prefers-reduced-motion: reduce', true);
    try {
      assert.equal(await duration(), '0s');
    } finally {
      await forceMedia(driver, 'prefers-reduced-motion: reduce', false);
    }
  });

  it('takes screenshots of every section at 1280 and 320 px, light and dark, and a contact sheet', async () => {
    const rows = [];
    for (const section of SECTIONS) rows.push([]);
    for (const width of [1280, 320]) {
      await setWidth(driver, width);
      for (const [i, section] of SECTIONS.entries()) {
        await openSection(driver, section);
        await dismissToasts(driver);
        await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0);');
        const name = `look-${section.toLowerCase()}-${width}`;
        rows[i].push(await saveScreenshot(driver, `${name}-light.png`));
        await scheme(driver, true);
        try {
          rows[i].push(await saveScreenshot(driver, `${name}-dark.png`));
        } finally {
          await scheme(driver, false);
        }
      }
    }
    const sheet = writeContactSheet(join(outputDir(), 'look-contact-sheet.png'), rows);
    assert.ok(sheet.width > 1000 && sheet.height > 1000, JSON.stringify(sheet));
  });
});

// The README's picture: the demo as a newcomer first sees it, in a 1280 px window with the
// Button section open. Saved as readme-demo.png beside the other screenshots; the committed
// copy is docs/screenshot.png (copied from there when the look changes).
describe('the README screenshot', () => {
  const demo = appSession({ args: ['--demo'] });

  it('shows the demo in the Button section at 1280 px', async () => {
    const driver = demo.driver;
    await waitForConnected(driver);
    await setWidth(driver, 1280);
    await openSection(driver, 'Button');
    await driver.wait(
      async () =>
        driver.executeScript(
          'return document.querySelectorAll(".mouse-button-action strong:not(.not-loaded)").length === 13;',
        ),
      15000,
      'the button list',
    );
    await dismissToasts(driver);
    await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0);');
    const file = await saveScreenshot(driver, 'readme-demo.png');
    const committed = new URL('../../docs/screenshot.png', import.meta.url);
    const size = (png) => [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.deepEqual(
      size(readFileSync(committed)),
      size(readFileSync(file)),
      'docs/screenshot.png is this picture',
    );
  });
});
