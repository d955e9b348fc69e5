#include "http/worker_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace sagewell {
namespace {

// Lowers the calling thread only (on Linux the nice value belongs to the thread). Lowering needs
// no privilege; when it fails the thread simply runs at normal priority. Nice 10, not 19: request
// threads still win clearly, while a run started beside other busy programs of the same session
// (a test runner, a browser) keeps about a tenth of a core instead of being starved.
void lower_own_priority() {
  sched_param none{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

void* run_normal(void* context) {
  static_cast<boost::asio::io_context*>(context)->run();
  return nullptr;
}

void* run_background(void* context) {
  lower_own_priority();
  return run_normal(context);
}

}  // namespace

WorkerPool::WorkerPool(int threads, std::size_t stack_bytes, Priority priority)
    : work_(context_.get_executor()) {
  auto* entry = priority == Priority::background ? run_background : run_normal;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  for (int i = 0; i < threads; ++i) {
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, entry, &context_); error != 0) {
      pthread_attr_destroy(&attributes);
      join();
      throw std::runtime_error(std::string("cannot start a worker thread: ") + std::strerror(error));
    }
    threads_.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::join() {
  work_.reset();
  for (auto thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
}

}  // namespace sagewell
