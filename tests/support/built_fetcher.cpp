// Test programs are built apart from the program: their requests go through the update transport
// this build made.
#include "updater/update_transport.h"

namespace {
const bool named = (velquor::updater::use_fetch_program(VELQUOR_FETCH_PROGRAM), true);
}  // namespace
