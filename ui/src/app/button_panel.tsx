// The Button section and its 3D view. Its list and editors arrive with their own change;
// until then the section shows the 3D view alone, where a click on a button part selects
// that button (see section.ts for the section pattern).
import { signal } from '@preact/signals';

import { MOUSE_VIEWER, MouseView, type MouseViewer } from './mouse_viewer';
import { defineSection, type SectionContext } from './section';

const LABELS: Record<string, string> = {
  left: 'Left',
  right: 'Right',
  middle: 'Middle',
  wheel_left: 'Wheel Left',
  wheel_right: 'Wheel Right',
  wheel_up: 'Wheel Up',
  wheel_down: 'Wheel Down',
  middle_forward: 'Scroll Mode',
  middle_backward: 'DPI Cycle',
  forward: 'Forward',
  backward: 'Backward',
  aim: 'Aim Trigger',
  bottom: 'Profile Button',
};

class ButtonModel {
  readonly selectedButton = signal('left');
  readonly viewer: MouseViewer;

  constructor(readonly ctx: SectionContext) {
    this.viewer = ctx.longLived(MOUSE_VIEWER);
  }
}

function ButtonView({ model }: { model: ButtonModel }) {
  const button = model.selectedButton.value;
  return (
    <div class="panel-grid">
      <section class="panel wide">
        <h3>Button Mapping</h3>
        <div class="mouse-assignment-layout">
          <MouseView
            viewer={model.viewer}
            selectedButton={button}
            selectedLabel={LABELS[button] ?? 'Button'}
            categoryLabel="Loading"
            onPick={(picked) => (model.selectedButton.value = picked)}
          />
        </div>
      </section>
    </div>
  );
}

export const buttonSection = defineSection((ctx) => new ButtonModel(ctx), ButtonView);
