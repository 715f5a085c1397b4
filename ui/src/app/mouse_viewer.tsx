// The 3D view of the mouse in the Button section: a canvas with its caption, "Reset view",
// the hint and an error line. This version draws nothing yet; the view's markup and its
// interface are the ones the section uses.
import { longLived } from './section';

// The one long-lived viewer object, owned by the shell across section rebuilds. Sections
// get it with ctx.longLived(MOUSE_VIEWER).
export class MouseViewer {}

export const MOUSE_VIEWER = longLived('mouse-viewer', () => new MouseViewer());

export interface MouseViewProps {
  viewer: MouseViewer;
  // Button key, e.g. "left".
  selectedButton: string;
  // Its label, e.g. "Left".
  selectedLabel: string;
  // The category label of its loaded mapping, or "Loading".
  categoryLabel: string;
  // A click on a button part of the model.
  onPick(button: string): void;
}

export function MouseView({ selectedLabel, categoryLabel }: MouseViewProps) {
  return (
    <div class="mouse-3d">
      <canvas
        class="mouse-3d-canvas"
        tabIndex={0}
        aria-label="Interactive 3D model of the Razer Basilisk V3 Pro. Click a button on the model to edit it."
      />
      <div class="mouse-3d-caption">
        <span>{selectedLabel}</span>
        <strong>{categoryLabel}</strong>
      </div>
      <button type="button" class="mouse-3d-reset">
        Reset view
      </button>
      <p class="mouse-3d-hint">Drag to rotate · scroll to zoom · click a button on the model</p>
      <p class="mouse-3d-error" hidden />
    </div>
  );
}
