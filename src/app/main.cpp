// Placeholder entry point until the window lands: links the core and exits.
#include "backend/app_state.h"

int main() {
  tavrik::AppState state;
  return 0;
}
