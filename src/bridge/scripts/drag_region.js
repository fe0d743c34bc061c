// Lets the page mark areas that move the window (single click) or maximise it (double click)
// with the attribute data-shell-drag-region: "deep" covers everything inside the element,
// "true" or an empty value only the element itself, "false" switches it off. Controls the user
// interacts with never start a drag unless they carry the attribute themselves.
;(function () {
  const osName = __TEMPLATE_os_name__
  const dragAttribute = 'data-shell-drag-region'
  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
  const clickableRoles = new Set([
    'button',
    'link',
    'menuitem',
    'tab',
    'checkbox',
    'radio',
    'switch',
    'option'
  ])

  function isClickable(element) {
    if (clickableTags.has(element.tagName)) {
      return true
    }
    if (element.hasAttribute('contenteditable') && element.getAttribute('contenteditable') !== 'false') {
      return true
    }
    if (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') {
      return true
    }
    return clickableRoles.has(element.getAttribute('role'))
  }

  // Walks from the target outwards; the nearest element that decides ends the walk.
  function isDragRegion(event) {
    for (const node of event.composedPath()) {
      if (!(node instanceof HTMLElement)) {
        continue
      }
      const value = node.getAttribute(dragAttribute)
      if (value === null) {
        if (isClickable(node)) {
          return false
        }
        continue
      }
      if (value === 'deep') {
        return true
      }
      if (value === '' || value === 'true') {
        return node === event.target
      }
      // "false", and any value this script does not know, keep the click for the page.
      return false
    }
    return false
  }

  function invokeWindowCommand(command) {
    window.__SHELL_INTERNALS__.invoke('plugin:window|' + command)
  }

  // macOS maximises on mouse-up of a double click that did not move the pointer; the variant is
  // kept here for that platform and stays off elsewhere.
  const maximiseOnMouseUp = osName === 'macos'
  let pendingMaximise = false

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
      return
    }
    if (!isDragRegion(event)) {
      return
    }
    event.preventDefault()
    event.stopImmediatePropagation()
    if (event.detail === 1) {
      invokeWindowCommand('start_dragging')
    } else if (maximiseOnMouseUp) {
      pendingMaximise = true
    } else {
      invokeWindowCommand('internal_toggle_maximize')
    }
  })

  if (maximiseOnMouseUp) {
    document.addEventListener('mousemove', () => {
      pendingMaximise = false
    })
    document.addEventListener('mouseup', (event) => {
      if (pendingMaximise && event.button === 0) {
        invokeWindowCommand('internal_toggle_maximize')
      }
      pendingMaximise = false
    })
  }
})()
