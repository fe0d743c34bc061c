// Delivers one event to the listeners named by the shell; a document without the bridge ignores it.
;(function () {
  const deliver = window.__internal_unstable_listeners_function_id__
  if (deliver) {
    deliver({ event: __RAW_event__, payload: __RAW_payload__ }, __RAW_ids__)
  }
})()
