// The Macros section. Its panels arrive with their own change; until then the section
// shows an empty panel grid built through the section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class MacroModel {
  constructor(readonly ctx: SectionContext) {}
}

function MacroView(_props: { model: MacroModel }) {
  return <div class="panel-grid" />;
}

export const macroSection = defineSection((ctx) => new MacroModel(ctx), MacroView);
