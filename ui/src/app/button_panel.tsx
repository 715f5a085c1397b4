// The Button section and its 3D view. Its panels arrive with their own change; until then the section
// shows an empty panel grid built through the section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class ButtonModel {
  constructor(readonly ctx: SectionContext) {}
}

function ButtonView(_props: { model: ButtonModel }) {
  return <div class="panel-grid" />;
}

export const buttonSection = defineSection((ctx) => new ButtonModel(ctx), ButtonView);
