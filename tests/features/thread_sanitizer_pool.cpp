// Under ThreadSanitizer, OpenCV's own pool (TBB) hands work to its threads
// through code that is not instrumented, so every handover looks like a race.
// This program then runs OpenCV's parallel loops on threads started and
// joined for each loop, whose start and end ThreadSanitizer sees: the work
// is still spread over real threads, and what is left to report are races
// in the workers themselves.
#if defined(__SANITIZE_THREAD__)
#define OCELO_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OCELO_TEST_THREAD_SANITIZER 1
#endif
#endif

#ifdef OCELO_TEST_THREAD_SANITIZER
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

class JoinedThreads : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        std::atomic<int> next{0};
        auto work = [&](int id) {
            index_ = id;
            for (int task = next++; task < tasks; task = next++) body(task, task + 1, data);
            index_ = 0;
        };
        std::vector<std::thread> threads;
        for (int id = 1; id < std::min(threads_, tasks); ++id) threads.emplace_back(work, id);
        work(0);
        for (std::thread& t : threads) t.join();
    }
    int getThreadNum() const override { return index_; }
    int getNumThreads() const override { return threads_; }
    int setNumThreads(int threads) override {
        const int previous = threads_;
        threads_ = threads > 0 ? threads : defaultThreads();
        return previous;
    }
    const char* getName() const override { return "joined threads"; }

private:
    static int defaultThreads() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency())); }
    static thread_local int index_;
    int threads_ = defaultThreads();
};

thread_local int JoinedThreads::index_ = 0;

const bool installed = [] {
    cv::parallel::setParallelForBackend(std::make_shared<JoinedThreads>());
    return true;
}();

}  // namespace
#endif
