// SPDX-License-Identifier: GPL-3.0-or-later
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { summariseFindings } from '../../../src/app/shell/doctor';
import { Shell } from '../../../src/app/shell/shell';
import { MockBridge, MockEvents } from '../../../src/bridge/mock';
import type { SetupFinding } from '../../../src/bridge/records';
import { deviceState, pageWith, summary } from '../../fixtures';
import { settle } from '../../section_fixtures';

function finding(id: string, verdict: string, fix: string | null = null): SetupFinding {
  return { id, check: `check ${id}`, verdict, detail: `${id} is ${verdict}`, fix, node: null };
}

const ok = (id: string) => finding(id, 'ok');

describe('setup findings summed up', () => {
  const cases: [string, SetupFinding[], boolean, string[], RegExp][] = [
    [
      'everything ok and the mouse answers',
      [ok('hidraw'), ok('usb'), ok('answers')],
      true,
      [],
      /^All 3 setup checks passed: a supported mouse is reachable and answers\. Scan/,
    ],
    [
      'a warning only (the rule, for root)',
      [ok('hidraw'), finding('rule', 'warn', 'sudo install ...'), ok('answers')],
      true,
      ['rule'],
      /^A supported mouse is reachable and answers \(1 warning below\)/,
    ],
    [
      'no access: a failure, though another node answers',
      [finding('access', 'fail', 'sudo setfacl ...'), ok('answers')],
      false,
      ['access'],
      /^No supported mouse can be used yet\. The setup checks found why:$/,
    ],
    [
      'no mouse: nothing answers',
      [ok('hidraw'), finding('usb', 'fail', 'Plug it in'), finding('answers', 'warn')],
      false,
      ['usb', 'answers'],
      /found why:$/,
    ],
    [
      'nothing failed, but no node answered either',
      [ok('hidraw'), ok('usb')],
      false,
      [],
      /found nothing wrong\.$/,
    ],
  ];
  for (const [name, findings, usable, problems, text] of cases) {
    it(name, () => {
      const summaryOf = summariseFindings(findings);
      assert.equal(summaryOf.usable, usable);
      assert.deepEqual(
        summaryOf.problems.map((f) => f.id),
        problems,
      );
      assert.match(summaryOf.text, text);
    });
  }
});

describe('the setup checks under the empty state', () => {
  const noMouse = [ok('hidraw'), finding('usb', 'fail', 'Plug the mouse in.')];
  const works = [ok('hidraw'), ok('usb'), ok('answers')];

  function setup(devices = [] as ReturnType<typeof summary>[]) {
    let findings = noMouse;
    let listed = devices;
    const bridge = new MockBridge()
      .on('list_supported_devices', () => listed)
      .on('connect_device', () => deviceState())
      .on('check_setup', () => findings);
    const shell = new Shell(pageWith(bridge), [], new MockEvents());
    return {
      bridge,
      shell,
      setFindings: (f: SetupFinding[]) => (findings = f),
      setListed: (d: typeof devices) => (listed = d),
    };
  }

  it('run quietly once a scan finds no mouse, and not when it connects', async () => {
    const { bridge, shell, setListed } = setup();
    const busy: boolean[] = [];
    shell.page.busy.subscribe((b) => busy.push(b));
    await shell.scan();
    await settle();
    assert.deepEqual(bridge.names(), ['list_supported_devices', 'check_setup']);
    assert.deepEqual(shell.doctor.findings.value, noMouse);
    assert.equal(shell.doctor.checking.value, false);
    assert.deepEqual(busy, [false, true, false], 'the checks leave the busy flag alone');
    assert.equal(
      shell.page.toasts.value.some((t) => t.text.includes('check')),
      false,
    );

    setListed([summary()]);
    await shell.scan();
    await settle();
    assert.deepEqual(bridge.names().slice(2), ['list_supported_devices', 'connect_device']);
  });

  it('"Check again" scans and connects once the checks find a mouse that answers', async () => {
    const { bridge, shell, setFindings, setListed } = setup();
    await shell.scan();
    await settle();
    await shell.checkAgain();
    assert.deepEqual(bridge.names().slice(2), ['check_setup'], 'still no mouse: no scan');

    setFindings(works);
    setListed([summary()]);
    await shell.checkAgain();
    await settle();
    assert.deepEqual(bridge.names().slice(3), [
      'check_setup',
      'list_supported_devices',
      'connect_device',
    ]);
    assert.notEqual(shell.page.deviceState.value, null);
  });

  it('keep the latest answer, and say why the checks could not run', async () => {
    const { bridge, shell } = setup();
    const answers: ((value: unknown) => void)[] = [];
    bridge.on('check_setup', () => new Promise((resolve) => answers.push(resolve)));
    const first = shell.doctor.check();
    const second = shell.doctor.check();
    answers[1]!(works);
    answers[0]!(noMouse);
    assert.equal(await first, null);
    assert.equal((await second)?.usable, true);
    assert.deepEqual(shell.doctor.findings.value, works);

    bridge.on('check_setup', () => {
      throw 'Unknown command';
    });
    await shell.doctor.check();
    assert.equal(shell.doctor.error.value, 'Unknown command');
    assert.equal(shell.doctor.checking.value, false);
  });
});
