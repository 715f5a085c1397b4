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

import { readOptions, startConnectedApp, startDesktop } from './lib/app_bus.mjs';
import { median, printVerdict } from './lib/figures.mjs';

const options = (argv) =>
  readOptions(
    argv,
    { calls: 100, rounds: 5, command: 'get_battery_state' },
    {
      '--tavrik': 'tavrik',
      '--tavrikctl': 'tavrikctl',
      '--calls': ['calls', Number],
      '--rounds': ['rounds', Number],
      '--command': 'command',
    },
    ['--tavrik', '--tavrikctl'],
  );

async function main() {
  const o = options(process.argv.slice(2));
  const desktop = await startDesktop();
  let app;
  try {
    const { env } = desktop;
    app = await startConnectedApp(o.tavrik, env);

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
    await app?.stop();
    await desktop.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
