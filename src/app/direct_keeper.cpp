// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/direct_keeper.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backend/device_parts/snapshot.h"
#include "backend/profile_difference.h"
#include "codecs/hex_text.h"
#include "desktop/host_file.h"

namespace tavrik::app {

namespace {

constexpr const char* kDirect = "direct";
// A saved configuration is a few kilobytes; a larger file is not one.
constexpr gsize kMaxSavedBytes = 1 << 20;

Result<std::string> mouse_serial(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) { return read_serial(d); });
}

}  // namespace

std::string SavedDirectFiles::path(const std::string& serial) const {
  // The serial as hex text: a file name whatever bytes the mouse answers.
  const std::vector<uint8_t> bytes(serial.begin(), serial.end());
  return state_dir_ + "/tavrik/saved-direct-" +
         (bytes.empty() ? std::string("unknown") : bytes_to_hex_compact(bytes)) + ".json";
}

Result<std::optional<ProfileConfigBundle>> SavedDirectFiles::load(const std::string& serial) const {
  const std::string file = path(serial);
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      return std::optional<ProfileConfigBundle>();
    }
    return fail("Could not read " + file + ": " + error->message);
  }
  if (length > kMaxSavedBytes) return fail(file + " is too large to be a saved configuration");
  const Json json = Json::parse(contents, contents + length, nullptr, false);
  if (json.is_discarded()) return fail(file + " is not JSON");
  auto bundle = ProfileConfigBundle::from_json(json.value("direct", Json()), "direct");
  if (!bundle) return fail(file + ": " + bundle.error());
  return std::optional<ProfileConfigBundle>(std::move(bundle).value());
}

Status SavedDirectFiles::save(const std::string& serial, const ProfileConfigBundle& bundle) const {
  const std::string file = path(serial);
  // Durable: the copy must be on the disk before direct is changed.
  return desktop::write_host_file(file, Json{{"direct", bundle}}.dump(2) + "\n", 0600,
                                  /*durable=*/true);
}

Status SavedDirectFiles::remove(const std::string& serial) const {
  const std::string file = path(serial);
  if (std::remove(file.c_str()) != 0 && errno != ENOENT) {
    return fail("Could not remove " + file + ": " + std::strerror(errno));
  }
  return ok_status();
}

Result<ProfileConfigBundle> DirectKeeper::live(AppState& state) {
  if (!live_) {
    TAVRIK_ASSIGN_OR_RETURN(live_, export_profile_config(state, kDirect));
  }
  return *live_;
}

void DirectKeeper::forget_cache() {
  stored_.clear();
  live_.reset();
}

Result<Json> DirectKeeper::hold(AppState& state, const std::optional<std::string>& profile) {
  int writes = 0;
  if (!profile) {
    if (saved_) {
      TAVRIK_ASSIGN_OR_RETURN(const auto before, live(state));
      live_.reset();  // unknown until the writes went through
      TAVRIK_ASSIGN_OR_RETURN(writes, apply_profile_difference(state, kDirect, before, *saved_));
      live_ = saved_;
      held_.reset();
      // Kept until its file is gone: a copy left on the disk would be put back later, over
      // whatever the user set meanwhile.
      TAVRIK_RETURN_IF_ERROR(files_.remove(serial_));
      saved_.reset();
    }
    return Json{{"held", nullptr}, {"writes", writes}};
  }
  if (!saved_) {
    TAVRIK_ASSIGN_OR_RETURN(serial_, mouse_serial(state));
    TAVRIK_ASSIGN_OR_RETURN(auto own, live(state));
    // Nothing changes before direct's own configuration is safe on the disk.
    TAVRIK_RETURN_IF_ERROR(files_.save(serial_, own));
    saved_ = std::move(own);
  }
  auto cached = stored_.find(*profile);
  if (cached == stored_.end()) {
    TAVRIK_ASSIGN_OR_RETURN(auto read, export_profile_config(state, *profile));
    cached = stored_.emplace(*profile, std::move(read)).first;
  }
  const ProfileConfigBundle wanted = cached->second;
  TAVRIK_ASSIGN_OR_RETURN(const auto before, live(state));
  live_.reset();
  held_ = profile;
  TAVRIK_ASSIGN_OR_RETURN(writes, apply_profile_difference(state, kDirect, before, wanted));
  live_ = wanted;
  return Json{{"held", *profile}, {"writes", writes}};
}

Result<bool> DirectKeeper::recover(AppState& state) {
  // Whatever this process knew belonged to the connection before.
  saved_.reset();
  held_.reset();
  forget_cache();
  TAVRIK_ASSIGN_OR_RETURN(serial_, mouse_serial(state));
  TAVRIK_ASSIGN_OR_RETURN(auto saved, files_.load(serial_));
  if (!saved) return false;
  saved_ = std::move(saved);
  auto back = hold(state, std::nullopt);
  if (!back) return std::move(back).take_error();
  return true;
}

}  // namespace tavrik::app
