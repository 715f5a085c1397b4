// Starts what an end-to-end test needs and stops it again: an Xvfb display, a
// WebKitWebDriver server and a WebDriver session on the automation build of the app; and
// the steps the page suites share (open a section, wait for the page to be idle, read the
// simulated mouse, inject a fault, screenshots, toasts).
//
// A section suite is one file, tests/e2e/<section>.test.mjs, with one app session for all
// its cases:
//
//   const session = appSession();          // started before the first case, stopped after
//   it('...', async () => {
//     const driver = session.driver;
//     await waitForConnected(driver);
//     await openSection(driver, 'LED');
//     ...
//     await saveScreenshots(driver, 'led');   // build/e2e-screenshots/led[-narrow]-{light,dark}.png
//   });
//
// and one line in tests/CMakeLists.txt: tavrik_page_test(page_led led.test.mjs).
//
// Environment: TAVRIK_APP (the tavrik-automation binary) and TAVRIK_E2E_OUT (a directory
// in the build tree for screenshots and logs). TAVRIK_SIM_DIR is set when the test runs
// inside tools/with-simulated-mice; a suite that needs no fault injection can instead run
// the app's demo, without root: appSession({ args: ['--demo'] }).
import { spawn } from 'node:child_process';
import {
  appendFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const requireFromUi = createRequire(join(root, 'ui', 'package.json'));
const webdriver = requireFromUi('selenium-webdriver');
export const { By, until } = webdriver;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The automation build (TAVRIK_APP), or the production binary (TAVRIK_PRODUCTION_APP).
export function appBinary(variable = 'TAVRIK_APP') {
  const app = process.env[variable];
  if (!app || !existsSync(app)) throw new Error(`${variable} does not name an app binary: ${app}`);
  return app;
}

// The child of `parentPid` whose executable passes `isWanted`.
export function childPid(parentPid, isWanted, what) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parentPid && isWanted(readlinkSync(`/proc/${entry}/exe`))) return Number(entry);
    } catch {
      // The process ended while it was looked at.
    }
  }
  throw new Error(`${what} was not found`);
}

// The app's process: the child of WebKitWebDriver (its pid: app.driverPid) that runs the app
// binary.
export const appPid = (driverPid) =>
  childPid(driverPid, (exe) => exe === appBinary(), 'the app process');

// Whether process `pid` watches the directory `dir` through inotify (as GLib's file
// monitors do), read from its inotify descriptors' fdinfo.
export function watchesDirectory(pid, dir) {
  const { ino, dev } = statSync(dir);
  // fdinfo gives the kernel's device number: major << 20 | minor.
  const major = Math.floor(dev / 256) & 0xfff;
  const minor = (dev & 0xff) | (Math.floor(dev / 4096) & 0xfff00);
  const sdev = major * 2 ** 20 + minor;
  return readdirSync(`/proc/${pid}/fd`).some((fd) => {
    try {
      if (readlinkSync(`/proc/${pid}/fd/${fd}`) !== 'anon_inode:inotify') return false;
      return [
        ...readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8').matchAll(
          /^inotify wd:\S+ ino:([0-9a-f]+) sdev:([0-9a-f]+)/gm,
        ),
      ].some((m) => parseInt(m[1], 16) === ino && parseInt(m[2], 16) === sdev);
    } catch {
      return false; // closed meanwhile
    }
  });
}

export function outputDir() {
  const out = process.env.TAVRIK_E2E_OUT ?? join(root, 'build', 'e2e');
  mkdirSync(out, { recursive: true });
  return out;
}

export async function waitFor(what, check, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// A child process whose output is kept and which is killed (and waited for) on stop.
export function startProcess(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const proc = { child, output: '', exited: false };
  child.stdout.on('data', (d) => (proc.output += d));
  child.stderr.on('data', (d) => (proc.output += d));
  const exited = new Promise((r) => child.on('exit', () => r()));
  child.on('exit', () => (proc.exited = true));
  proc.stop = async () => {
    if (!proc.exited) {
      child.kill('SIGTERM');
      const killed = await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]);
      if (!killed) {
        child.kill('SIGKILL');
        await exited;
      }
    }
  };
  return proc;
}

