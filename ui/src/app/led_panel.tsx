// The Led section. Its panels arrive with their own change; until then the section shows
// an empty panel grid.
import type { SectionProps } from './section';

export function LedSection(_props: SectionProps) {
  return <div class="panel-grid" />;
}
