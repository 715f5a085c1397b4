// The two feature-report ioctls behind a small interface, so the transport can be driven
// by the real hidraw node or by the simulated mouse.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "backend/result.h"

namespace tavrik {

constexpr size_t kReportSize = 90;
// ioctl buffer: report number 0, then the 90-byte report.
using FeatureBuffer = std::array<uint8_t, kReportSize + 1>;

// HIDIOCSFEATURE(91) and HIDIOCGFEATURE(91).
constexpr unsigned long kHidiocSFeature91 = 0xc05b4806UL;
constexpr unsigned long kHidiocGFeature91 = 0xc05b4807UL;

// The operating system's description of an errno value, as "Permission denied (os error 13)".
std::string system_error_text(int error_number);

class ReportChannel {
 public:
  virtual ~ReportChannel() = default;
  // Each returns 0 on success or the errno of the failed ioctl.
  virtual int send_feature(FeatureBuffer& buffer) = 0;
  virtual int get_feature(FeatureBuffer& buffer) = 0;
};

// Owns a file descriptor; closes it once, when destroyed (never retried on EINTR).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// A hidraw node opened for reading and writing.
class HidrawChannel final : public ReportChannel {
 public:
  explicit HidrawChannel(UniqueFd fd) : fd_(std::move(fd)) {}
  int send_feature(FeatureBuffer& buffer) override;
  int get_feature(FeatureBuffer& buffer) override;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// Opens `path` read-write (no create, no truncate); the error is system_error_text.
Result<UniqueFd> open_read_write(const std::string& path);

}  // namespace tavrik
