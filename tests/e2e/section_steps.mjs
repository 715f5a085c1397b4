// Steps the Macros, Profiles, Info and files suites share: reading and filling the fields
// of a section by their labels, and reading the reports the app sent to the mouse.
import { By, invoke, waitForIdle } from './harness.mjs';

// The control (input or textarea) of the field labelled `label`.
export async function field(driver, label) {
  const found = await driver.executeScript(
    `for (const span of document.querySelectorAll('.workspace label.field > span')) {
       if (span.textContent === arguments[0]) return span.parentElement.querySelector('input, textarea');
     }
     return null;`,
    label,
  );
  if (!found) throw new Error(`no field "${label}"`);
  return found;
}

// Replaces the text of the field labelled `label` as typing would (one input event).
export async function fill(driver, label, text) {
  const element = await field(driver, label);
  await driver.executeScript(
    `const el = arguments[0];
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set;
     setter.call(el, arguments[1]);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    element,
    text,
  );
}

export async function valueOf(driver, label) {
  return driver.executeScript('return arguments[0].value;', await field(driver, label));
}

// Texts of the buttons matching `selector`.
export async function buttonTexts(driver, selector) {
  const buttons = await driver.findElements(By.css(selector));
  return Promise.all(buttons.map((b) => b.getText()));
}

// The reports sent since the debug log was last cleared: [command code, argument bytes].
export async function sentReports(driver) {
  const log = await invoke(driver, 'get_debug_logs');
  return log
    .filter((e) => e.level === 'tx')
    .map((e) => {
      const report = /report=([0-9a-f]+)/.exec(e.message)[1];
      const byte = (i) => parseInt(report.slice(2 * i, 2 * i + 2), 16);
      const count = byte(5);
      return [(byte(6) << 8) | byte(7), Array.from({ length: count }, (_, i) => byte(8 + i))];
    });
}

// The command codes sent since the debug log was last cleared.
export async function sentCommands(driver) {
  return (await sentReports(driver)).map(([command]) => command);
}

// Clicks the element matching `selector` whose text is `text` (or the first match) through
// the page rather than at a screen point: notifications of earlier steps may lie over it,
// as they would for a user who has not closed them.
export async function clickThrough(driver, selector, text) {
  const clicked = await driver.executeScript(
    `const element = [...document.querySelectorAll(arguments[0])]
       .find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]);
     if (!element || element.disabled) return false;
     element.scrollIntoView({ block: 'center' });
     element.click();
     return true;`,
    selector,
    text ?? null,
  );
  if (!clicked) throw new Error(`no enabled ${selector} "${text}" to click`);
}

// Presses the workspace button reading `label` and waits until the page is idle.
export async function pressButton(driver, label) {
  await clickThrough(driver, '.workspace button', label);
  await waitForIdle(driver);
}

// Closes every notification shown, so that a screenshot shows the section itself.
export async function dismissToasts(driver) {
  await driver.executeScript(
    'for (const b of document.querySelectorAll(".toast-region .toast button")) b.click();',
  );
}

// Scrolls the page so that the element matching `selector` is at the top.
export async function scrollToElement(driver, selector) {
  await driver.executeScript(
    'document.querySelector(arguments[0]).scrollIntoView({ block: "start" });',
    selector,
  );
}
