// The Sensor section. Its panels arrive with their own change; until then the section
// shows an empty panel grid built through the section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class SensorModel {
  constructor(readonly ctx: SectionContext) {}
}

function SensorView(_props: { model: SensorModel }) {
  return <div class="panel-grid" />;
}

export const sensorSection = defineSection((ctx) => new SensorModel(ctx), SensorView);
