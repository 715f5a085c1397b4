// The action tables of the Button section and the Info section. The Info panels arrive
// with their own change; until then the section shows an empty panel grid.
import type { SectionProps } from './section';

export function InfoSection(_props: SectionProps) {
  return <div class="panel-grid" />;
}
