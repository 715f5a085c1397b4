// The LED section. Its panels arrive with their own change; until then the section
// shows an empty panel grid built through the section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class LedModel {
  constructor(readonly ctx: SectionContext) {}
}

function LedView(_props: { model: LedModel }) {
  return <div class="panel-grid" />;
}

export const ledSection = defineSection((ctx) => new LedModel(ctx), LedView);
