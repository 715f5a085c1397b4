// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl through the running app against tavrikctl on the mouse itself, side by side in
// one run: `tavrikctl call COMMAND` 100 times while `tavrik --background` holds the mouse
// (each call goes over the session bus and runs on the app's worker) ÷ `tavrikctl --direct
// call COMMAND` 100 times (each opens the mouse, connects, and takes the lock for its
// command), in alternating rounds, the median of the rounds' ratios. Both sides are whole
// tavrikctl processes, as a script runs them.
// Runs inside tools/with-simulated-mice (one 00ab mouse) on an X display (DISPLAY, or one
// of its own).
//   node bench/bus-call.mjs --tavrik BIN --tavrikctl BIN [--calls N] [--rounds N]
//        [--command NAME]
import { spawnSync } from 'node:child_process';

import { startProcess, startSessionBus, startXvfb, waitFor } from '../tests/e2e/harness.mjs';
import { median, printVerdict } from './lib/figures.mjs';

const APP_ID = 'io.github.tavrik.Tavrik';
const OBJECT_PATH = '/io/github/tavrik/Tavrik';

function options(argv) {
  const o = { calls: 100, rounds: 5, command: 'get_battery_state' };
  for (let i = 0; i < argv.length; i++) {
    const value = argv[++i];
    if (argv[i - 1] === '--tavrik') o.tavrik = value;
    else if (argv[i - 1] === '--tavrikctl') o.tavrikctl = value;
    else if (argv[i - 1] === '--calls') o.calls = Number(value);
    else if (argv[i - 1] === '--rounds') o.rounds = Number(value);
    else if (argv[i - 1] === '--command') o.command = value;
    else throw new Error(`unknown option ${argv[i - 1]}`);
  }
  if (!o.tavrik || !o.tavrikctl) throw new Error('--tavrik and --tavrikctl are needed');
  return o;
}

async function main() {
  const o = options(process.argv.slice(2));
  const stops = [];
  try {
    const x = process.env.DISPLAY ? null : await startXvfb();
    if (x) stops.push(x.xvfb);
    const { bus, address } = await startSessionBus();
    stops.push(bus);
    const env = {
      ...process.env,
      ...(x ? { DISPLAY: x.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' } : {}),
      DBUS_SESSION_BUS_ADDRESS: address,
    };
    const app = startProcess(o.tavrik, ['--background'], env);
    stops.push(app);
    const connected = () => {
      const out = spawnSync(
        'gdbus',
        [
          'call',
          '--session',
          '--dest',
          APP_ID,
          '--object-path',
          OBJECT_PATH,
          '--method',
          'org.freedesktop.DBus.Properties.Get',
          'io.github.tavrik.Tavrik1',
          'Connected',
        ],
        { env, encoding: 'utf8' },
      );
      return out.status === 0 && out.stdout.includes('true');
    };
    await waitFor(
      'the app connected',
      () => {
        if (app.exited) throw new Error(`the app exited:\n${app.output}`);
        return connected();
      },
      20000,
    );

    // `calls` runs of tavrikctl, in milliseconds of wall time; every answer must be one.
    const side = (extra) => {
      const started = process.hrtime.bigint();
      for (let i = 0; i < o.calls; i++) {
        const out = spawnSync(o.tavrikctl, [...extra, 'call', o.command], {
          env,
          encoding: 'utf8',
        });
        if (out.status !== 0) throw new Error(`tavrikctl ${extra.join(' ')}: ${out.stderr}`);
      }
      return Number(process.hrtime.bigint() - started) / 1e6;
    };
    side([]);
    side(['--direct']);
    const ratios = [];
    const throughApp = [];
    const direct = [];
    for (let round = 0; round < o.rounds; round++) {
      // Alternating which side goes first, so that neither always runs warmer.
      let routed;
      let own;
      if (round % 2) {
        own = side(['--direct']);
        routed = side([]);
      } else {
        routed = side([]);
        own = side(['--direct']);
      }
      throughApp.push(routed);
      direct.push(own);
      ratios.push(routed / own);
    }
    const ratio = median(ratios);
    printVerdict('bus-call', ratio, 1.1);
    console.log(
      `  ${o.calls} × tavrikctl call ${o.command}: through the app ${median(throughApp).toFixed(0)} ms ` +
        `(${(median(throughApp) / o.calls).toFixed(2)} ms a call), --direct ${median(direct).toFixed(0)} ms ` +
        `(${(median(direct) / o.calls).toFixed(2)} ms a call); median of ${o.rounds} rounds`,
    );
    console.log(`  ratios: ${ratios.map((r) => r.toFixed(3)).join(' ')}`);
  } finally {
    for (const item of stops.reverse()) await item.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
