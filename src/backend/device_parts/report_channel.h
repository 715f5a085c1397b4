// SPDX-License-Identifier: GPL-3.0-or-later
// The two feature-report ioctls behind a small interface, so the transport can be driven
// by the real hidraw node or by the simulated mouse.
#pragma once

#include <array>
#include <cstdint>

#include "backend/posix_file.h"
#include "codecs/protocol.h"

namespace tavrik {

// ioctl buffer: report number 0, then the 90-byte report.
using FeatureBuffer = std::array<uint8_t, kReportSize + 1>;

// HIDIOCSFEATURE(91) and HIDIOCGFEATURE(91).
constexpr unsigned long kHidiocSFeature91 = 0xc05b4806UL;
constexpr unsigned long kHidiocGFeature91 = 0xc05b4807UL;

class ReportChannel {
 public:
  virtual ~ReportChannel() = default;
  // Each returns 0 on success or the errno of the failed ioctl.
  virtual int send_feature(FeatureBuffer& buffer) = 0;
  virtual int get_feature(FeatureBuffer& buffer) = 0;
};

// A hidraw node opened for reading and writing.
class HidrawChannel final : public ReportChannel {
 public:
  explicit HidrawChannel(UniqueFd fd) : fd_(std::move(fd)) {}
  int send_feature(FeatureBuffer& buffer) override;
  int get_feature(FeatureBuffer& buffer) override;

 private:
  UniqueFd fd_;
};

}  // namespace tavrik
