#include "backend/device_parts/report_channel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace tavrik {

std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {
int feature_ioctl(int fd, unsigned long request, FeatureBuffer& buffer) {
  int rc;
  do {
    rc = ::ioctl(fd, request, buffer.data());
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? errno : 0;
}
}  // namespace

int HidrawChannel::send_feature(FeatureBuffer& buffer) {
  return feature_ioctl(fd_.get(), kHidiocSFeature91, buffer);
}

int HidrawChannel::get_feature(FeatureBuffer& buffer) {
  return feature_ioctl(fd_.get(), kHidiocGFeature91, buffer);
}

Result<UniqueFd> open_read_write(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

}  // namespace tavrik
