#include "http/worker_pool.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace sagewell {
namespace {

void* run_context(void* context) {
  static_cast<boost::asio::io_context*>(context)->run();
  return nullptr;
}

}  // namespace

WorkerPool::WorkerPool(int threads, std::size_t stack_bytes) : work_(context_.get_executor()) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  for (int i = 0; i < threads; ++i) {
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, run_context, &context_); error != 0) {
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
