// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the end-to-end suites share, in one place: starting and stopping what a test
// needs (an Xvfb display, a WebKitWebDriver server and a WebDriver session on the
// automation build of the app), the simulated mice, and the steps a test takes in the page
// (wait for it, open a section, click, type, read fields and toasts, call the bridge, read
// the reports sent, take screenshots).
//
// A section suite is one file, tests/e2e/<section>.test.mjs, with one app session for all
// its cases:
//
//   const session = appSession();          // started before the first case, stopped after
//   it('...', async () => {
//     const driver = session.driver;
//     await waitForConnected(driver);
//     await openSection(driver, 'LED');
//     await click(driver, '.led-effect-grid button', 'Static');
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
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  appendFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
// Loads a package of the page's node_modules (selenium-webdriver, yaml, axe-core).
export const requireFromUi = createRequire(join(root, 'ui', 'package.json'));
const webdriver = requireFromUi('selenium-webdriver');
export const { By, Key, until } = webdriver;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- Processes and the app session -------------------------------------------------

// The automation build (TAVRIK_APP), or the production binary (TAVRIK_PRODUCTION_APP).
export function appBinary(variable = 'TAVRIK_APP') {
  const app = process.env[variable];
  if (!app || !existsSync(app)) throw new Error(`${variable} does not name an app binary: ${app}`);
  return app;
}

