/*
 * Runs a callable on a new thread of a given stack size, blocks until it ends and rethrows its
 * failure to the caller as a ContextBuildError.
 */
#include "app/startup_thread.h"

#include <pthread.h>

#include <exception>
#include <string>

namespace sagewell::app {
namespace {

struct Job {
  // Borrowed from the caller; it stays valid because run_on_startup_thread joins before returning.
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

std::string mebibytes(std::size_t bytes) {
  // Rounds down: 8388608 / 1048576 gives "8MiB".
  return std::to_string(bytes / (1024 * 1024)) + "MiB";
}

}  // namespace

void run_on_startup_thread(const std::function<void()>& work, std::size_t stack_bytes) {
  const std::string failure = "unable to create thread with " + mebibytes(stack_bytes) + " stack";
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw StartupThreadError(failure);
  Job job{&work, nullptr};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_create(&thread, &attributes, run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) throw StartupThreadError(failure);
  // After the join the worker can no longer write job.failure, so reading it needs no lock.
  pthread_join(thread, nullptr);
  if (!job.failure) return;
  try {
    std::rethrow_exception(job.failure);
  } catch (const std::exception& error) {
    throw ContextBuildError(error.what());
  } catch (...) {
    throw ContextBuildError("unknown error");
  }
}

}  // namespace sagewell::app
