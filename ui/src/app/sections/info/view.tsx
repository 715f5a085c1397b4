// SPDX-License-Identifier: GPL-3.0-or-later
// The Info section: the page's diagnostic view of identity, battery and flash storage, one
// raw report, and the debug log.
import { useEffect, useRef } from 'preact/hooks';

import type { DebugLogEntry, DeviceState, InfoState } from '../../../bridge/records';
import { hex4, RAZER_VENDOR_ID } from '../../formats/device_ids';
import { defineSection } from '../section';
import { InfoModel } from './model';
import { batteryClass, batteryStatusText, flashFigures, logLine } from './rules';
import { DesktopPanel } from './desktop_view';
import { SelfTestPanel } from './selftest_view';

function InfoList({ rows, class: className }: { rows: [string, string][]; class: string }) {
  return (
    <dl class={className}>
      {rows.map(([term, value]) => (
        <div key={term}>
          <dt>{term}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function deviceRows(state: DeviceState): [string, string][] {
  const device = state.device;
  return [
    ['Model', device.supportedName],
    ['Product', device.productName],
    ['Manufacturer', device.manufacturer ?? 'Unknown'],
    ['Serial', state.serial],
    ['USB ID', `${hex4(RAZER_VENDOR_ID)}:${hex4(device.productId)}`],
    ['Firmware', state.firmware],
    ['HID path', device.path],
    ['Interface', device.interfaceNumber === null ? 'Unknown' : String(device.interfaceNumber)],
  ];
}

function BatteryBlock({ percent, charging }: { percent: number; charging: boolean }) {
  return (
    <div class="battery-block">
      <div class="battery-header">
        <span class="battery-label">Battery</span>
        <span class="battery-status">{batteryStatusText(percent, charging)}</span>
      </div>
      <div class="battery-bar" role="img" aria-label={`Battery ${percent} percent`}>
        <div
          class={`battery-fill ${batteryClass(percent, charging)}`}
          style={{ width: `${percent}%` }}
        />
      </div>
    </div>
  );
}

function FlashBlock({ model, info }: { model: InfoModel; info: InfoState }) {
  const flash = flashFigures(info);
  const armed = model.resetArmed.value;
  return (
    <div class="battery-block">
      <div class="flash-bar" role="img" aria-label="Flash usage">
        <div class="flash-segment used" style={{ width: `${flash.used.percent}%` }} />
        <div class="flash-segment available" style={{ width: `${flash.available.percent}%` }} />
        <div class="flash-segment recycled" style={{ width: `${flash.recycled.percent}%` }} />
      </div>
      <div class="flash-summary">
        <span>{flash.used.shown} in use</span>
        <span>{flash.available.shown} available</span>
        <span>{flash.recycled.shown} recycled</span>
      </div>
      <p class="subtle flash-units">
        In 256s of the flash units the mouse counts in; the figures below are those units one by
        one, as tavrikctl info and the self-test give them.
      </p>
      <InfoList
        class="info-list info-subgrid"
        rows={[
          ['Flash total', String(flash.total)],
          ['Flash used', String(flash.used.value)],
          ['Flash available', String(flash.available.value)],
          ['Flash recycled', String(flash.recycled.value)],
          ['Macro count', String(info.macroCount)],
        ]}
      />
      <div class="button-actions inline-actions">
        <button
          type="button"
          class={armed ? 'secondary-action danger' : 'secondary-action'}
          onClick={() => void model.resetFlash()}
        >
          {armed ? 'Confirm Reset Flash' : 'Reset Flash'}
        </button>
      </div>
    </div>
  );
}

// The log, oldest first, kept scrolled to the newest line.
function DebugConsole({ entries }: { entries: DebugLogEntry[] }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const node = ref.current;
    if (node) node.scrollTop = node.scrollHeight;
  }, [entries]);
  return (
    // Focusable, so that the keyboard can scroll it too.
    <div class="debug-console" ref={ref} role="log" aria-label="Debug console" tabIndex={0}>
      {entries.map((entry, i) => (
        <div key={i}>{logLine(entry)}</div>
      ))}
    </div>
  );
}

function InfoView({ model }: { model: InfoModel }) {
  const info = model.info.value;
  return (
    <div class="panel-grid">
      <section class="panel wide">
        <h3>Device Info</h3>
        <InfoList class="info-list" rows={deviceRows(model.device)} />
        {info && info.batteryPercent !== null && (
          <BatteryBlock percent={info.batteryPercent} charging={info.batteryCharging === true} />
        )}
        {info && <FlashBlock model={model} info={info} />}
      </section>
      <SelfTestPanel model={model} />
      <DesktopPanel model={model.desktop} />
      <section class="panel wide">
        <h3>Raw Report</h3>
        <div class="sensor-param-grid">
          <label class="field">
            <span>Command</span>
            <input
              type="text"
              spellcheck={false}
              value={model.commandText.value}
              onInput={(e) => (model.commandText.value = e.currentTarget.value)}
            />
          </label>
          <label class="field">
            <span>Argument Bytes</span>
            <input
              type="text"
              spellcheck={false}
              placeholder="00 00"
              value={model.argumentText.value}
              onInput={(e) => (model.argumentText.value = e.currentTarget.value)}
            />
          </label>
        </div>
        <div class="button-actions inline-actions raw-report-actions">
          <button type="button" class="secondary-action" onClick={() => void model.send()}>
            Send
          </button>
        </div>
        <label class="field">
          <span>Response</span>
          <textarea class="raw-response" readOnly value={model.responseText.value} />
        </label>
      </section>
      <section class="panel wide">
        <div class="panel-header">
          <h3>Debug Console</h3>
          <div class="button-actions inline-actions">
            <button type="button" class="secondary-action" onClick={() => void model.refreshLog()}>
              Refresh
            </button>
            <button
              type="button"
              class="secondary-action danger"
              onClick={() => void model.clearLog()}
            >
              Clear
            </button>
          </div>
        </div>
        <DebugConsole entries={model.log.value} />
      </section>
    </div>
  );
}

export const infoSection = defineSection((ctx) => new InfoModel(ctx), InfoView);
