// What every section receives when it is built.
import type { DeviceState } from './helpers/data';
import type { PageModel } from './helpers/runtime';

export interface SectionProps {
  page: PageModel;
  device: DeviceState;
  profile: string;
}
