// Optional hardening: a frozen Object.prototype stops prototype pollution from reaching the bridge.
Object.freeze(Object.prototype)
