// The Basic section: scroll, polling rate and DPI stages. Its panels arrive with their own change; until then the section
// shows an empty panel grid built through the section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class BasicModel {
  constructor(readonly ctx: SectionContext) {}
}

function BasicView(_props: { model: BasicModel }) {
  return <div class="panel-grid" />;
}

export const basicSection = defineSection((ctx) => new BasicModel(ctx), BasicView);