export async function startXvfb() {
  for (let display = 90; display < 190; display++) {
    if (existsSync(`/tmp/.X${display}-lock`) || existsSync(`/tmp/.X11-unix/X${display}`)) continue;
    const xvfb = startProcess(
      'Xvfb',
      [`:${display}`, '-screen', '0', '1280x900x24', '-nolisten', 'tcp', '-noreset'],
      process.env,
    );
    try {
      await waitFor('Xvfb', () => xvfb.exited || existsSync(`/tmp/.X11-unix/X${display}`), 10000);
    } catch (e) {
      await xvfb.stop();
      throw e;
    }
    if (!xvfb.exited) return { xvfb, display: `:${display}` };
  }
  throw new Error('no free X display for Xvfb');
}

async function startDriver(env) {
  const port = await freePort();
  const driver = startProcess('WebKitWebDriver', [`--port=${port}`], env);
  const url = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => {
    if (driver.exited) throw new Error(`WebKitWebDriver exited:\n${driver.output}`);
    try {
      return (await fetch(`${url}/status`)).ok;
    } catch {
      return false;
    }
  });
  return { driver, url };
}

// One running app under test. `dark` starts it with GTK's dark theme preference, which
// WebKitGTK reports to the page as prefers-color-scheme: dark; `env` adds variables to the
// app's environment and `args` options to its command line (['--demo']).
export async function launchApp({ dark = false, env: extra = {}, args = [] } = {}) {
  const started = [];
  const stopAll = async () => {
    for (const item of started.reverse()) await item.stop();
  };
  try {
    const { xvfb, display } = await startXvfb();
    started.push(xvfb);
    const env = {
      ...process.env,
      ...extra,
      DISPLAY: display,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
    };
    delete env.WAYLAND_DISPLAY;
    if (dark) env.GTK_THEME = 'Adwaita:dark';
    const { driver: server, url } = await startDriver(env);
    started.push(server);
    const capabilities = {
      browserName: 'tavrik',
      'webkitgtk:browserOptions': { binary: appBinary(), args: ['--automation', ...args] },
    };
    const session = await new webdriver.Builder()
      .usingServer(url)
      .withCapabilities(capabilities)
      .build();
    const app = {
      driver: session,
      // The X display the app runs on, for looking at its window from outside.
      display,
      // WebKitWebDriver's process id: the app runs as its child.
      driverPid: server.child.pid,
      // Everything the app printed (its console messages included), so far.
      output: () => server.output,
      async stop() {
        try {
          await session.quit();
        } catch {
          // The app may already be gone; the processes below are stopped regardless.
        }
        await stopAll();
      },
    };
    return app;
  } catch (e) {
    await stopAll();
    throw e;
  }
}

// One app session for the enclosing suite (a file or a describe block): launched before its
// first case and stopped after its last. `session.driver` is the WebDriver session.
export function appSession(options = {}) {
  const session = { app: null, driver: null };
  before(async () => {
    session.app = await launchApp(options);
    session.driver = session.app.driver;
  });
  after(async () => session.app && (await session.app.stop()));
  return session;
}

// Waits until the page has connected to a mouse (the start-up scan connects to the first
// one) and gives the name it shows.
export async function waitForConnected(driver, timeoutMs = 15000) {
  await driver.wait(
    async () => (await toastTexts(driver)).some((t) => t.startsWith('Connected to ')),
    timeoutMs,
    'connected toast',
  );
  return text(driver, '.topbar h2');
}

// Waits until the page's busy flag is clear (Scan is enabled exactly when it is), after
// letting the page render what the last action started.
export async function waitForIdle(driver, timeoutMs = 15000) {
  await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
  await driver.wait(
    async () =>
      driver.executeScript(
        'const scan = document.querySelector(".device-setup-body button.primary-action"); return !!scan && !scan.disabled;',
      ),
    timeoutMs,
    'the page to be idle',
  );
}

// Opens a section by its navigation label and waits until it is built and idle.
export async function openSection(driver, label) {
  await clickButton(driver, 'nav button', label);
  await driver.wait(
    async () =>
      driver.executeScript(
        'const active = document.querySelector("nav button.active"); return !!active && active.textContent === arguments[0] && !!document.querySelector(".workspace .profile-row");',
        label,
      ),
    10000,
    `section ${label}`,
  );
  await waitForIdle(driver);
}

