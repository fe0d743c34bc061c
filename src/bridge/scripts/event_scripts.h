#pragma once
// Scripts the shell evaluates in a page for its events: listener records and deliveries.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velquor::bridge {

// Records page listener `event_id` of `event` with its target (JSON text) and callback.
std::string listener_registration_script(std::string_view event, std::uint32_t event_id,
                                         std::string_view target_json, std::uint32_t handler_id);

// Delivers `event` with `payload_json` (inserted unchanged) to the page listeners `ids`, in order.
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  std::span<const std::uint32_t> ids);

}  // namespace velquor::bridge
