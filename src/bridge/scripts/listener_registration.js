// Records one page listener so that event deliveries can find its callback. The store and its
// entries have no prototype, so event names such as "constructor" cannot hit inherited members.
;(function () {
  if (window.__internal_unstable_listeners_object_id__ === undefined) {
    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
      value: Object.create(null)
    })
  }
  const store = window.__internal_unstable_listeners_object_id__
  const event = __TEMPLATE_event__
  if (store[event] === undefined) {
    Object.defineProperty(store, event, { value: Object.create(null) })
  }
  Object.defineProperty(store[event], __TEMPLATE_event_id__, {
    value: { target: __RAW_target__, handlerId: __RAW_handler_id__ },
    configurable: true
  })
})()
