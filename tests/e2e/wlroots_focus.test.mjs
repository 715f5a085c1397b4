// SPDX-License-Identifier: GPL-3.0-or-later
// The wlroots focus source against a real compositor: a headless Sway of an unprivileged
// user's, two foot windows of different app_ids focused with swaymsg, and the source's
// reports printed by tests/e2e/focus_watch (TAVRIK_FOCUS_WATCH) as the same user. Needs
// root (to start the session as another user), sway and foot; skipped (77) without them.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { startUserSession, waitFor } from './harness.mjs';

const watchBinary = process.env.TAVRIK_FOCUS_WATCH;
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
if (process.getuid() !== 0 || !['sway', 'swaymsg', 'foot', 'setpriv'].every(has)) {
  console.log('skipped: needs root, sway, swaymsg, foot and setpriv');
  process.exit(77);
}
assert.ok(watchBinary, 'TAVRIK_FOCUS_WATCH names the focus_watch binary');

// The focus lines the watcher printed so far: "id|name" each ("|" for none).
const changes = (watch) =>
  watch.output
    .split('\n')
    .filter((line) => line.startsWith('focus\t'))
    .map((line) => line.split('\t').slice(1).join('|'));

async function expectChanges(watch, expected, what) {
  try {
    await waitFor(what, () => changes(watch).length >= expected.length, 5000);
  } finally {
    assert.deepEqual(changes(watch), expected, `${what}\n${watch.output}`);
  }
}

// The processor time the process has used so far, in clock ticks.
function ticks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

// Wakeups of all the process's threads so far: their context switches.
function contextSwitches(pid) {
  let total = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const status = readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
    for (const m of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)$/gm))
      total += Number(m[1]);
  }
  return total;
}

describe('the wlroots focus source', () => {
  it('says there is no such desktop without a Wayland display, or with one nobody serves', () => {
    for (const env of [
      { PATH: process.env.PATH },
      { PATH: process.env.PATH, WAYLAND_DISPLAY: '/nonexistent/wayland-9' },
    ]) {
      const out = spawnSync(watchBinary, [], { env, encoding: 'utf8', timeout: 10000 });
      assert.equal(out.status, 3, `${JSON.stringify(env)}: ${out.stdout}${out.stderr}`);
      assert.equal(out.stdout, 'no source\n');
    }
  });

  describe('under headless Sway', () => {
    let sway;
    before(async () => {
      sway = await startUserSession({ bus: false, xwayland: false });
    });
    after(async () => {
      await sway?.stop();
    });

    it('reports the activated window as it moves, once per change, and none when Sway ends', async () => {
      const watch = sway.start(watchBinary);
      await waitFor('the watcher', () => watch.exited || watch.output.includes('ready\n'));
      assert.equal(watch.exited, false, watch.output);
      // No window yet: nothing to report.
      assert.deepEqual(changes(watch), []);

      // A new window takes the focus.
      sway.start('foot', ['--app-id=tavrik.test.one', '--title=One', 'sleep', '600']);
      await expectChanges(watch, ['tavrik.test.one|One'], 'the first window focused');
      sway.start('foot', ['--app-id=tavrik.test.two', '--title=Two', 'sleep', '600']);
      await expectChanges(
        watch,
        ['tavrik.test.one|One', 'tavrik.test.two|Two'],
        'the second window',
      );

      const steps = [
        ['[app_id="tavrik.test.one"] focus', 'tavrik.test.one|One'],
        ['[app_id="tavrik.test.two"] focus', 'tavrik.test.two|Two'],
        // An empty workspace: no window is activated.
        ['workspace 2', '|'],
        ['workspace 1', 'tavrik.test.two|Two'],
        // The focused window closed: the activated state moves to the other one.
        ['[app_id="tavrik.test.two"] kill', 'tavrik.test.one|One'],
      ];
      // A source started while windows are open reports the focused one at once.
      const late = sway.start(watchBinary);
      await expectChanges(late, ['tavrik.test.two|Two'], 'a source started later');
      await late.stop();

      const expected = changes(watch);
      for (const [command, change] of steps) {
        sway.swaymsg(command);
        expected.push(change);
        await expectChanges(watch, expected, command);
      }

      // Focusing the focused window again is no change; and while nothing changes, the
      // watcher is not woken at all.
      const pid = watch.child.pid;
      const before = contextSwitches(pid);
      sway.swaymsg('[app_id="tavrik.test.one"] focus');
      await new Promise((r) => setTimeout(r, 2000));
      assert.deepEqual(changes(watch), expected);
      const woken = contextSwitches(pid) - before;
      // The one repeat focus may wake it once or twice (sway sends the state again, or not).
      assert.ok(woken <= 2, `woken ${woken} times`);
      // Neither woken nor running (a loop that never sleeps is no wakeup either).
      const [idle, idleTicks] = [contextSwitches(pid), ticks(pid)];
      await new Promise((r) => setTimeout(r, 2000));
      assert.equal(contextSwitches(pid) - idle, 0, 'woken while idle');
      assert.ok(ticks(pid) - idleTicks <= 1, `ran ${ticks(pid) - idleTicks} ticks while idle`);

      // The compositor gone: the focus is no one's, and the watcher keeps running quietly.
      await sway.sway.stop();
      expected.push('|');
      await expectChanges(watch, expected, 'sway stopped');
      assert.equal(watch.exited, false, watch.output);
    });
  });
});
