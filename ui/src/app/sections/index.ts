// SPDX-License-Identifier: GPL-3.0-or-later
// The sections of the page, in the sidebar's order.
import { basicSection } from './basic/view';
import { buttonSection } from './button/view';
import { infoSection } from './info/view';
import { ledSection } from './led/view';
import { macroSection } from './macros/view';
import { profileSection } from './profiles/view';
import type { SectionEntry } from './section';
import { sensorSection } from './sensor/view';

export const SECTIONS: SectionEntry[] = [
  { key: 'basic', label: 'Basic', section: basicSection },
  { key: 'led', label: 'LED', section: ledSection },
  { key: 'button', label: 'Button', section: buttonSection },
  { key: 'profile', label: 'Profiles', section: profileSection },
  { key: 'macro', label: 'Macros', section: macroSection },
  { key: 'sensor', label: 'Sensor', section: sensorSection },
  { key: 'info', label: 'Info', section: infoSection },
];
