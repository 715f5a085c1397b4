// The action tables of the Button section and the Info section. The Info panels arrive
// with their own change; until then the section shows an empty panel grid built through the
// section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class InfoModel {
  constructor(readonly ctx: SectionContext) {}
}

function InfoView(_props: { model: InfoModel }) {
  return <div class="panel-grid" />;
}

export const infoSection = defineSection((ctx) => new InfoModel(ctx), InfoView);
