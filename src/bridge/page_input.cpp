/*
 * Keeps reading_ above zero from hand-over until an input's loop step starts, so later inputs
 * cannot overtake it.
 */
#include "bridge/page_input.h"

namespace velquor::bridge {

void PageInput::read_aside(InputReader read) {
  ++reading_;
  app_.executor().spawn_ordered([self = shared_from_this(), read = std::move(read)] {
    auto handle = read();
    self->app_.post([self, handle = std::move(handle)] {
      --self->reading_;
      handle();
    });
  });
}

}  // namespace velquor::bridge
