#include "runner/run/channel.hpp"

#include <utility>

namespace runner {

void ResultChannel::send(CompletedCheck completed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(completed));
  }
  ready_.notify_one();
}

CompletedCheck ResultChannel::pop_front() {
  CompletedCheck completed = std::move(queue_.front());
  queue_.pop_front();
  return completed;
}

CompletedCheck ResultChannel::receive() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return !queue_.empty(); });
  return pop_front();
}

std::optional<CompletedCheck> ResultChannel::receive_for(Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout > Duration::zero()) {
    ready_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
  }
  if (queue_.empty()) return std::nullopt;
  return pop_front();
}

}  // namespace runner
