/*
 * Runs a callable on a pthread with a chosen stack size and blocks until it ends.
 */
#ifndef _WIN32
#include <pthread.h>

#include <cstring>

#include "os/thread.h"

namespace velquor::os {
namespace {

struct ThreadStart {
  // Borrowed from the caller; this and the struct on its stack stay valid because run_on_thread
  // joins before returning.
  const std::function<void()>* body;
  std::string name;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  // Linux keeps at most 15 characters of a thread name.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  (*start->body)();
  return nullptr;
}

}  // namespace

Result<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                        const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  ThreadStart start{&body, name};
  pthread_t thread;
  // A rejected stack size skips creation, and either failure returns before the join, as no thread
  // exists.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return make_unexpected(std::string(std::strerror(rc)));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velquor::os
#endif
