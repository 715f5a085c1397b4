// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/trace/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "backend/clock.h"
#include "backend/host_paths.h"
#include "backend/posix_file.h"
#include "codecs/hex_text.h"
#include "codecs/protocol.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

// Room kept for the header and the last line, so that a trace never passes its limit.
constexpr uint64_t kReservedBytes = 1024;

std::string hex_of(std::span<const uint8_t> report) { return bytes_to_hex_compact(report); }

// The steady clock does not jump when the wall time is set, so differences between two readings
// hold; a single reading means nothing by itself.
uint64_t steady_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// ---- The recorder ------------------------------------------------------------------------

TraceRecorder::TraceRecorder(Sink sink, TraceOptions options)
    : sink_(std::move(sink)), options_(std::move(options)) {
  // The clock has to be filled in before start_us_ is read through it: calling an empty function
  // throws. start_us_ is the zero point of each "t" in the trace.
  if (!options_.monotonic_us) options_.monotonic_us = steady_us;
  if (!options_.kernel) options_.kernel = kernel_description().value_or("unknown");
  if (!options_.started) options_.started = utc_text(system_clock().wall_ms(), kUtcIso8601);
  start_us_ = options_.monotonic_us();
}

TraceRecorder::~TraceRecorder() {
  try {
    // An exception leaving a destructor would end the program, so it stops here. If finish ran
    // before, this call does nothing.
    finish();
  } catch (...) {
    // Out of memory while writing the last line: the trace ends without it.
  }
}

Result<std::shared_ptr<TraceRecorder>> TraceRecorder::create_file(const std::string& path,
                                                                  TraceOptions options) {
  auto fd = open_user_file(path);
  if (!fd) return fail("Could not write the trace " + path + ": " + fd.error());
  // A second descriptor on the same file, to read back what was written through this one.
  UniqueFd reader(::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0));
  if (reader.get() < 0) {
    return fail("Could not write the trace " + path + ": " + system_error_text(errno));
  }
  std::FILE* file = ::fdopen(fd->get(), "w");
  if (!file) return fail("Could not write the trace " + path + ": " + system_error_text(errno));
  (void)fd->release();  // the stream owns the descriptor now
  // Copies of the sink share this one stream, and the last to go closes it. From here on nothing
  // else may close the descriptor.
  auto shared_file = std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
  auto sink = [shared_file, path, reported = false](std::string_view line) mutable {
    // Each line is flushed whole, so a trace cut short by a crash ends with a whole line.
    const bool written =
        std::fwrite(line.data(), 1, line.size(), shared_file.get()) == line.size() &&
        std::fflush(shared_file.get()) == 0;
    if (!written && !reported) {
      reported = true;
      std::fprintf(stderr, "tavrik: the trace %s could not be written: %s\n", path.c_str(),
                   system_error_text(errno).c_str());
    }
    return written;
  };
  auto recorder = std::make_shared<TraceRecorder>(std::move(sink), std::move(options));
  // Set before the recorder is handed out, so no other thread can see it change.
  recorder->file_ = std::make_shared<const TraceFile>(path, std::move(reader));
  return recorder;
}

Result<std::string> TraceFile::read(size_t max_bytes, bool* cut) const {
  *cut = false;
  // Asks for one byte over the limit to learn whether more follows: with a limit of 1000, a file
  // of 1500 bytes gives 1001, so `cut` is true and 1000 are kept, while a file of exactly 1000
  // leaves it false. The duplicated descriptor shares its offset with the writing one, so the read
  // must not move it.
  TAVRIK_ASSIGN_OR_RETURN(std::string text, pread_up_to(reader_.get(), max_bytes + 1));
  *cut = text.size() > max_bytes;
  if (*cut) text.resize(max_bytes);
  return text;
}

uint64_t TraceRecorder::now_us() const { return options_.monotonic_us(); }

