// SPDX-License-Identifier: GPL-3.0-or-later
// The status item's costs, side by side in one run, with a real host for the items (waybar's
// tray under headless sway, in a session of an unprivileged user, as the e2e suite
// app_status_item runs it):
//   status-item-memory: the proportional set size of `tavrik --background`, connected, idle
//     and showing its status item, against bench/reference/status_item.cpp (a GTK
//     application holding itself without a window with a status item through
//     libayatana-appindicator3); the plain background reference (no item) is measured
//     beside them, so that the library's own share shows;
//   status-item-idle-cpu: the processor time of the background app with its item shown,
//     over --idle-seconds (default 600), and the battery reads it made meanwhile, against
//     the reads the cadence allows (one every five minutes for a level above 25 %).
// Runs inside tools/with-simulated-mice (one 00ab mouse).
//   node bench/status-item.mjs --tavrik BIN --reference BIN --plain BIN [--pairs N]
//        [--idle-seconds N]
import { chownSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { startUserSession, waitFor } from '../tests/e2e/harness.mjs';
import { appCall, appConnected, readOptions } from './lib/app_bus.mjs';
import { mb, median, printVerdict } from './lib/figures.mjs';
import { cpuSeconds, describeParts, sleep, treePss } from './lib/procs.mjs';

const SETTLE_MS = 3000;
const CALM_CADENCE_S = 300;

const options = (argv) =>
  readOptions(
    argv,
    { pairs: 3, idleSeconds: 600 },
    {
      '--tavrik': 'tavrik',
      '--reference': 'reference',
      '--plain': 'plain',
      '--pairs': ['pairs', Number],
      '--idle-seconds': ['idleSeconds', Number],
    },
    ['--tavrik', '--reference', '--plain'],
  );

// The shared libraries a process has mapped.
function libraries(pid) {
  const maps = readFileSync(`/proc/${pid}/maps`, 'utf8');
  return new Set([...maps.matchAll(/(\/\S+\.so[.\d]*)$/gm)].map((m) => m[1]));
}

async function main() {
  const o = options(process.argv.slice(2));
  const session = await startUserSession();
  const nodes = readdirSync('/dev')
    .filter((n) => /^hidraw\d+$/.test(n))
    .map((n) => realpathSync(`/dev/${n}`));
  for (const node of nodes) chownSync(node, session.uid, session.gid);
  // Well charged: the calm cadence.
  writeFileSync(
    join(process.env.TAVRIK_SIM_DIR, 'control'),
    `${JSON.stringify({ device: 0, battery: 200, charging: false })}\n`,
  );
  try {
    const config = join(session.home, 'waybar.json');
    writeFileSync(config, JSON.stringify({ height: 32, 'modules-right': ['tray'] }));
    chownSync(config, session.uid, session.gid);
    session.start('waybar', ['--config', config]);
    const gdbus = (args) => session.run('gdbus', ['call', '--session', ...args]).stdout ?? '';
    const watcher = (method, ...args) =>
      gdbus([
        '--dest',
        'org.kde.StatusNotifierWatcher',
        '--object-path',
        '/StatusNotifierWatcher',
        '--method',
        method,
        ...args,
      ]);
    const items = () =>
      (
        watcher(
          'org.freedesktop.DBus.Properties.Get',
          'org.kde.StatusNotifierWatcher',
          'RegisteredStatusNotifierItems',
        ).match(/'[^']+'/g) ?? []
      ).length;
    await waitFor('the watcher', () => watcher('org.freedesktop.DBus.Peer.Ping') !== '', 20000);
    const connected = () => appConnected(session.run);
    // The battery reads in the app's debug log.
    const batteryReads = () =>
      appCall(session.run, 'get_debug_logs').filter(
        (e) => e.level === 'tx' && e.message.startsWith('cmd=0x0780'),
      ).length;

    // One start of the reference, unmeasured, pays for the caches later starts find ready.
    const warm = session.start(o.reference);
    await waitFor('the warm-up item', () => items() === 1, 20000);
    await warm.stop();
    await waitFor('the warm-up item gone', () => items() === 0, 20000);

    const ratios = [];
    let last = null;
    for (let pair = 0; pair < o.pairs; pair++) {
      const plain = session.start(o.plain);
      await sleep(SETTLE_MS);
      const plainPss = treePss(plain.child.pid);
      await plain.stop();

      const reference = session.start(o.reference);
      await waitFor('the reference item', () => items() === 1, 20000);
      await sleep(SETTLE_MS);
      const ref = treePss(reference.child.pid);
      const refLibs = libraries(reference.child.pid);
      await reference.stop();
      await waitFor('the reference item gone', () => items() === 0, 20000);

      const app = session.start(o.tavrik, ['--background']);
      await waitFor('the app connected with its item', () => connected() && items() === 1, 30000);
      await sleep(SETTLE_MS);
      const mine = treePss(app.child.pid);
      const appLibs = libraries(app.child.pid);
      ratios.push(mine.totalKb / ref.totalKb);
      const only = (a, b) => [...a].filter((l) => !b.has(l)).map((l) => l.split('/').pop());
      console.log(
        `  pair ${pair + 1}: plain reference ${mb(plainPss.totalKb)}, ` +
          `reference with appindicator ${mb(ref.totalKb)} (${refLibs.size} libraries), ` +
          `tavrik --background with its item ${mb(mine.totalKb)} ` +
          `(${describeParts(mine.parts)}; ${appLibs.size} libraries)`,
      );
      if (pair === 0) {
        console.log(
          `  libraries only the appindicator reference maps: ${only(refLibs, appLibs).join(' ')}`,
        );
      }
      if (pair === o.pairs - 1) last = app;
      else {
        await app.stop();
        await waitFor('the item gone', () => items() === 0, 20000);
      }
    }
    printVerdict('status-item-memory', median(ratios), 1.2);

    const readsBefore = batteryReads();
    const start = cpuSeconds(last.child.pid);
    await sleep(o.idleSeconds * 1000);
    const used = cpuSeconds(last.child.pid) - start;
    const reads = batteryReads() - readsBefore;
    const scaled = (used * 600) / o.idleSeconds;
    printVerdict('status-item-idle-cpu', scaled, 1);
    console.log(
      `  ${used.toFixed(2)} s of processor time over ${o.idleSeconds} s idle with the item shown` +
        (o.idleSeconds === 600 ? '' : ` (scaled to 600 s: ${scaled.toFixed(2)} s)`) +
        `; battery reads: ${reads}, the cadence allows at most ${Math.ceil(o.idleSeconds / CALM_CADENCE_S)}`,
    );
    if (reads > Math.ceil(o.idleSeconds / CALM_CADENCE_S)) {
      console.log('  FAIL: more battery reads than the cadence allows');
      process.exitCode = 1;
    }
    await last.stop();
  } finally {
    await session.stop();
    for (const node of nodes) {
      try {
        chownSync(node, 0, 0);
      } catch {
        // Gone.
      }
    }
  }
}

await main();
