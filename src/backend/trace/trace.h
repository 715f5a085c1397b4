// SPDX-License-Identifier: GPL-3.0-or-later
// Protocol traces: every exchange with the mouse, every node opened, every discovery and
// every command run, one JSON line each, in a file a user can send and we can replay.
// The recorder is injected through the platform (record_platform): its report channel sits
// beneath sr_with, so a trace sees exactly the reports the mouse sees. The mouse's serial
// number is replaced by a placeholder everywhere in the file unless it is kept on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/report_channel.h"
#include "backend/posix_file.h"
#include "backend/serials.h"
#include "codecs/json.h"
#include "codecs/protocol.h"
#include "codecs/result.h"

namespace tavrik {

// The version of the line format, in the first line of every trace.
constexpr int kTraceFormat = 1;
// Where a trace stops growing; its last line then says so.
constexpr uint64_t kTraceMaxBytes = uint64_t{64} << 20;

struct TraceOptions {
  std::string program;  // "tavrik" or "tavrikctl"
  std::string version;
  bool keep_serial = false;
  uint64_t max_bytes = kTraceMaxBytes;
  // Microseconds on a monotonic clock; the lines hold the time since the trace began.
  std::function<uint64_t()> monotonic_us;
  // The kernel as uname describes it; nothing: asked of uname.
  std::optional<std::string> kernel;
  // The wall-clock start, ISO 8601 in UTC; nothing: the current time.
  std::optional<std::string> started;
};

// What the trace says about a node whose reports it records.
struct TraceNode {
  std::string path;
  std::optional<uint8_t> interface;
  std::optional<uint16_t> product_id;
};

// The file a trace is written to, for the diagnostics report to read back: through a
// descriptor of its own on the file written, so that a file put at its path since is never
// read, and for as long as the report needs it, also after the recording ended.
class TraceFile {
 public:
  TraceFile(std::string path, UniqueFd reader)
      : path_(std::move(path)), reader_(std::move(reader)) {}
  const std::string& path() const { return path_; }
  // Its first `max_bytes`, `cut` telling whether it holds more.
  Result<std::string> read(size_t max_bytes, bool* cut) const;

 private:
  std::string path_;
  UniqueFd reader_;
};

class TraceRecorder {
 public:
  // Writes one whole line (with its newline); false when it could not.
  using Sink = std::function<bool(std::string_view line)>;

  TraceRecorder(Sink sink, TraceOptions options);
  // Finishes the trace (its last line) unless that was done already.
  ~TraceRecorder();
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  // A recorder writing to the file at `path`, opened as open_user_file opens it (new or
  // emptied, mode 0600: it describes the user's mouse; never through a link someone else
  // may have planted, never anything but a regular file). Fails with a message naming the
  // path.
  static Result<std::shared_ptr<TraceRecorder>> create_file(const std::string& path,
                                                            TraceOptions options);

  // The file create_file writes to; nothing for another sink.
  std::shared_ptr<const TraceFile> file() const { return file_; }

  // Platform events.
  void discovery(const Result<std::vector<DeviceSummary>>& devices);
  void opened(const TraceNode& node, const std::optional<std::string>& error);
  void sent(const TraceNode& node, const FeatureBuffer& buffer, int err);
  void got(const TraceNode& node, const FeatureBuffer& buffer, int err);

  // Commands: the outermost command run through the command table gets an id, which tags
  // every event until it ends; a command run inside another is part of it.
  std::optional<uint64_t> begin_command();
  void end_command(std::optional<uint64_t> id, std::string_view name, const Json& args,
                   const Result<Json>& result, uint64_t started_us);
  uint64_t now_us() const;

  // Writes what is pending and the last line, giving the reason the trace ends; nothing is
  // recorded afterwards.
  void finish(std::string_view reason = "closed");

 private:
  void learn_remembered_locked();
  void write_locked(Json line);
  void emit_locked(std::string text);
  void flush_pending_locked();
  void write_header_locked(std::optional<uint16_t> product_id);
  void finish_locked(std::string_view reason, bool truncated);
  Json event_locked(std::string_view type);
  double t_ms(uint64_t us) const;

  std::mutex mutex_;
  Sink sink_;
  std::shared_ptr<const TraceFile> file_;
  TraceOptions options_;
  uint64_t start_us_ = 0;
  SerialScrubber scrubber_;
  // Lines wait here until the first node is opened, which names the model in the header.
  bool header_written_ = false;
  std::vector<std::string> waiting_;
  // The exchange being polled: written once the next event comes.
  std::optional<Json> pending_;
  uint64_t exchanges_ = 0;
  uint64_t commands_ = 0;
  std::optional<uint64_t> current_command_;
  int depth_ = 0;
  uint64_t bytes_ = 0;
  bool finished_ = false;
};

// A report channel that records each ioctl of the channel beneath it.
class RecordingChannel final : public ReportChannel {
 public:
  RecordingChannel(std::unique_ptr<ReportChannel> inner, std::shared_ptr<TraceRecorder> recorder,
                   TraceNode node)
      : inner_(std::move(inner)), recorder_(std::move(recorder)), node_(std::move(node)) {}
  int send_feature(FeatureBuffer& buffer) override;
  int get_feature(FeatureBuffer& buffer) override;

 private:
  std::unique_ptr<ReportChannel> inner_;
  std::shared_ptr<TraceRecorder> recorder_;
  TraceNode node_;
};

// `base` with every discovery, node opened and report exchanged recorded in `recorder`,
// which the command table finds there to record each command.
Platform record_platform(const Platform& base, std::shared_ptr<TraceRecorder> recorder);

}  // namespace tavrik