double TraceRecorder::t_ms(uint64_t us) const {
  // `us` must come from the same clock and not lie before start_us_, as the subtraction is
  // unsigned. With a start of 5000000, a reading of 5012345 gives 12.345.
  return static_cast<double>(us - start_us_) / 1000.0;
}

// Like the other methods ending in _locked, this relies on the caller holding mutex_. The time and
// the command number are those of this moment, so an exchange that is written later still names
// the command it began in.
Json TraceRecorder::event_locked(std::string_view type) {
  Json line = {{"type", type}, {"t", t_ms(now_us())}};
  if (current_command_) line["command"] = *current_command_;
  return line;
}

void TraceRecorder::write_header_locked(std::optional<uint16_t> product_id) {
  // Set before the header is emitted; otherwise emit_locked would put the header itself in the
  // waiting list.
  header_written_ = true;
  std::optional<std::string> model;
  if (product_id) model = supported_model_name(*product_id);
  Json header = {{"type", "trace"},
                 {"format", kTraceFormat},
                 {"program", options_.program},
                 {"version", options_.version},
                 {"kernel", *options_.kernel},
                 {"started", *options_.started},
                 {"model", optional_json(model)},
                 {"productId", optional_json(product_id)},
                 {"usbId", product_id ? Json("1532:" + hex_number(*product_id, 4)) : Json()},
                 {"serial", options_.keep_serial ? "kept" : "replaced"}};
  emit_locked(dump_json(header) + "\n");
  std::vector<std::string> waiting = std::move(waiting_);
  waiting_.clear();
  // These lines were added to bytes_ when they were queued, so they go straight to the sink and
  // are not counted twice. A sink failure, on the header or on one of them, drops the rest.
  for (const auto& line : waiting) {
    if (finished_) break;
    if (!sink_(line)) finished_ = true;
  }
}

void TraceRecorder::emit_locked(std::string text) {
  if (finished_) return;
  // Queued lines count as well, so the waiting list is held to the same size limit as the output.
  bytes_ += text.size();
  if (!header_written_) {
    waiting_.push_back(std::move(text));
  } else if (!sink_(text)) {
    finished_ = true;  // the sink has said why
  }
}

void TraceRecorder::learn_remembered_locked() {
  // What the process read elsewhere (a USB serial file, a mouse seen before the trace).
  for (const auto& serial : remembered_serials()) scrubber_.learn(serial);
}

void TraceRecorder::write_locked(Json line) {
  if (finished_) return;
  if (!options_.keep_serial) {
    // Repeated for each line, since a serial may have been remembered since the last one; learn
    // skips those it already has.
    learn_remembered_locked();
    scrubber_.scrub_json(line);
  }
  std::string text = dump_json(line) + "\n";
  // With a limit of 10000 and 8900 bytes so far, a line of 100 makes 10024 and ends the trace
  // without that line; at 8800 it would still fit. The header and the end line go through
  // emit_locked directly and use the reserved room.
  if (bytes_ + text.size() + kReservedBytes > options_.max_bytes) {
    finish_locked("The trace reached its size limit of " + std::to_string(options_.max_bytes) +
                      " bytes; nothing after this was recorded",
                  true);
    return;
  }
  emit_locked(std::move(text));
}

void TraceRecorder::flush_pending_locked() {
  if (!pending_) return;
  Json line = std::move(*pending_);
  // A moved-from optional still counts as filled, so without the reset the next flush would write
  // an emptied exchange.
  pending_.reset();
  write_locked(std::move(line));
}

void TraceRecorder::discovery(const Result<std::vector<DeviceSummary>>& devices) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  flush_pending_locked();
  Json line = event_locked("discover");
  if (devices) {
    if (!options_.keep_serial) {
      for (const auto& d : *devices) {
        // Learned before the line is written, so that a serial is also replaced where it stands
        // outside a "serial" field, in this line and later ones.
        if (d.serial) scrubber_.learn(*d.serial);
      }
    }
    line["devices"] = *devices;
  } else {
    line["error"] = devices.error();
  }
  write_locked(std::move(line));
}

