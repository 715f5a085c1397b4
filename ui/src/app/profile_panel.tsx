// The Profiles section: profile slots and profile YAML. Its panels arrive with their own change; until then the section
// shows an empty panel grid built through the section pattern (see section.ts).
import { defineSection, type SectionContext } from './section';

class ProfileModel {
  constructor(readonly ctx: SectionContext) {}
}

function ProfileView(_props: { model: ProfileModel }) {
  return <div class="panel-grid" />;
}

export const profileSection = defineSection((ctx) => new ProfileModel(ctx), ProfileView);
