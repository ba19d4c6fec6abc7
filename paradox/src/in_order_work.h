#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace host::paradox {

// The threads a pass over `blocks` blocks of `blockSize` bytes may take
// beside the caller's: one a batch, as many as the process may run on, a
// few at most; 1 (the caller's alone) for a table of one batch.
int workThreads(qint64 blocks, int blockSize);

// How many bytes of blocks go to a thread at once: enough that checking
// them outweighs handing them over.
constexpr int kWorkBatchBytes = 256 * 1024;

// Runs jobs on threads of its own and hands their results to `take`, on the
// caller's thread and in the order the jobs were added, holding at most one
// a thread and two more ahead so that memory stays bounded. With one thread
// the jobs run as they are added.
template <typename Result>
class InOrderWork {
 public:
  InOrderWork(int threads, std::function<void(Result&&)> take)
      : m_take(std::move(take)), m_ahead(size_t(threads + 2)) {
    for (int t = 0; t < threads && threads > 1; ++t) m_workers.emplace_back([this] { work(); });
  }
  ~InOrderWork() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
  }
  InOrderWork(const InOrderWork&) = delete;
  InOrderWork& operator=(const InOrderWork&) = delete;

  void add(std::function<Result()> job) {
    if (m_workers.empty()) {
      m_take(job());
      return;
    }
    while (m_results.size() >= m_ahead) takeFirst();
    std::packaged_task<Result()> task(std::move(job));
    m_results.push_back(task.get_future());
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back(std::move(task));
    }
    m_wake.notify_one();
  }

  // Waits for every job added and takes the rest of the results.
  void finish() {
    while (!m_results.empty()) takeFirst();
  }

 private:
  void takeFirst() {
    Result result = m_results.front().get();
    m_results.pop_front();
    m_take(std::move(result));
  }

  void work() {
    for (;;) {
      std::packaged_task<Result()> task;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) return;
        task = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      task();
    }
  }

  std::function<void(Result&&)> m_take;
  size_t m_ahead;
  std::deque<std::future<Result>> m_results;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::packaged_task<Result()>> m_jobs;
  bool m_stop = false;
  std::vector<std::thread> m_workers;
};

}  // namespace host::paradox