// Calls a backend command through the page's bridge: its result, or { error } when it fails.
export async function invoke(driver, name, args = {}) {
  return driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__TAVRIK__.invoke(arguments[0], arguments[1]).then(done, (e) => done({ error: String(e) }));',
    name,
    args,
  );
}

function simDir() {
  const dir = process.env.TAVRIK_SIM_DIR;
  if (!dir) throw new Error('TAVRIK_SIM_DIR is not set: run inside tools/with-simulated-mice');
  return dir;
}

// The state of simulated mouse `device` (its index) as the simulator reports it.
export function simState(device = 0) {
  return JSON.parse(readFileSync(join(simDir(), 'state'), 'utf8'))[device];
}

// Injects one fault into the simulated mice: an object such as
// { device: 0, command: 130, status: 3, count: 15 }, or its JSON line.
export function injectFault(fault) {
  const line = typeof fault === 'string' ? fault : JSON.stringify(fault);
  appendFileSync(join(simDir(), 'control'), `${line}\n`);
}

// Switches the page's style sheets to their dark rules (or back) without restarting the
// app: every media rule for prefers-color-scheme: dark is made to match or restored, so
// the cascade is exactly the one the dark preference gives. (A dark app session, see
// launchApp, shows the engine really following the preference.)
export async function showDark(driver, dark) {
  await driver.executeScript(
    `const dark = arguments[0];
    const visit = (rules) => {
      for (const rule of rules) {
        if (rule.media && rule.cssRules) {
          if (rule.__scheme === undefined && rule.media.mediaText.includes('prefers-color-scheme: dark')) {
            rule.__scheme = rule.media.mediaText;
          }
          if (rule.__scheme !== undefined) {
            rule.media.mediaText = dark ? rule.__scheme.replace(/\(prefers-color-scheme: dark\)/g, '(min-width: 0px)') : rule.__scheme;
          }
        }
        if (rule.cssRules) visit(rule.cssRules);
      }
    };
    for (const sheet of document.styleSheets) visit(sheet.cssRules);`,
    dark,
  );
}

async function saveLightAndDark(driver, name) {
  const light = await saveScreenshot(driver, `${name}-light.png`);
  await showDark(driver, true);
  try {
    return [light, await saveScreenshot(driver, `${name}-dark.png`)];
  } finally {
    await showDark(driver, false);
  }
}

// Saves NAME-light.png and NAME-dark.png of the page as it is now in the 800 x 600 window,
// and (unless `narrow` is false) NAME-narrow-light.png and NAME-narrow-dark.png with the
// window made 400 px wide, below the narrow-screen breakpoint. With `show` (a selector),
// each layout is scrolled to bring that element to the middle of the view first. Gives the
// files.
export async function saveScreenshots(driver, name, { narrow = true, show } = {}) {
  const scroll = async () => {
    if (show) {
      await driver.executeScript(
        'document.querySelector(arguments[0]).scrollIntoView({ block: "center" });',
        show,
      );
    }
  };
  await scroll();
  const files = await saveLightAndDark(driver, name);
  if (!narrow) return files;
  const window = driver.manage().window();
  const rect = await window.getRect();
  await window.setRect({ width: 400, height: 760 });
  try {
    await driver.wait(
      async () => (await driver.executeScript('return window.innerWidth;')) <= 400,
      5000,
      'the narrow window',
    );
    await scroll();
    return [...files, ...(await saveLightAndDark(driver, `${name}-narrow`))];
  } finally {
    await window.setRect({ width: rect.width, height: rect.height });
  }
}

// Saves a screenshot of the view once the page has painted its current state (WebKit's
// snapshot shows the last frame drawn, which can lag a fresh DOM change).
export async function saveScreenshot(driver, name) {
  await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 250)));',
  );
  const file = join(outputDir(), name);
  writeFileSync(file, Buffer.from(await takeScreenshot(driver), 'base64'));
  return file;
}