// What the build named by `variable` runs: its binary and, beside it, the window module it
// loads (lib<name>.so, src/app/window_module.h), for the checks of what each holds.
export function appFiles(variable = 'TAVRIK_APP') {
  const binary = appBinary(variable);
  const module = join(
    dirname(binary),
    variable === 'TAVRIK_APP' ? 'libtavrik-window-automation.so' : 'libtavrik-window.so',
  );
  if (!existsSync(module)) throw new Error(`no window module beside ${binary}: ${module}`);
  return [binary, module];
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

// The exit of a process startProcess started: its exit code, or the signal that ended it.
export function exitOf(proc) {
  return new Promise((resolve) => {
    if (proc.child.exitCode !== null) resolve(proc.child.exitCode);
    else proc.child.on('exit', (code, signal) => resolve(signal ?? code));
  });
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

// The environment of an app under test on the X display `display`: the test's own with
// `vars` added, GTK on X11 (never Wayland) and no accessibility bus. No session bus unless
// `vars` names one (DBUS_SESSION_BUS_ADDRESS, as startSessionBus gives it): the desktop's
// settings portal would otherwise choose the colour scheme (see desktop_style.test.mjs), and
// the production binary, single-instance per bus, would hand its start over to another
// tavrik on a shared one.
export function appEnvironment(display, vars = {}) {
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/tavrik-test-no-bus',
    ...vars,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  return env;
}

// The app's session-bus interface, as the desktop suites reach it: through dbus-send and
// gdbus (the desktop's own programs) in the environment `env`, one with the suite's bus.
export const appBus = {
  id: process.env.TAVRIK_APP_ID,
  objectPath: '/io/github/tavrik/Tavrik',
  iface: 'io.github.tavrik.Tavrik1',
};

// How the bus helpers run their client: here, in `env`; a user session passes its own
// `run`, which runs it as the session's user.
const runHere = (program, args, env) => spawnSync(program, args, { env, encoding: 'utf8' });

// One Call of the interface: { result } (the answer's JSON text) or { error, message }.
export function busCall(env, command, args = '', run = runHere) {
  const out = run(
    'dbus-send',
    [
      '--session',
      '--print-reply=literal',
      `--dest=${appBus.id}`,
      appBus.objectPath,
      `${appBus.iface}.Call`,
      `string:${command}`,
      `string:${args}`,
    ],
    env,
  );
  if (out.status === 0) return { result: out.stdout.trim() };
  const m = /^Error ([\w.]+): ([\s\S]*)$/.exec(out.stderr.trim());
  assert.ok(m, `dbus-send: ${out.stderr}`);
  return { error: m[1], message: m[2] };
}

// The answer of a Call that must succeed, read as JSON.
export function busResult(env, command, args = '', run = runHere) {
  const answer = busCall(env, command, args, run);
  assert.ok('result' in answer, `${command}: ${JSON.stringify(answer)}`);
  return JSON.parse(answer.result);
}

// One property of the interface in GVariant text form ("uint16 171"), or null while the
// app does not answer.
export function busProperty(env, name, run = runHere) {
  const out = run(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      appBus.id,
      '--object-path',
      appBus.objectPath,
      '--method',
      'org.freedesktop.DBus.Properties.Get',
      appBus.iface,
      name,
    ],
    env,
  );
  if (out.status !== 0) return null;
  return /^\(<(.*)>,\)$/.exec(out.stdout.trim())[1];
}

// A private session bus (dbus-daemon), for suites that meet the desktop over D-Bus: the
// process (to stop with the suite) and its address.
export async function startSessionBus() {
  const bus = startProcess(
    'dbus-daemon',
    ['--session', '--nofork', '--print-address=1'],
    process.env,
  );
  try {
    await waitFor('the session bus', () => bus.exited || bus.output.includes('unix:'), 10000);
  } catch (e) {
    await bus.stop();
    throw e;
  }
  assert.equal(bus.exited, false, `dbus-daemon exited:\n${bus.output}`);
  return { bus, address: bus.output.trim().split('\n')[0] };
}

// The production binary in the background (`tavrik --background`) on an X display (GTK
// wants one even without a window) and a session bus of its own, waited for until its
// interface is on the bus and it is connected to the mouse: the process and the
// environment of a client on that bus. What it starts it adds to `stops`, for the suite to
// stop in reverse.
export async function startBackgroundApp(stops) {
  const { xvfb, display } = await startXvfb();
  stops.push(xvfb);
  const { bus, address } = await startSessionBus();
  stops.push(bus);
  const env = appEnvironment(display, { DBUS_SESSION_BUS_ADDRESS: address });
  const app = startProcess(appBinary('TAVRIK_PRODUCTION_APP'), ['--background'], env);
  stops.push(app);
  await waitFor(
    'the app connected, on the bus',
    () => {
      assert.equal(app.exited, false, `the app exited:\n${app.output}`);
      const out = spawnSync(
        'gdbus',
        ['introspect', '--session', '--dest', appBus.id, '--object-path', appBus.objectPath],
        { env, encoding: 'utf8' },
      );
      return (
        out.status === 0 &&
        out.stdout.includes(appBus.iface) &&
        busProperty(env, 'Connected') === 'true'
      );
    },
    20000,
  );
  return { app, env };
}

// Runs `tavrikctl batch` on the request lines in the environment `env` while the caller
// goes on; resolves to its answers.
export function tavrikctlBatch(requests, env = process.env) {
  return new Promise((resolveAnswers, reject) => {
    const child = spawn(process.env.TAVRIK_TAVRIKCTL, ['batch'], {
      env,
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => (out += chunk));
    child.on('error', reject);
    child.on('close', (status) =>
      status === 0
        ? resolveAnswers(
            out
              .trim()
              .split('\n')
              .map((line) => JSON.parse(line)),
          )
        : reject(new Error(`tavrikctl batch exited with ${status}`)),
    );
    child.stdin.end(requests.map((r) => JSON.stringify(r)).join('\n') + '\n');
  });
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
    const env = appEnvironment(display, extra);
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

// One app session for the enclosing suite on a session bus of its own, the automation build
// owning the application's name there (TAVRIK_BUS_NAME) so that bus clients reach its
// interface: `session.env` is the environment of a client on that bus.
export function appSessionOnBus(options = {}) {
  const session = { app: null, driver: null, env: null };
  let bus = null;
  before(async () => {
    const started = await startSessionBus();
    bus = started.bus;
    session.env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: started.address };
    session.app = await launchApp({
      ...options,
      env: {
        ...options.env,
        DBUS_SESSION_BUS_ADDRESS: started.address,
        TAVRIK_BUS_NAME: appBus.id,
      },
    });
    session.driver = session.app.driver;
  });
  after(async () => {
    if (session.app) await session.app.stop();
    if (bus) await bus.stop();
  });
  return session;
}

// A directory of the suite's own under the output directory, emptied first.
export function freshOutputDir(name) {
  const dir = join(outputDir(), name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
}

// The test build's file dialogs, answered through TAVRIK_TEST_FILE_DIALOG (the app's
// variable, `dialog.control`): that file holds the path the "user" picks (empty: cancel),
// and `control`.asked records what the dialog asked.
export function fileDialog(dir) {
  const control = join(dir, 'dialog-answer');
  return {
    control,
    // The next dialog picks `path` ('' cancels it).
    answer: (path) => writeFileSync(control, `${path}\n`),
    asked: () => readFileSync(`${control}.asked`, 'utf8').trim(),
  };
}

// The DPI stages the Basic section shows, each card's fields joined: "450x450".
export function dpiStagesShown(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('.stage-list .dpi-stage-card'),
       (c) => Array.from(c.querySelectorAll('input'), (i) => i.value).join('x'));`,
  );
}

// ---- The simulated mice (inside tools/with-simulated-mice) ---------------------------

function simDir() {
  const dir = process.env.TAVRIK_SIM_DIR;
  if (!dir) throw new Error('TAVRIK_SIM_DIR is not set: run inside tools/with-simulated-mice');
  return dir;
}

// The state of simulated mouse `device` (its index) as the simulator reports it.
export function simState(device = 0) {
  return JSON.parse(readFileSync(join(simDir(), 'state'), 'utf8'))[device];
}

// What a simulated mouse holds for one profile (0 direct, 1 white, 2 red ...), apart from its
// number.
export function simProfile(n, device = 0) {
  const { number, ...rest } = simState(device).profiles[n];
  assert.equal(number, n);
  return rest;
}

// Injects one fault into the simulated mice: an object such as
// { device: 0, command: 130, status: 3, count: 15 }, or its JSON line.
export function injectFault(fault) {
  const line = typeof fault === 'string' ? fault : JSON.stringify(fault);
  appendFileSync(join(simDir(), 'control'), `${line}\n`);
}

// ---- Waiting for the page -------------------------------------------------------------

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
  await click(driver, 'nav button', label);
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

// ---- Acting on the page, as a user would ------------------------------------------------

// Clicks an element: `target` is the element, or a selector and `text`, the text of the
// element wanted (without `text`, the first match). An element not wholly in view is
// brought to the middle of it; when a notification's close button lies over it, the
// notifications are closed first (the rest of a notification lets clicks through), as a
// user would. Then WebDriver clicks it at its centre, so that a hidden or covered control
// fails the step, and so does a disabled one.
export async function click(driver, target, text) {
  const element = await driver.executeScript(
    `const [target, text, dismiss] = arguments;
     const element = typeof target === 'string'
       ? [...document.querySelectorAll(target)].find((e) => text === null || e.textContent.trim() === text)
       : target;
     if (!element) return null;
     const seen = element.getBoundingClientRect();
     if (seen.top < 0 || seen.left < 0 || seen.bottom > innerHeight || seen.right > innerWidth) {
       element.scrollIntoView({ block: 'center' });
     }
     const box = element.getBoundingClientRect();
     const above = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
     if (above && !element.contains(above) && above.closest('.toast')) {
       document.querySelectorAll(dismiss).forEach((b) => b.click());
     }
     return element;`,
    target,
    text ?? null,
    DISMISS_BUTTONS,
  );
  const what = typeof target === 'string' ? `${target} "${text ?? ''}"` : 'element';
  if (!element) throw new Error(`no ${what} to click`);
  if (!(await element.isEnabled())) throw new Error(`${what} is disabled`);
  await element.click();
}

// Clicks like `click`, then waits until the page is idle again.
export async function press(driver, target, text) {
  await click(driver, target, text);
  await waitForIdle(driver);
}

// Presses the workspace button reading `label` and waits until the page is idle.
export async function pressButton(driver, label) {
  await press(driver, '.workspace button', label);
}

// Replaces the text of an input key by key: clicks it (`target` as for `click`: an element
// or a selector), selects what it holds, types `text` and then `keys` (Key.ENTER, Key.TAB to
// commit), and waits until the page is idle.
export async function typeInto(driver, target, text, ...keys) {
  const element = typeof target === 'string' ? await driver.findElement(By.css(target)) : target;
  await click(driver, element);
  await driver.executeScript('arguments[0].select();', element);
  await element.sendKeys(text, ...keys);
  await waitForIdle(driver);
}

// The control (input or textarea) of the workspace field labelled `label`.
export async function field(driver, label) {
  const found = await driver.executeScript(
    `for (const span of document.querySelectorAll('.workspace label.field > span')) {
       if (span.textContent === arguments[0]) return span.parentElement.querySelector('input, textarea');
     }
     return null;`,
    label,
  );
  if (!found) throw new Error(`no field "${label}"`);
  return found;
}

// Replaces the value of the field labelled `label` at once, as pasting would (one input
// event): for long texts, sliders and other values typing cannot give.
export async function fill(driver, label, value) {
  const element = await field(driver, label);
  await driver.executeScript(
    `const el = arguments[0];
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set;
     setter.call(el, arguments[1]);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    element,
    value,
  );
}

// The value the field labelled `label` holds.
export async function valueOf(driver, label) {
  return driver.executeScript('return arguments[0].value;', await field(driver, label));
}

// Picks the option reading `label` of the custom select in `scope` (a selector such as
// '.device-setup' or '.macro-toolbar').
export async function chooseOption(driver, scope, label) {
  await click(driver, `${scope} .app-select-trigger`);
  await click(driver, `${scope} .app-select-menu button`, label);
}

// The option labels of the custom select in `scope`, its menu opened and closed again by
// script (what it offers, not how it is used; a toast may cover the trigger).
export async function selectOptions(driver, scope) {
  await driver.executeScript(
    'document.querySelector(arguments[0] + " .app-select-trigger").click();',
    scope,
  );
  return driver.executeScript(
    `const scope = document.querySelector(arguments[0]);
     const labels = [...scope.querySelectorAll('.app-select-menu button')].map((b) => b.textContent);
     scope.querySelector('.app-select-click-away').click();
     return labels;`,
    scope,
  );
}

// Scrolls the page so that the element matching `selector` is at the top.
export async function scrollToElement(driver, selector) {
  await driver.executeScript(
    'document.querySelector(arguments[0]).scrollIntoView({ block: "start" });',
    selector,
  );
}

// ---- Reading the page -------------------------------------------------------------------

// The text content of the first element matching `selector`.
export async function text(driver, selector) {
  return driver.executeScript('return document.querySelector(arguments[0]).textContent;', selector);
}

// What the page's policy refused and which page files failed to load since the start.
export async function loadReport(driver) {
  return driver.executeScript('return window.__TAVRIK_LOAD_REPORT__;');
}

// ---- Toasts -----------------------------------------------------------------------------

const DISMISS_BUTTONS = '.toast button[aria-label="Dismiss notification"]';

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

// Waits until every toast has expired by itself (results go after 4.5 s).
export async function waitForToastsGone(driver, timeoutMs = 8000) {
  await driver.wait(
    async () => (await toastTexts(driver)).length === 0,
    timeoutMs,
    'toasts to expire',
  );
}

// Closes every toast shown now, as its close button does.
export async function dismissToasts(driver) {
  await driver.executeScript(
    'document.querySelectorAll(arguments[0]).forEach((b) => b.click());',
    DISMISS_BUTTONS,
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

// ---- The command bridge and the reports sent --------------------------------------------

// Calls a backend command through the page's bridge: its result, or { error } when it fails.
export async function invoke(driver, name, args = {}) {
  return driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__TAVRIK__.invoke(arguments[0], arguments[1]).then(done, (e) => done({ error: String(e) }));',
    name,
    args,
  );
}

// Every report the app sent since the debug log was last cleared (invoke(driver,
// 'clear_debug_logs')), oldest first, as [command code (0xCCII), argument bytes]: what the
// page wrote to the mouse, and how often.
export async function sentReports(driver) {
  const log = await invoke(driver, 'get_debug_logs');
  return log
    .filter((e) => e.level === 'tx')
    .map((e) => {
      const report = /report=([0-9a-f]+)/.exec(e.message)[1];
      const byte = (i) => parseInt(report.slice(2 * i, 2 * i + 2), 16);
      return [(byte(6) << 8) | byte(7), Array.from({ length: byte(5) }, (_, i) => byte(8 + i))];
    });
}

// The argument bytes of every report sent with `command`, oldest first.
export async function sentArgs(driver, command) {
  return (await sentReports(driver)).filter(([code]) => code === command).map(([, args]) => args);
}

// The command codes of the reports sent, oldest first.
export async function sentCommands(driver) {
  return (await sentReports(driver)).map(([command]) => command);
}

// ---- Screenshots ----------------------------------------------------------------------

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

// The processes below `pid`, deepest last (a process that ended meanwhile is left out).
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended while it was looked at.
    }
  }
  const found = [];
  const queue = [...(children.get(pid) ?? [])];
  while (queue.length) {
    const next = queue.shift();
    found.push(next);
    queue.push(...(children.get(next) ?? []));
  }
  return found;
}