void TraceRecorder::opened(const TraceNode& node, const std::optional<std::string>& error) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  flush_pending_locked();
  Json line = event_locked("open");
  line["node"] = node.path;
  line["interface"] = optional_json(node.interface);
  line["productId"] = optional_json(node.product_id);
  if (error) {
    line["error"] = *error;
  } else {
    line["ok"] = true;
  }
  write_locked(std::move(line));
  // The header waits for the first successful open of a node with a known product, because it
  // names the model. The open line above is queued until then and follows the header out.
  if (!error && !header_written_ && node.product_id) write_header_locked(node.product_id);
}

void TraceRecorder::sent(const TraceNode& node, const FeatureBuffer& buffer, int err) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  flush_pending_locked();
  std::array<uint8_t, kReportSize> report;
  // The report starts one byte into the buffer. It is copied because the scrubbing below changes
  // it, and the caller's buffer must stay as it was.
  std::copy_n(buffer.begin() + 1, kReportSize, report.begin());
  if (!options_.keep_serial) {
    learn_remembered_locked();
    scrubber_.scrub_report(report);
  }
  Json exchange = event_locked("exchange");
  exchange["n"] = ++exchanges_;
  exchange["node"] = node.path;
  exchange["interface"] = optional_json(node.interface);
  exchange["code"] = "0x" + hex_number(be16(report, kClassAt), 4);
  exchange["sent"] = hex_of(report);
  if (err != 0) exchange["errno"] = err;
  exchange["replies"] = Json::array();
  // Kept back so that got can add the replies. The next event, or the end of the trace, writes it,
  // always ahead of that event's own line.
  pending_ = std::move(exchange);
}

void TraceRecorder::got(const TraceNode& node, const FeatureBuffer& buffer, int err) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  if (!pending_ || (*pending_)["node"] != node.path) {
    // A read with no request before it on this node: an exchange of its own, with no
    // "sent".
    flush_pending_locked();
    Json exchange = event_locked("exchange");
    exchange["n"] = ++exchanges_;
    exchange["node"] = node.path;
    exchange["interface"] = optional_json(node.interface);
    exchange["replies"] = Json::array();
    pending_ = std::move(exchange);
  }
  Json& replies = (*pending_)["replies"];
  // Attempts count from 1 within the exchange, so the third read after one request is attempt 3. A
  // failed read records its errno and not the buffer.
  Json reply = {{"attempt", replies.size() + 1}, {"t", t_ms(now_us())}};
  if (err != 0) {
    reply["errno"] = err;
  } else {
    std::array<uint8_t, kReportSize> report;
    std::copy_n(buffer.begin() + 1, kReportSize, report.begin());
    if (!options_.keep_serial) {
      // The serial has to be learned before scrub_report overwrites it with X. Other kinds of
      // report give an empty field, which learn ignores.
      if (report[kStatusAt] == status_byte(ReplyStatus::kSuccess)) {
        const auto field = serial_field(std::span<const uint8_t, kReportSize>(report));
        scrubber_.learn(std::string(field.begin(), field.end()));
      }
      learn_remembered_locked();
      scrubber_.scrub_report(report);
    }
    reply["got"] = hex_of(report);
  }
  replies.push_back(std::move(reply));
}

std::optional<uint64_t> TraceRecorder::begin_command() {
  std::lock_guard lock(mutex_);
  // The depth goes up even when the trace has finished, because end_command lowers it each time. A
  // command started inside another finds depth 2 and gets no number, so its exchanges belong to
  // the outer one.
  if (++depth_ != 1 || finished_) return std::nullopt;
  flush_pending_locked();
  current_command_ = ++commands_;
  return current_command_;
}

