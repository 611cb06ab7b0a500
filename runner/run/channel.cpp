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
  CompletedCheck completed = std::move(queue_[head_++]);
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  } else if (head_ >= 64 && head_ * 2 >= queue_.size()) {
    // Results keep arriving while others wait: drop the taken half so that
    // the vector does not grow with the run.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  return completed;
}

CompletedCheck ResultChannel::receive() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [this] { return head_ < queue_.size(); });
  return pop_front();
}

std::optional<CompletedCheck> ResultChannel::receive_for(Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout > Duration::zero()) {
    ready_.wait_for(lock, timeout, [this] { return head_ < queue_.size(); });
  }
  if (head_ == queue_.size()) return std::nullopt;
  return pop_front();
}

}  // namespace runner
