// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of the background app share: its interface on the session bus, as
// they reach it through the desktop's own programs (gdbus, dbus-send), an X display and a
// session bus of their own to run it on, and their command lines.
//
// The helpers take `run`, a function (command, args) giving what spawnSync gives (encoding
// utf8) in the environment of the bus: the benchmark's own, or its user session's run.
import { spawnSync } from 'node:child_process';

import { startProcess, startSessionBus, startXvfb, waitFor } from '../../tests/e2e/harness.mjs';

export const APP_ID = 'io.github.tavrik.Tavrik';
export const OBJECT_PATH = '/io/github/tavrik/Tavrik';
export const IFACE = 'io.github.tavrik.Tavrik1';

// `run` in the environment `env`.
export const runIn = (env) => (command, args) =>
  spawnSync(command, args, { env, encoding: 'utf8' });

// Whether the app answers on the bus and is connected to the mouse.
export function appConnected(run) {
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
  return out.status === 0 && (out.stdout ?? '').includes('true');
}

// One Call of the interface: the answer, parsed; an error when the call failed.
export function appCall(run, command, args = '') {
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
}

// The process that owns the bus name `name` now (0 for none).
export function nameOwnerPid(run, name) {
  const out = run('gdbus', [
    'call',
    '--session',
    '--dest',
    'org.freedesktop.DBus',
    '--object-path',
    '/org/freedesktop/DBus',
    '--method',
    'org.freedesktop.DBus.GetConnectionUnixProcessID',
    name,
  ]);
  return Number(/uint32 (\d+)/.exec(out.stdout)?.[1] ?? 0);
}

// `tavrik --background` started and waited for until it is connected to the mouse.
export async function startConnectedApp(tavrik, env, timeoutMs = 20000) {
  const app = startProcess(tavrik, ['--background'], env);
  const run = runIn(env);
  try {
    await waitFor(
      'the app connected',
      () => {
        if (app.exited) throw new Error(`the app exited:\n${app.output}`);
        return appConnected(run);
      },
      timeoutMs,
    );
  } catch (e) {
    await app.stop();
    throw e;
  }
  return app;
}

// A session bus of the benchmark's own, and an X display (GTK wants one even without a
// window): its own with `ownDisplay`, or when DISPLAY names none (bench/run-all gives one).
// Gives the environment to run the app in (GTK on X11, no accessibility bus) and `stop`.
export async function startDesktop({ ownDisplay = false } = {}) {
  const stops = [];
  const stop = async () => {
    for (const item of stops.reverse()) await item.stop();
  };
  try {
    const x = ownDisplay || !process.env.DISPLAY ? await startXvfb() : null;
    if (x) stops.push(x.xvfb);
    const { bus, address } = await startSessionBus();
    stops.push(bus);
    const env = {
      ...process.env,
      ...(x ? { DISPLAY: x.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' } : {}),
      DBUS_SESSION_BUS_ADDRESS: address,
    };
    return { env, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

// The command line's options: `table` maps each option to its key in the result and, for
// a number, Number; every option takes a value. The options in `required` must be given.
export function readOptions(argv, defaults, table, required = []) {
  const o = { ...defaults };
  for (let i = 0; i < argv.length; i += 2) {
    const entry = table[argv[i]];
    if (!entry) throw new Error(`unknown option ${argv[i]}`);
    if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
    const [key, parse = String] = [].concat(entry);
    o[key] = parse(argv[i + 1]);
  }
  if (required.some((name) => o[[].concat(table[name])[0]] === undefined)) {
    const names =
      required.length > 1
        ? `${required.slice(0, -1).join(', ')} and ${required.at(-1)} are`
        : `${required[0]} is`;
    throw new Error(`${names} needed`);
  }
  return o;
}
