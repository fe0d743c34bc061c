#pragma once
// Reading what a page sends (request bodies, posted messages) without holding up the loop: a
// small input is read at once; a large one, and everything that arrives while one is still being
// read, is read on a worker. Either way the results are handled on the loop thread in the order
// the inputs arrived, so a page's calls keep their order.
#include <cstddef>
#include <functional>
#include <memory>

#include "runtime/app.h"

namespace velquor::bridge {

// Reading an input gives the step that handles it on the loop thread.
using InputReader = std::function<std::function<void()>()>;

class PageInput : public std::enable_shared_from_this<PageInput> {
 public:
  // Reading this much takes a few microseconds; anything larger could stall the window.
  static constexpr std::size_t read_at_once_limit = 16 * 1024;

  explicit PageInput(runtime::AppHandle app) : app_(std::move(app)) {}

  // REQUIRES: loop thread. Whether an input of size bytes may be read and handled right now:
  // small, and nothing read before it still waiting.
  bool reads_at_once(std::size_t size) const { return size <= read_at_once_limit && reading_ == 0; }

  // REQUIRES: loop thread. Reads on a worker; the step it gives runs on the loop thread after
  // every input handed over before it.
  void read_aside(InputReader read);

 private:
  runtime::AppHandle app_;
  std::size_t reading_ = 0;  // inputs handed to the worker and not yet handled; loop thread only
};

}  // namespace velquor::bridge
