// Runs first in every document: tells the page it lives inside the desktop shell and creates the
// bridge object that the later scripts fill in. An existing bridge object is kept as it is.
Object.defineProperty(window, 'isShell', { value: true, enumerable: true })
if (window.__SHELL_INTERNALS__ === undefined) {
  // Not writable and not configurable: a page script must not be able to swap the bridge for its own.
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } })
}
