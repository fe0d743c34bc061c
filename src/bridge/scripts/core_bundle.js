// The bridge core, in the order its parts depend on each other: pattern before its entry,
// the entry before invoke can send, delivery last.
;(function () {
  __RAW_freeze_prototype__
  __RAW_pattern_script__
  __RAW_pattern_entry_script__
  __RAW_core_script__
  __RAW_event_delivery_script__
})()
