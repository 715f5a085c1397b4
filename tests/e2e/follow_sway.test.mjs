// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles that follow the application under a wlroots compositor: headless Sway in a
// session of an unprivileged user's (bus, compositor, windows and `tavrik --background`, the
// production binary, all run as that user), with the simulated mouse's nodes opened to that
// user as a login session's uaccess rule would, and a rule in the user's own rules file. Two
// foot windows of different app_ids take the focus through swaymsg: focusing the ruled one
// gives direct the stored profile's configuration (as the simulated mouse holds it),
// focusing the other puts direct back byte for byte, and tavrik's own window (a second start
// opens it in the running process) applies nothing. Runs inside
// `tools/with-simulated-mice --model 00ab`; needs root, sway and foot.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chownSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  appBinary,
  busProperty,
  busResult,
  simProfile,
  startUserSession,
  waitFor,
} from './harness.mjs';

const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
if (process.getuid() !== 0 || !['sway', 'swaymsg', 'foot', 'setpriv'].every(has)) {
  console.log('skipped: needs root, sway, swaymsg, foot and setpriv');
  process.exit(77);
}

const appId = process.env.TAVRIK_APP_ID;

let session;
let ptsMounted = false;

// The app's bus, as the session's user: root may not join that user's bus.
const call = (command, args = '') => busResult(session.env, command, args, session.run);
const connected = () => busProperty(session.env, 'Connected', session.run) === 'true';

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function waitForDirect(expected, what, timeoutMs = 10000) {
  await waitFor(what, () => same(simProfile(0), expected), timeoutMs);
  assert.deepEqual(simProfile(0), expected);
}

// The app_id of the window sway has focused, from its tree.
function focusedAppId() {
  const tree = JSON.parse(session.run('swaymsg', ['-t', 'get_tree', '-r']).stdout);
  const walk = (node) => {
    if (node.focused) return node.app_id ?? null;
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) {
      const found = walk(child);
      if (found !== undefined) return found;
    }
    return undefined;
  };
  return walk(tree);
}

function focus(id) {
  session.swaymsg(`[app_id="${id}"] focus`);
  assert.equal(focusedAppId(), id);
}

describe('profiles that follow the application under Sway', () => {
  let app;
  let own;
  let red;

  before(async () => {
    // The namespace's /dev/pts is the host's, whose ptmx (mode 000) only root may open: the
    // user's terminals get a pseudo-terminal instance of this namespace's own (private
    // propagation: the host sees nothing of it), taken away again after.
    assert.ok(process.env.TAVRIK_SIM_DIR, 'runs inside tools/with-simulated-mice');
    const pts = spawnSync(
      'mount',
      ['-t', 'devpts', '-o', 'newinstance,ptmxmode=0666,mode=0620', 'tavrik-pts', '/dev/pts'],
      { encoding: 'utf8' },
    );
    assert.equal(pts.status, 0, pts.stderr);
    ptsMounted = true;
    session = await startUserSession({ xwayland: false });
    session.giveMice();
    const dir = join(session.env.XDG_CONFIG_HOME, 'tavrik');
    mkdirSync(dir);
    const file = join(dir, 'app-profiles.yaml');
    writeFileSync(
      file,
      'rules:\n  - app: Tavrik.Test.Ruled   # any case\n    name: Ruled\n    profile: red\n',
    );
    for (const path of [dir, file]) chownSync(path, session.uid, session.gid);

    for (const name of ['ruled', 'other']) {
      const id = `tavrik.test.${name}`;
      const foot = session.start('foot', [`--app-id=${id}`, `--title=${name}`, 'sleep', '600']);
      await waitFor(
        `the ${name} window`,
        () => {
          assert.equal(foot.exited, false, `foot exited:\n${foot.output}`);
          return focusedAppId() === id;
        },
        10000,
      );
    }

    app = session.start(appBinary('TAVRIK_PRODUCTION_APP'), ['--background']);
    await waitFor(
      'the app connected, on the bus',
      () => {
        assert.equal(app.exited, false, `the app exited:\n${app.output}`);
        return connected();
      },
      20000,
    );
    // Red differs from direct in its polling rate, sensitivity and a zone.
    call('set_polling_rate', '{"profile":"red","pollingRateMs":4}');
    call('set_dpi_xy', '{"profile":"red","x":1600,"y":1700}');
    call('set_led_brightness', '{"profile":"red","region":"logo","brightness":17}');
    own = simProfile(0);
    red = simProfile(2);
    assert.notDeepEqual(own, red);
  });

  after(async () => {
    await session?.stop();
    if (ptsMounted) spawnSync('umount', ['/dev/pts']);
  });

  it('applies the stored profile to direct while the ruled window has the focus', async () => {
    const state = call('get_app_profiles');
    assert.equal(state.source, 'wlroots');
    assert.equal(state.focused.id, 'tavrik.test.other');
    const started = Date.now();
    focus('tavrik.test.ruled');
    await waitForDirect(red, 'direct holding red');
    const took = Date.now() - started;
    // Not before the focus has stayed 500 ms.
    assert.ok(took >= 500, `applied after ${took} ms`);
    console.log(`focus change to the profile applied: ${took} ms`);
    assert.equal(call('get_app_profiles').status, 'Following Ruled: profile red');
  });

  it('puts direct back byte for byte when the other window gets the focus', async () => {
    focus('tavrik.test.other');
    await waitForDirect(own, 'direct back to its own');
    assert.equal(call('get_app_profiles').status, '');
    const seen = call('get_app_profiles').seen.map((s) => s.id);
    assert.ok(
      seen.includes('tavrik.test.ruled') && seen.includes('tavrik.test.other'),
      seen.join(),
    );
  });

  it("applies nothing while tavrik's own window has the focus", async () => {
    focus('tavrik.test.ruled');
    await waitForDirect(red, 'direct holding red');
    // A second start opens the window in the running process; sway focuses it as it maps.
    const second = session.start(appBinary('TAVRIK_PRODUCTION_APP'), []);
    await waitFor(
      'the app window focused',
      () => {
        assert.ok(app.exited === false, `the app exited:\n${app.output}`);
        return focusedAppId() === appId;
      },
      30000,
    );
    await waitForDirect(own, 'direct back to its own under the app window');
    // And it stays so.
    await new Promise((r) => setTimeout(r, 1200));
    assert.deepEqual(simProfile(0), own);
    const state = call('get_app_profiles');
    assert.equal(state.status, '');
    assert.equal(state.focused.id, appId);
    await second.stop();
    focus('tavrik.test.other');
  });
});
