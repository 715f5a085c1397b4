// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/device_parts/report_channel.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace tavrik {

namespace {
int feature_ioctl(int fd, unsigned long request, FeatureBuffer& buffer) {
  int rc;
  do {
    // A call interrupted by a signal is repeated with the same buffer. Any result that is not
    // negative, such as a byte count, becomes 0, so callers learn only success or the errno.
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

}  // namespace tavrik
