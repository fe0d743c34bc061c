// A channel message too large for a script waits in the shell; the page collects it with the
// channel's own fetch command and hands it to the channel callback.
window.__SHELL_INTERNALS__.invoke(__TEMPLATE_fetch_command__, null, {
  headers: { 'Shell-Channel-Id': __TEMPLATE_data_id__ }
})
  .then((response) => {
    window.__SHELL_INTERNALS__.runCallback(__RAW_callback_id__, __RAW_message__)
  })
  .catch(console.error)