// WebDriver's screenshot of the view (base64 PNG). Without accelerated compositing WebKit
// takes it after the view's next paint, and a page at rest never paints again: the command
// would wait for ever. So an empty, transparent box repaints itself every frame until the
// screenshot is back; it changes no pixel.
export async function takeScreenshot(driver) {
  await driver.executeScript(`
    const box = document.createElement('div');
    box.dataset.screenshotPaint = '';
    box.style.cssText = 'position: fixed; left: 0; top: 0; height: 1px; pointer-events: none;';
    document.documentElement.append(box);
    let frame = 0;
    const tick = () => {
      if (!box.isConnected) return;
      box.style.width = frame++ % 2 ? '1px' : '2px';
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  `);
  try {
    return await driver.takeScreenshot();
  } finally {
    await driver.executeScript(
      'document.querySelectorAll("[data-screenshot-paint]").forEach((e) => e.remove());',
    );
  }
}

// Texts of the toasts shown now, in order.
export async function toastTexts(driver) {
  return driver.executeScript(
    'return Array.from(document.querySelectorAll(".toast-region .toast > span"), (e) => e.textContent);',
  );
}

export async function waitForToast(driver, text, timeoutMs = 10000) {
  await driver.wait(
    async () => (await toastTexts(driver)).includes(text),
    timeoutMs,
    `toast "${text}"`,
  );
}

// Starts recording every toast added to or removed from the page from now on, with times
// from the page's own clock.
export async function recordToasts(driver) {
  await driver.executeScript(`
    const log = [];
    window.__toastLog = log;
    const region = document.querySelector('.toast-region');
    new MutationObserver((mutations) => {
      const now = performance.now();
      for (const m of mutations) {
        for (const node of m.addedNodes) {
          if (node.classList && node.classList.contains('toast')) {
            node.__entry = { text: node.firstChild.textContent, busy: node.classList.contains('busy'), added: now, removed: null };
            log.push(node.__entry);
          }
        }
        for (const node of m.removedNodes) if (node.__entry) node.__entry.removed = now;
      }
    }).observe(region, { childList: true });
  `);
}

export async function toastLog(driver) {
  return driver.executeScript('return window.__toastLog.map((e) => ({ ...e }));');
}

// Clicks the element found by `selector` whose text is `text` (or the first match).
export async function clickButton(driver, selector, text) {
  const elements = await driver.findElements(By.css(selector));
  for (const element of elements) {
    if (text === undefined || (await element.getText()).trim() === text) {
      await element.click();
      return;
    }
  }
  throw new Error(`no ${selector} "${text}" to click`);
}

// What the page's policy refused and which page files failed to load since the start.
export async function loadReport(driver) {
  return driver.executeScript('return window.__TAVRIK_LOAD_REPORT__;');
}

// The text content of the first element matching `selector`.
export async function text(driver, selector) {
  return driver.executeScript('return document.querySelector(arguments[0]).textContent;', selector);
}

// Picks an option of the Device selector by its label.
export async function chooseDevice(driver, label) {
  await clickButton(driver, '.device-setup .app-select-trigger');
  await clickButton(driver, '.device-setup .app-select-menu button', label);
}

// The argument bytes of every report the app sent with `command` (0xCCII), oldest first, as
// its debug log holds them: what a control wrote to the mouse, and how often. Clear the log
// first (invoke(driver, 'clear_debug_logs')) to see only what follows.
export async function sentArgs(driver, command) {
  const code = `cmd=0x${command.toString(16).padStart(4, '0')} `;
  const log = await invoke(driver, 'get_debug_logs');
  return log
    .filter((e) => e.level === 'tx' && e.message.startsWith(code))
    .map((e) => {
      const bytes = /report=([0-9a-f]+)/
        .exec(e.message)[1]
        .match(/../g)
        .map((b) => parseInt(b, 16));
      return bytes.slice(8, 8 + bytes[5]);
    });
}

// Closes every toast shown now, so that a click meant for the content below the toast
// region reaches it.
export async function dismissToasts(driver) {
  await driver.executeScript(
    'document.querySelectorAll(".toast button[aria-label=\\"Dismiss notification\\"]").forEach((b) => b.click());',
  );
}
