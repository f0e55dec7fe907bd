/*
 * Runs worker threads that extract and prepare file texts ahead of a caller that takes them
 * strictly in list order through Take. One mutex guards the per-file states (open, claimed, done),
 * the wanted flags, how far files have been declared, and the caller's position. One condition
 * variable wakes every waiter on any change. A file goes to whichever thread claims it first: a
 * worker within kAhead of the position, or Take itself while it is still open.
 */
#include "index/text_prefetch.h"

#include <algorithm>
#include <utility>

namespace vexa {

TextPrefetch::TextPrefetch(const std::vector<std::string>& paths, std::size_t limit,
                           const CodePage& codePage, const std::vector<UserFilter>& userFilters,
                           std::size_t maxChars, unsigned workers)
    : paths_(paths),
      limit_(std::min(limit, paths.size())),
      max_chars_(maxChars),
      codepage_(codePage),
      main_reader_(codePage, userFilters),
      state_(limit_, State::kOpen),
      wanted_(limit_, 0),
      results_(limit_) {
  workers = std::max(workers, 1u);
  for (unsigned w = 0; w < workers; ++w)
    worker_readers_.push_back(std::make_unique<Reader>(codePage, userFilters));
  for (const auto& reader : worker_readers_)
    workers_.emplace_back([this, &reader = *reader] { Work(reader); });
}

TextPrefetch::~TextPrefetch() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned TextPrefetch::DefaultWorkers() {
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void TextPrefetch::Allow(std::size_t i, bool wanted) {
  if (i >= limit_) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    wanted_[i] = wanted;
    // Relies on calls coming in increasing i; a smaller i would shrink the declared range.
    allowed_ = i + 1;
  }
  if (wanted) changed_.notify_all();
}

void TextPrefetch::AllowAll() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::fill(wanted_.begin(), wanted_.end(), 1);
    allowed_ = limit_;
  }
  changed_.notify_all();
}

std::size_t TextPrefetch::NextClaimable() {
  // Example: with position_ 10 and kAhead 16, files 10 to 26 qualify, further capped by allowed_
  // and limit_.
  const std::size_t end = std::min({position_ + kAhead + 1, allowed_, limit_});
  for (scan_ = std::max(scan_, position_); scan_ < end; ++scan_) {
    if (wanted_[scan_] && state_[scan_] == State::kOpen) return scan_;
  }
  return std::string::npos;
}

TextPrefetch::Result TextPrefetch::Extract(Reader& reader, std::size_t i) const {
  Result result;
  try {
    result.code = reader.filter.ExtractText(paths_[i], result.text, max_chars_);
  } catch (...) {
    // Drops any partial text and code, so a throwing extraction reports only threw.
    result = Result{};
    result.threw = true;
    return result;
  }
  if (result.code == 0 && !result.text.empty()) {
    try {
      result.prepared =
          TIndex::PrepareDocument(paths_[i], result.text, codepage_, reader.compressor);
    } catch (...) {
      result.prepared.reset();
    }
  }
  return result;
}

void TextPrefetch::Work(Reader& reader) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    std::size_t next = std::string::npos;
    // The predicate stores the claimable index in next under the lock, so the file found is the
    // one claimed.
    changed_.wait(lock, [&] { return stop_ || (next = NextClaimable()) != std::string::npos; });
    if (stop_) return;
    state_[next] = State::kClaimed;
    lock.unlock();
    Result result = Extract(reader, next);
    lock.lock();
    results_[next] = std::move(result);
    state_[next] = State::kDone;
    changed_.notify_all();
  }
}

TextPrefetch::Result TextPrefetch::Take(std::size_t i) {
  std::unique_lock<std::mutex> lock(mu_);
  // Moving the position first lets workers start on files beyond i while this thread waits or
  // extracts.
  position_ = i;
  changed_.notify_all();
  // Read the file itself when nobody has started on it; otherwise wait for the worker
  // that has (the pass's thread has its own work: the SQL of the documents).
  if (state_[i] == State::kOpen) {
    state_[i] = State::kClaimed;
    lock.unlock();
    Result result = Extract(main_reader_, i);
    lock.lock();
    state_[i] = State::kDone;
    position_ = i + 1;
    changed_.notify_all();
    return result;
  }
  changed_.wait(lock, [&] { return state_[i] == State::kDone; });
  position_ = i + 1;
  changed_.notify_all();
  return std::move(results_[i]);
}

}  // namespace vexa
