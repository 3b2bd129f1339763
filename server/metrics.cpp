/*
 * Tallies requests, match reports, proof replays and database errors in memory, and turns the
 * tallies into one block of Prometheus text. The recording methods and render share one mutex, so
 * threads may record while another renders, and the stored figures in one text belong to a single
 * moment. Rendering resets nothing: the totals grow from zero for the life of the object. The text
 * helpers take no lock, so render can call them while it holds the mutex.
 */
#include "metrics.h"

#include <algorithm>
#include <cstdio>

namespace portal {

namespace {

// Indexed by the numeric value of Verdict, so the order must follow the enum; a new verdict needs
// a word here and a larger verdicts_, whose size is fixed at 5.
constexpr const char* kVerdictWords[] = {"verified", "unverified", "practice", "copy", "refused"};

// A label value as the format quotes it.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + '"';
}

// Seventeen significant digits let a double be read back exactly, at the price of labels such as
// le="0.10000000000000001" for the bound 0.1. Another format would rename those bucket series.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

template <size_t N, typename H>
void write_histogram(std::string& out, const std::string& name, const std::string& labels,
                     const std::array<double, N>& bounds, const H& histogram) {
  // Other labels stand before le and need a comma after them; with none, as for the replay
  // histogram, the sum and count lines carry no braces either.
  const std::string prefix = labels.empty() ? "" : labels + ",";
  for (size_t i = 0; i < N; ++i) {
    out += name + "_bucket{" + prefix + "le=" + quoted(number(bounds[i])) + "} " +
           std::to_string(histogram.below[i]) + "\n";
  }
  // An observation above the last bound shows in this bucket alone, which is why it takes the full
  // count.
  out += name + "_bucket{" + prefix + "le=\"+Inf\"} " + std::to_string(histogram.count) + "\n";
  const std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + " " + number(histogram.sum) + "\n";
  out += name + "_count" + braces + " " + std::to_string(histogram.count) + "\n";
}

}  // namespace

template <size_t N>
void Metrics::Histogram<N>::add(const std::array<double, N>& bounds, double value) {
  // Buckets are cumulative, so there is no break at the first match: 0.03 s raises the seven
  // request buckets from 0.05 to 10, while 12 s raises none and shows only in count and sum.
  for (size_t i = 0; i < N; ++i) {
    if (value <= bounds[i]) ++below[i];
  }
  ++count;
  sum += value;
}

Metrics::Metrics(std::vector<std::string> routes) : routes_(std::move(routes)) {}

void Metrics::request(const std::string& route, int status, double seconds) {
  // routes_ is not changed after construction, so this search can run before the lock is taken.
  const bool known = std::find(routes_.begin(), routes_.end(), route) != routes_.end();
  const std::string label = known ? route : "other";
  std::lock_guard lock(mutex_);
  ++requests_[{label, status}];
  durations_[label].add(kRequestBuckets, seconds);
  if (status == 429) ++rate_limited_;
}

void Metrics::report(Verdict verdict) {
  std::lock_guard lock(mutex_);
  ++verdicts_[static_cast<size_t>(verdict)];
}

void Metrics::replay(double seconds) {
  std::lock_guard lock(mutex_);
  replays_.add(kReplayBuckets, seconds);
}

void Metrics::database_error() {
  std::lock_guard lock(mutex_);
  ++database_errors_;
}

std::string Metrics::render(int open_connections, const Info& info) {
  std::string out;
  out.reserve(16 * 1024);
  std::lock_guard lock(mutex_);
  out +=
      "# HELP tarvel_portal_info The build that serves: its version, database schema version and "
      "engine signature.\n"
      "# TYPE tarvel_portal_info gauge\n";
  out += "tarvel_portal_info{version=" + quoted(info.version) +
         ",schema_version=" + quoted(std::to_string(info.schema_version)) +
         ",engine=" + quoted(info.engine) + "} 1\n";

  out +=
      "# HELP tarvel_portal_requests_total Requests answered, by route and status (status 0: the "
      "client left or the stop came before a reply).\n"
      "# TYPE tarvel_portal_requests_total counter\n";
  // A route and status pair appears only once it has been counted, whereas the verdicts further
  // down are written even at zero.
  for (const auto& [key, count] : requests_) {
    out += "tarvel_portal_requests_total{route=" + quoted(key.first) +
           ",status=" + quoted(std::to_string(key.second)) + "} " + std::to_string(count) + "\n";
  }

  out +=
      "# HELP tarvel_portal_request_duration_seconds Time from a request's first byte to its "
      "end, by route.\n"
      "# TYPE tarvel_portal_request_duration_seconds histogram\n";
  for (const auto& [route, histogram] : durations_) {
    write_histogram(out, "tarvel_portal_request_duration_seconds", "route=" + quoted(route),
                    kRequestBuckets, histogram);
  }

  out +=
      "# HELP tarvel_portal_reports_total Match reports by verdict.\n"
      "# TYPE tarvel_portal_reports_total counter\n";
  for (size_t i = 0; i < verdicts_.size(); ++i) {
    out += std::string("tarvel_portal_reports_total{verdict=") + quoted(kVerdictWords[i]) + "} " +
           std::to_string(verdicts_[i]) + "\n";
  }

  out +=
      "# HELP tarvel_portal_proof_replay_seconds Time to play a reported match's proof again.\n"
      "# TYPE tarvel_portal_proof_replay_seconds histogram\n";
  write_histogram(out, "tarvel_portal_proof_replay_seconds", "", kReplayBuckets, replays_);

  out +=
      "# HELP tarvel_portal_database_errors_total Requests that failed on a database error.\n"
      "# TYPE tarvel_portal_database_errors_total counter\n"
      "tarvel_portal_database_errors_total " +
      std::to_string(database_errors_) + "\n";
  out +=
      "# HELP tarvel_portal_rate_limited_total Requests refused by a rate limit (429).\n"
      "# TYPE tarvel_portal_rate_limited_total counter\n"
      "tarvel_portal_rate_limited_total " +
      std::to_string(rate_limited_) + "\n";
  out +=
      "# HELP tarvel_portal_open_connections Connections open on the main listener.\n"
      "# TYPE tarvel_portal_open_connections gauge\n"
      "tarvel_portal_open_connections " +
      std::to_string(open_connections) + "\n";
  return out;
}

}  // namespace portal
