// SPDX-License-Identifier: GPL-3.0-or-later
// What the page benchmarks share: the app under WebDriver (the end-to-end harness's
// launcher), the timing lines the automation build prints, in-page waits that cost the
// window nothing while they wait.
import { click } from '../../tests/e2e/harness.mjs';
import { processName, processTree } from './procs.mjs';

export {
  By,
  dismissToasts,
  injectFault,
  launchApp,
  openSection,
  waitForConnected,
  waitForIdle,
} from '../../tests/e2e/harness.mjs';

// The app's own process under the WebKitWebDriver that started it.
export function appProcess(app) {
  const pid = processTree(app.driverPid).find(
    (p) => p !== app.driverPid && processName(p).startsWith('tavrik-automat'),
  );
  if (!pid) throw new Error('the app process was not found under WebKitWebDriver');
  return pid;
}

// Waits until the Button section's 3D view is attached and has drawn a few frames.
export async function waitForRunningView(driver, timeoutMs = 20000) {
  await driver.wait(
    async () =>
      driver.executeScript(
        'const v = window.__tavrikMouseView; return !!v && v.state().attached && v.state().frames > 3;',
      ),
    timeoutMs,
    'the 3D view to run',
  );
}

// The probe lines of one kind ("main-loop" or "command") printed so far, as objects whose
// numeric fields are numbers: `tavrik-probe: command name=x at=1.5 took=2` gives
// { name: 'x', at: 1.5, took: 2 }.
export function probeLines(output, kind) {
  const lines = [];
  for (const line of output.split('\n')) {
    const match = /tavrik-probe: (\S+) (.*)$/.exec(line);
    if (!match || match[1] !== kind) continue;
    const entry = {};
    for (const [, key, value] of match[2].matchAll(/(\w+)=(\S+)/g)) {
      entry[key] = /^-?[\d.]+$/.test(value) ? Number(value) : value;
    }
    lines.push(entry);
  }
  return lines;
}

// Clicks the element found by `selector` whose text is `label` (or the first match when
// `label` is null) and waits, inside the page,
// until a toast with `toast` appears (or one of `failures`). Gives the page's clock in
// epoch milliseconds at the click and at the first frame painted after the toast showed.
// One WebDriver round trip for the wait, so the driver's polling does not load the window.
export async function clickAndWaitForToast(driver, selector, label, toast, timeoutMs = 30000) {
  await driver.executeScript(
    `const [selector, label, toast] = arguments;
    const mark = { clicked: null, answered: null, shown: null, text: null };
    window.__benchMark = mark;
    const button = [...document.querySelectorAll(selector)].find((b) => label === null || b.textContent.trim() === label);
    if (!button) throw new Error('no button ' + label);
    button.addEventListener('click', (e) => { mark.clicked ??= performance.timeOrigin + e.timeStamp; }, { once: true, capture: true });
    const region = document.querySelector('.toast-region');
    const before = new Set(region.querySelectorAll('.toast'));
    const observer = new MutationObserver(() => {
      const fresh = [...region.querySelectorAll('.toast')].filter((t) => !before.has(t));
      const texts = fresh.map((t) => t.firstChild.textContent);
      const done = texts.find((t) => t === toast || /failed|error|could not/i.test(t));
      if (!done || mark.text) return;
      mark.text = done;
      mark.answered = performance.timeOrigin + performance.now();
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (mark.shown = performance.timeOrigin + performance.now()), 0));
    });
    observer.observe(region, { childList: true, subtree: true, characterData: true });`,
    selector,
    label,
    toast,
  );
  await click(driver, selector, label ?? undefined);
  const mark = await driver.executeAsyncScript(
    `const [timeout, done] = [arguments[0], arguments[arguments.length - 1]];
    const end = performance.now() + timeout;
    const check = () => {
      const mark = window.__benchMark;
      if (mark.shown !== null || performance.now() > end) {
        mark.toasts = [...document.querySelectorAll('.toast-region .toast > span')].map((s) => s.textContent);
        done(mark);
      }
      else setTimeout(check, 20);
    };
    check();`,
    timeoutMs,
  );
  if (mark.shown === null) {
    throw new Error(`no "${toast}" within ${timeoutMs} ms; toasts: ${JSON.stringify(mark.toasts)}`);
  }
  if (mark.text !== toast) throw new Error(`"${mark.text}" instead of "${toast}"`);
  return mark;
}
