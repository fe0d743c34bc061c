/*
 * Keeps the process's argument list in one function-local static, reached writable or read-only.
 */
#include "os/arguments_store.h"
#include "os/process.h"

namespace velquor::os {

std::vector<std::string>& captured_arguments() {
  static std::vector<std::string> args;
  return args;
}

const std::vector<std::string>& arguments() { return captured_arguments(); }

}  // namespace velquor::os
