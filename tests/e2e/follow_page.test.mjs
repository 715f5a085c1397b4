// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles section's "Follow the application" in the real app: the rules from the
// rules file, applications told over the bus (as a compositor's script tells them) offered
// for a new rule, the status line while a rule holds direct, the pause switch, a refused
// rules file; screenshots light and dark, wide and narrow. Runs inside
// `tools/with-simulated-mice --model 00ab`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  dismissToasts,
  invoke,
  launchApp,
  openSection,
  press,
  saveScreenshots,
  simProfile,
  simState,
  startSessionBus,
  waitFor,
  waitForConnected,
  waitForToast,
} from './harness.mjs';

const busName = `io.github.tavrik.FollowTest${process.pid}`;
let home;
let busAddress;
let app;
let driver;
const stops = [];

const rulesFile = () => join(home, 'config', 'tavrik', 'app-profiles.yaml');

function activated(id, name) {
  const out = spawnSync(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      busName,
      '--object-path',
      '/io/github/tavrik/Tavrik',
      '--method',
      'io.github.tavrik.Tavrik1.ActivateApplication',
      id,
      name,
    ],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress }, encoding: 'utf8' },
  );
  assert.equal(out.status, 0, out.stderr);
}

const panelText = (selector) =>
  driver.executeScript(
    'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());',
    selector,
  );

describe('Follow the application, in the page', () => {
  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'tavrik-follow-page-'));
    mkdirSync(join(home, 'config', 'tavrik'), { recursive: true });
    writeFileSync(
      rulesFile(),
      [
        'rules:',
        '  - {app: steam, name: Steam, profile: red}',
        '  - app: com.example.AVeryLongApplicationIdentifierThatKeepsGoingOnAndOn',
        '    name: A very long application name that a desktop might well give a window',
        '    profile: cyan',
        '',
      ].join('\n'),
    );
    const { bus, address } = await startSessionBus();
    stops.push(bus);
    busAddress = address;
    app = await launchApp({
      env: {
        DBUS_SESSION_BUS_ADDRESS: address,
        TAVRIK_BUS_NAME: busName,
        HOME: home,
        XDG_CONFIG_HOME: join(home, 'config'),
        XDG_STATE_HOME: join(home, 'state'),
      },
    });
    driver = app.driver;
    await waitForConnected(driver);
    // Red differs from direct, so that following it shows on the mouse.
    await invoke(driver, 'set_polling_rate', { profile: 'red', pollingRateMs: 4 });
    assert.notEqual(simState().profiles[2].pollingRateMs, simState().profiles[0].pollingRateMs);
  });

  after(async () => {
    if (app) await app.stop();
    for (const item of stops.reverse()) await item.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('lists the rules of the file and offers the applications that had the focus', async () => {
    await waitFor('the bus name', () => {
      const out = spawnSync(
        'gdbus',
        ['introspect', '--session', '--dest', busName, '--object-path', '/io/github/tavrik/Tavrik'],
        {
          env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
        },
      );
      return out.status === 0;
    });
    activated('org.gnome.Calculator', 'Calculator');
    activated('firefox-esr', 'Firefox ESR');
    activated('<b>markup</b>', '<img src=x onerror=window.__followMarkup=1>');
    await openSection(driver, 'Profiles');
    await waitFor('the panel', async () => (await panelText('.follow-panel h3')).length === 1);
    assert.deepEqual(await panelText('.follow-rules .follow-app strong'), [
      'Steam',
      'A very long application name that a desktop might well give a window',
    ]);
    assert.deepEqual(await panelText('.follow-status'), ['Not following any application now.']);
    const offered = await driver.executeScript(
      'return document.querySelector(".follow-add .app-select-trigger").textContent;',
    );
    assert.equal(offered, 'Calculator (org.gnome.Calculator)');
    assert.equal(await driver.executeScript('return window.__followMarkup ?? null;'), null);
    await dismissToasts(driver);
    await saveScreenshots(driver, 'profiles-follow', { show: '.follow-panel' });
  });

  it('adds a rule from an application seen, then removes it', async () => {
    await press(driver, '.follow-add button', 'Add rule');
    await waitForToast(driver, 'Rule added.');
    assert.match(
      readFileSync(rulesFile(), 'utf8'),
      /app: "org\.gnome\.Calculator"\n\s+name: "Calculator"\n\s+profile: red/,
    );
    const removeButtons = await driver.executeScript(
      'return [...document.querySelectorAll(".follow-rules li")].find((li) => li.textContent.includes("org.gnome.Calculator")).querySelector(".secondary-action");',
    );
    await press(driver, removeButtons);
    await waitForToast(driver, 'Rule removed.');
    assert.doesNotMatch(readFileSync(rulesFile(), 'utf8'), /Calculator/);
  });

  it('shows what it follows while a ruled application has the focus', async () => {
    const own = simProfile(0);
    activated('Steam', 'Steam');
    await waitFor(
      'the status line',
      async () => (await panelText('.follow-status'))[0] === 'Following Steam: profile red',
      10000,
    );
    const { number, ...red } = simState().profiles[2];
    assert.deepEqual(simProfile(0), red);
    await dismissToasts(driver);
    await saveScreenshots(driver, 'profiles-following', { show: '.follow-panel', narrow: false });
    activated('firefox-esr', 'Firefox ESR');
    await waitFor(
      'direct back',
      () => JSON.stringify(simProfile(0)) === JSON.stringify(own),
      10000,
    );
  });

  it('pauses all rules with the switch', async () => {
    await press(driver, '.follow-pause span', 'Pause all rules');
    await waitForToast(driver, 'All rules paused.');
    assert.match(readFileSync(rulesFile(), 'utf8'), /paused: true/);
    assert.deepEqual(await panelText('.follow-status'), ['All rules are paused.']);
    await press(driver, '.follow-pause span', 'Pause all rules');
    await waitForToast(driver, 'Rules resumed.');
  });

  it('reports a rules file it refuses, with the line and the reason', async () => {
    writeFileSync(rulesFile(), 'rules:\n  - app: steam\n    profile: magenta\n');
    // The section reads the rules again when it opens.
    await openSection(driver, 'Basic');
    await openSection(driver, 'Profiles');
    await waitFor('the refusal', async () => (await panelText('.follow-problem')).length === 1);
    const [problem] = await panelText('.follow-problem');
    assert.equal(
      problem,
      `The rules file is refused until it is mended: ${rulesFile()}, line 3: unknown profile 'magenta' (a rule names white, red, green, blue or cyan)`,
    );
    await dismissToasts(driver);
    await saveScreenshots(driver, 'profiles-follow-refused', {
      show: '.follow-panel',
      narrow: false,
    });
  });
});
