// A thread for the runner's own long waits (the pipe reader). Unlike
// std::thread it allocates nothing the new thread must free: with glibc, a thread's first
// free sets up a memory arena of its own (a large mapping and its page faults), which the
// state std::thread frees when it ends would cost every run for a thread that never
// allocates otherwise.
#pragma once

#ifdef _WIN32
#include <thread>
#else
#include <pthread.h>
#endif

namespace testrun::platform {

class PlainThread {
 public:
  PlainThread() = default;
  PlainThread(const PlainThread&) = delete;
  PlainThread& operator=(const PlainThread&) = delete;
  // A thread still running must be joined first.
  ~PlainThread();

  // Runs body(context) on a new thread; the object stays where it is until that thread is
  // joined. Throws std::system_error when the system refuses one (resource_unavailable_try_again
  // when it has none to spare), as std::thread does.
  void start(void (*body)(void*), void* context);
  bool joinable() const noexcept;
  void join();

 private:
#ifdef _WIN32
  std::thread thread_;
#else
  // An exception leaving body ends the process, as with std::thread.
  static void* run(void* self) noexcept;

  pthread_t thread_{};
  bool joinable_ = false;
  void (*body_)(void*) = nullptr;
  void* context_ = nullptr;
#endif
};

}  // namespace testrun::platform
