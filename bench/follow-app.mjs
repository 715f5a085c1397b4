// SPDX-License-Identifier: GPL-3.0-or-later
// The costs of profiles that follow the application, on X11 under openbox, on a session bus
// of its own, with `tavrik --background` and one rule (a client window's class -> red):
//   follow-idle-cpu: the processor time the app takes while the rules are active and the
//     focus does not change (default 300 s), the ruled window focused and red applied: the
//     X11 source waits on its connection, nothing polls;
//   follow-apply-ms: a focus change to the ruled window until direct holds red (the median
//     of N changes), the 500 ms the focus must stay included; the detail lines give the
//     time after that wait, the reports the apply exchanged and the same for the way back.
// Runs inside tools/with-simulated-mice (one 00ab mouse), on cores of its own:
//   taskset -c 13,14 tools/with-simulated-mice --model 00ab -- \
//     node bench/follow-app.mjs --tavrik BIN [--changes N] [--idle-seconds N]
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProcess, waitFor } from '../tests/e2e/harness.mjs';
import { appCall, readOptions, runIn, startConnectedApp, startDesktop } from './lib/app_bus.mjs';
import { median, printVerdict } from './lib/figures.mjs';
import { cpuSeconds, sleep } from './lib/procs.mjs';

const SETTLE_MS = 500;

const options = (argv) =>
  readOptions(
    argv,
    { changes: 7, idleSeconds: 300 },
    {
      '--tavrik': 'tavrik',
      '--changes': ['changes', Number],
      '--idle-seconds': ['idleSeconds', Number],
    },
    ['--tavrik'],
  );

function directState() {
  const state = JSON.parse(readFileSync(join(process.env.TAVRIK_SIM_DIR, 'state'), 'utf8'))[0];
  const strip = ({ number, ...rest }) => JSON.stringify(rest);
  return { direct: strip(state.profiles[0]), red: strip(state.profiles[2]) };
}

async function main() {
  const o = options(process.argv.slice(2));
  const stops = [];
  // A display of its own, for its window manager.
  const desktop = await startDesktop({ ownDisplay: true });
  const home = mkdtempSync(join(tmpdir(), 'tavrik-bench-follow-'));
  try {
    mkdirSync(join(home, 'config', 'tavrik'), { recursive: true });
    writeFileSync(
      join(home, 'config', 'tavrik', 'app-profiles.yaml'),
      'rules:\n  - {app: RuledClient, profile: red}\n',
    );
    const env = {
      ...desktop.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_STATE_HOME: join(home, 'state'),
    };
    delete env.WAYLAND_DISPLAY;
    const run = runIn(env);
    const call = (command, args) => appCall(run, command, args);
    const wm = startProcess('openbox', ['--sm-disable'], env);
    stops.push(wm);
    await waitFor('openbox', () =>
      run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).stdout.includes('window id'),
    );
    const windows = {};
    for (const name of ['RuledClient', 'OtherClient']) {
      const client = startProcess('xmessage', ['-name', name.toLowerCase(), name], env);
      stops.push(client);
      await waitFor(name, () => {
        const out = run('xdotool', [
          'search',
          '--onlyvisible',
          '--classname',
          `^${name.toLowerCase()}$`,
        ]);
        windows[name] = out.stdout.split('\n').find(Boolean);
        return Boolean(windows[name]);
      });
      run('xdotool', ['set_window', '--class', name, windows[name]]);
    }
    const activate = (name) => run('xdotool', ['windowactivate', '--sync', windows[name]]);
    activate('OtherClient');

    const app = await startConnectedApp(o.tavrik, env);
    stops.push(app);
    call('set_polling_rate', '{"profile":"red","pollingRateMs":4}');
    call('set_dpi_xy', '{"profile":"red","x":1600,"y":1700}');
    call('set_led_brightness', '{"profile":"red","region":"logo","brightness":17}');
    const own = directState().direct;

    // A focus change and the moment direct holds what it should, read every 5 ms.
    const change = async (name, wanted) => {
      call('clear_debug_logs');
      const started = performance.now();
      activate(name);
      await waitFor(`direct after ${name}`, () => wanted(directState()), 10000);
      const ms = performance.now() - started;
      // The apply's writes are done when direct reads as wanted; its last read-backs follow.
      await sleep(300);
      const sent = call('get_debug_logs').filter((e) => e.level === 'tx').length;
      return { ms, sent };
    };
    const applies = [];
    const backs = [];
    for (let i = 0; i < o.changes; i++) {
      applies.push(await change('RuledClient', (s) => s.direct === s.red));
      backs.push(await change('OtherClient', (s) => s.direct === own));
    }
    const apply = median(applies.map((a) => a.ms));
    printVerdict('follow-apply-ms', apply, 1000, { unit: 'ms' });
    console.log(
      `  of which ${SETTLE_MS} ms is the wait for the focus to stay; after it ${(apply - SETTLE_MS).toFixed(0)} ms`,
    );
    console.log(
      `  reports exchanged per apply: ${median(applies.map((a) => a.sent))} (only what differs written: the configurations read before are remembered)`,
    );
    const back = median(backs.map((b) => b.ms));
    console.log(
      `  back to direct's own: ${back.toFixed(0)} ms, ${median(backs.map((b) => b.sent))} reports`,
    );
    console.log(
      `  first apply (direct's own read and saved first): ${applies[0].ms.toFixed(0)} ms, ${applies[0].sent} reports`,
    );

    activate('RuledClient');
    await waitFor('red applied', () => directState().direct === directState().red, 10000);
    await sleep(1000);
    const start = cpuSeconds(app.child.pid);
    await sleep(o.idleSeconds * 1000);
    const used = cpuSeconds(app.child.pid) - start;
    printVerdict('follow-idle-cpu', used, 0.5, { unit: 's' });
    console.log(
      `  ${used.toFixed(2)} s of processor time over ${o.idleSeconds} s, a rule applied, the focus unchanged`,
    );
    if (o.idleSeconds < 300)
      console.log(
        `  (a shorter span than the 300 s of the target: scale by ${(300 / o.idleSeconds).toFixed(1)})`,
      );
  } finally {
    for (const item of stops.reverse()) await item.stop();
    await desktop.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