void TraceRecorder::end_command(std::optional<uint64_t> id, std::string_view name, const Json& args,
                                const Result<Json>& result, uint64_t started_us) {
  std::lock_guard lock(mutex_);
  --depth_;
  if (!id) return;
  flush_pending_locked();
  current_command_.reset();
  // The flush may have reached the size limit, so this is checked after it; by then the command
  // number is already cleared.
  if (finished_) return;
  const uint64_t now = now_us();
  // The line comes after the command's exchanges, but its "t" is the start. From 2000000 to
  // 2004500 microseconds "ms" is 4.5; a start later than now gives 0 instead of wrapping round.
  Json line = {{"type", "command"},
               {"id", *id},
               {"t", t_ms(started_us)},
               {"ms", static_cast<double>(now - std::min(now, started_us)) / 1000.0},
               {"name", name},
               {"args", args}};
  if (result) {
    line["ok"] = *result;
  } else {
    line["error"] = result.error();
  }
  write_locked(std::move(line));
}

void TraceRecorder::finish(std::string_view reason) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  flush_pending_locked();
  // Flushing can hit the size limit and write an end line of its own; the second check prevents
  // another.
  if (!finished_) finish_locked(reason, false);
}

void TraceRecorder::finish_locked(std::string_view reason, bool truncated) {
  pending_.reset();
  // No product was opened, so the header goes out without a model, and the queued lines with it.
  if (!header_written_) write_header_locked(std::nullopt);
  Json end = {{"type", "end"}, {"t", t_ms(now_us())}, {"reason", reason}};
  if (truncated) end["truncated"] = true;
  emit_locked(dump_json(end) + "\n");
  // Comes last, since emit_locked drops whatever it is given once this is set.
  finished_ = true;
}

// ---- The recording channel and platform ---------------------------------------------------

int RecordingChannel::send_feature(FeatureBuffer& buffer) {
  // The real call comes first, so that its outcome can be recorded; the caller gets that outcome
  // unchanged.
  const int err = inner_->send_feature(buffer);
  recorder_->sent(node_, buffer, err);
  return err;
}

int RecordingChannel::get_feature(FeatureBuffer& buffer) {
  const int err = inner_->get_feature(buffer);
  recorder_->got(node_, buffer, err);
  return err;
}

Platform record_platform(const Platform& base, std::shared_ptr<TraceRecorder> recorder) {
  // What the last discoveries said about each node, to name its interface and product.
  struct Known {
    std::mutex mutex;
    std::map<std::string, DeviceSummary> nodes;
  };
  auto known = std::make_shared<Known>();
  Platform platform = base;
  platform.discover = [inner = base.discover, recorder, known] {
    auto devices = inner();
    if (devices) {
      std::lock_guard lock(known->mutex);
      // Entries are replaced by path and not removed, so a node missing from a later discovery
      // keeps its last description. The lock ends before the recorder is called, so the two
      // mutexes are not held together.
      for (const auto& d : *devices) known->nodes[d.path] = d;
    }
    recorder->discovery(devices);
    return devices;
  };
  platform.open_node = [inner = base.open_node, recorder,
                        known](const std::string& path) -> Result<std::unique_ptr<ReportChannel>> {
    TraceNode node{path, std::nullopt, std::nullopt};
    {
      std::lock_guard lock(known->mutex);
      // A node no discovery has listed is opened all the same, but without a product it cannot
      // bring out the header.
      if (auto it = known->nodes.find(path); it != known->nodes.end()) {
        node.interface = it->second.interfaceNumber;
        node.product_id = it->second.productId;
      }
    }
    auto channel = inner(path);
    if (!channel) {
      recorder->opened(node, channel.error());
      return channel;
    }
    recorder->opened(node, std::nullopt);
    return std::unique_ptr<ReportChannel>(
        std::make_unique<RecordingChannel>(std::move(channel).value(), recorder, node));
  };
  // Moved only after both functions above have captured their own copies; earlier, they would have
  // captured an empty pointer.
  platform.trace = std::move(recorder);
  return platform;
}

}  // namespace tavrik
