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
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProcess, startXvfb, waitFor } from '../tests/e2e/harness.mjs';
import { median, printVerdict } from './lib/figures.mjs';
import { sleep } from './lib/procs.mjs';

const APP_ID = 'io.github.tavrik.Tavrik';
const OBJECT_PATH = '/io/github/tavrik/Tavrik';
const IFACE = 'io.github.tavrik.Tavrik1';
const SETTLE_MS = 500;

function options(argv) {
  const o = { changes: 7, idleSeconds: 300 };
  for (let i = 0; i < argv.length; i++) {
    const value = argv[++i];
    if (argv[i - 1] === '--tavrik') o.tavrik = value;
    else if (argv[i - 1] === '--changes') o.changes = Number(value);
    else if (argv[i - 1] === '--idle-seconds') o.idleSeconds = Number(value);
    else throw new Error(`unknown option ${argv[i - 1]}`);
  }
  if (!o.tavrik) throw new Error('--tavrik is needed');
  return o;
}

function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) / 100;
}

function directState() {
  const state = JSON.parse(readFileSync(join(process.env.TAVRIK_SIM_DIR, 'state'), 'utf8'))[0];
  const strip = ({ number, ...rest }) => JSON.stringify(rest);
  return { direct: strip(state.profiles[0]), red: strip(state.profiles[2]) };
}

async function main() {
  const o = options(process.argv.slice(2));
  const stops = [];
  const home = mkdtempSync(join(tmpdir(), 'tavrik-bench-follow-'));
  try {
    const { xvfb, display } = await startXvfb();
    stops.push(xvfb);
    const bus = startProcess('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      ...process.env,
    });
    stops.push(bus);
    await waitFor('the session bus', () => bus.output.includes('unix:'), 10000);
    mkdirSync(join(home, 'config', 'tavrik'), { recursive: true });
    writeFileSync(
      join(home, 'config', 'tavrik', 'app-profiles.yaml'),
      'rules:\n  - {app: RuledClient, profile: red}\n',
    );
    const env = {
      ...process.env,
      DISPLAY: display,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      DBUS_SESSION_BUS_ADDRESS: bus.output.trim().split('\n')[0],
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_STATE_HOME: join(home, 'state'),
    };
    delete env.WAYLAND_DISPLAY;
    const run = (command, args) => spawnSync(command, args, { env, encoding: 'utf8' });
    const call = (command, args = '') => {
      const out = run('dbus-send', [
        '--session',
        '--print-reply=literal',
        `--dest=${APP_ID}`,
        OBJECT_PATH,
        `${IFACE}.Call`,
        `string:${command}`,
        `string:${args}`,
      ]);
      if (out.status !== 0) throw new Error(`${command}: ${out.stderr}`);
      return JSON.parse(out.stdout.trim());
    };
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

    const app = startProcess(o.tavrik, ['--background'], env);
    stops.push(app);
    await waitFor(
      'the app connected',
      () => {
        const out = run('gdbus', [
          'call',
          '--session',
          '--dest',
          APP_ID,
          '--object-path',
          OBJECT_PATH,
          '--method',
          'org.freedesktop.DBus.Properties.Get',
          IFACE,
          'Connected',
        ]);
        return out.status === 0 && out.stdout.includes('true');
      },
      20000,
    );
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
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
