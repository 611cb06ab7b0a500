// ResultChannel: the unbounded first-in first-out channel on which finished
// checks send their results to the runner. Every check thread holds a shared
// reference to it, so a send always succeeds, also after the runner stopped
// reading (a fail-fast stop leaves checks running).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "runner/model/outcome.hpp"

namespace runner {

class ResultChannel {
 public:
  // send appends a result; never blocks for long and never fails.
  void send(CompletedCheck completed);
  // receive waits without a time limit for the next result.
  CompletedCheck receive();
  // receive_for waits at most `timeout` (not at all when it is not positive)
  // and returns the next result, or nullopt when none arrived in time.
  std::optional<CompletedCheck> receive_for(Duration timeout);

 private:
  CompletedCheck pop_front();

  std::mutex mutex_;
  std::condition_variable ready_;
  // The waiting results are queue_[head_..]. The vector keeps its capacity,
  // so a run whose results are taken as they come allocates nothing per
  // result (a deque would allocate and free a block every few results).
  std::vector<CompletedCheck> queue_;
  std::size_t head_ = 0;
};

}  // namespace runner