// The processes whose environment names `runtimeDir` as XDG_RUNTIME_DIR: a session's, its
// started programs' own children included (what sway's exec or the bus started on demand).
export function sessionPids(runtimeDir) {
  const wanted = `XDG_RUNTIME_DIR=${runtimeDir}`;
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(wanted)) {
        pids.push(Number(entry));
      }
    } catch {
      // Ended while it was looked at, or a kernel thread.
    }
  }
  return pids;
}

// A desktop session of an unprivileged user, as a login gives one: a home and a runtime
// directory of its own, a session bus, and sway on the headless backend with software
// rendering (one output, no input devices), each run as that user through setpriv (sway
// refuses to run as root, and root cannot join another user's session bus):
//
//   const session = await startUserSession();
//   const foot = session.start('foot', ['--app-id=one', 'sleep', '600']);  // as the user
//   session.swaymsg('[app_id="one"] focus');
//   ...
//   await session.stop();
//
// Options: `uid`/`gid` (nobody's by default); `bus: false` for no session bus; `sway: false`
// for no compositor; `xwayland: false` for a sway without XWayland; `swayConfig`: lines added
// to sway's configuration. Returns the session's environment, `home`, `runtimeDir`, `sway`
// (its process), `start(command, args, extraEnv)` to run more programs in it as the user,
// `run` for a program that ends (spawnSync's result), `swaymsg(command)` (fails the test when
// sway refuses it), `chown()` (gives the user what the test wrote in the session's
// directories), `giveMice()` (opens the simulated mice's nodes to the user alone, as a
// login's uaccess rule does; again after a replug), `log()` (what its programs printed), and
// `stop()`, which ends everything the session started: its programs, what they started
// themselves (found by their parent and by the session's runtime directory in their
// environment), then removes the directories and gives the nodes back to root.
// Every program gets --pdeathsig, so none outlives the test's process even if the test dies.
export async function startUserSession({
  uid = 65534,
  gid = 65534,
  bus = true,
  sway = true,
  xwayland = true,
  swayConfig = '',
} = {}) {
  const { mkdtempSync, chownSync, chmodSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const home = mkdtempSync(join(tmpdir(), 'tavrik-session-home-'));
  const runtimeDir = mkdtempSync(join(tmpdir(), 'tavrik-session-run-'));
  for (const dir of [home, runtimeDir]) {
    chownSync(dir, uid, gid);
    chmodSync(dir, 0o700);
  }
  const asUser = (command, args) => [
    'setpriv',
    [
      '--reuid',
      String(uid),
      '--regid',
      String(gid),
      '--clear-groups',
      '--pdeathsig',
      'TERM',
      '--',
      command,
      ...args,
    ],
  ];
  // A clean environment: nothing of the test's own session (an X display, a bus) leaks in.
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: home,
    USER: 'tavrik-test',
    XDG_RUNTIME_DIR: runtimeDir,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_SESSION_TYPE: 'wayland',
    NO_AT_BRIDGE: '1',
  };
  if (process.env.TAVRIK_SIM_DIR) env.TAVRIK_SIM_DIR = process.env.TAVRIK_SIM_DIR;
  const started = [];
  const start = (command, args = [], extra = {}) => {
    const [program, full] = asUser(command, args);
    const proc = startProcess(program, full, { ...env, ...extra });
    started.push(proc);
    return proc;
  };
  const run = (command, args = [], extra = {}) => {
    const [program, full] = asUser(command, args);
    return spawnSync(program, full, {
      env: { ...env, ...extra },
      encoding: 'utf8',
      timeout: 20000,
    });
  };
  const swaymsg = (command) => {
    const out = run('swaymsg', [command]);
    assert.equal(out.status, 0, `swaymsg ${command}: ${out.stdout}${out.stderr}`);
    return out.stdout;
  };
  const stop = async () => {
    // What the programs started themselves (the bus's activated services, a compositor's
    // helpers) is ended with them, found before its parent goes.
    const left = started.flatMap((p) => (p.exited ? [] : descendants(p.child.pid)));
    for (const proc of started.reverse()) await proc.stop();
    for (const pid of [...left, ...sessionPids(runtimeDir)]) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    }
    // The document portal's FUSE mount, left behind by its killed server.
    spawnSync('umount', ['-l', join(runtimeDir, 'doc')], { stdio: 'ignore' });
    rmSync(home, { recursive: true, force: true });
    rmSync(runtimeDir, { recursive: true, force: true });
    for (const node of mice) {
      try {
        chownSync(node, 0, 0);
      } catch {
        // An unplugged node is gone.
      }
    }
  };
  // The mice's nodes the user was given, given back by stop().
  const mice = new Set();
  const giveMice = () => {
    const nodes = readdirSync('/dev')
      .filter((n) => /^hidraw\d+$/.test(n))
      .map((n) => realpathSync(`/dev/${n}`));
    for (const node of nodes) {
      chownSync(node, uid, gid);
      chmodSync(node, 0o600);
      mice.add(node);
    }
  };
  // Gives the user what the test wrote into the session's directories.
  const chown = () => {
    for (const dir of [home, runtimeDir]) spawnSync('chown', ['-R', `${uid}:${gid}`, dir]);
  };
  // What the session's programs printed, for a failure's message.
  const log = () =>
    started
      .map(
        (p) => `---- ${p.child.spawnargs.slice(asUser('', [])[1].length).join(' ')}\n${p.output}`,
      )
      .join('\n');
  const session = {
    env,
    uid,
    gid,
    home,
    runtimeDir,
    start,
    run,
    swaymsg,
    chown,
    giveMice,
    log,
    stop,
  };
  try {
    mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
    chownSync(env.XDG_CONFIG_HOME, uid, gid);
    if (bus) {
      const daemon = start('dbus-daemon', ['--session', '--nofork', '--print-address=1']);
      await waitFor(
        'the session bus',
        () => daemon.exited || daemon.output.includes('unix:'),
        10000,
      );
      assert.equal(daemon.exited, false, `dbus-daemon exited:\n${daemon.output}`);
      env.DBUS_SESSION_BUS_ADDRESS = daemon.output.trim().split('\n')[0];
    }
    if (sway) {
      const config = join(home, 'sway.config');
      writeFileSync(
        config,
        `output HEADLESS-1 resolution 1024x600\n${xwayland ? '' : 'xwayland disable\n'}${swayConfig}\n`,
      );
      chownSync(config, uid, gid);
      session.sway = start('sway', ['--config', config], {
        WLR_BACKENDS: 'headless',
        WLR_RENDERER: 'pixman',
        WLR_HEADLESS_OUTPUTS: '1',
        WLR_LIBINPUT_NO_DEVICES: '1',
      });
      await waitFor(
        'sway',
        () => {
          assert.equal(session.sway.exited, false, `sway exited:\n${session.sway.output}`);
          const files = readdirSync(runtimeDir);
          return (
            files.some((f) => /^wayland-\d+$/.test(f)) && files.some((f) => /^sway-ipc\./.test(f))
          );
        },
        20000,
      );
      env.WAYLAND_DISPLAY = readdirSync(runtimeDir).find((f) => /^wayland-\d+$/.test(f));
      env.SWAYSOCK = join(
        runtimeDir,
        readdirSync(runtimeDir).find((f) => /^sway-ipc\./.test(f)),
      );
      await waitFor('sway to answer', () => run('swaymsg', ['-t', 'get_outputs']).status === 0);
    }
  } catch (e) {
    await stop();
    throw e;
  }
  return session;
}
