/*
 * Builds the scripts that register an event listener in a page and deliver an event to a list of
 * ids. Both fill an embedded template through render_template. Target and payload are inserted as
 * raw text, so the caller must pass them as finished JSON.
 */
#include "bridge/scripts/event_scripts.h"

#include "bridge/scripts/script_template.h"
#include "embedded/bridge_scripts.h"

namespace velquor::bridge {

namespace {

// The event name goes into single quotes. Valid names hold no character that needs an escape;
// escaping anyway means a name that skipped validation can still never end the literal early.
std::string single_quoted(std::string_view text) {
  // The name a'b becomes 'a\'b'. Line breaks are escaped too, because a quoted JavaScript literal
  // cannot span lines.
  std::string out = "'";
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  out += '\'';
  return out;
}

// The ids 3 and 8 give [3,8], and no ids give [].
std::string id_array(std::span<const std::uint32_t> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) {
      out += ',';
    }
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

}  // namespace

std::string listener_registration_script(std::string_view event, std::uint32_t event_id,
                                         std::string_view target_json, std::uint32_t handler_id) {
  // The event id goes in as a string and the handler id as a bare number: 7 becomes "7" for the
  // one and 7 for the other.
  return render_template(
      embedded_scripts::listener_registration_js,
      {{"event", TemplateValue::json_string(std::string(event))},
       {"event_id", TemplateValue::json_string(std::to_string(event_id))},
       {"target", TemplateValue::raw(std::string(target_json))},
       {"handler_id", TemplateValue::raw(std::to_string(handler_id))}});
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  std::span<const std::uint32_t> ids) {
  return render_template(embedded_scripts::event_emit_js,
                         {{"event", TemplateValue::raw(single_quoted(event))},
                          {"payload", TemplateValue::raw(std::string(payload_json))},
                          {"ids", TemplateValue::raw(id_array(ids))}});
}

}  // namespace velquor::bridge
